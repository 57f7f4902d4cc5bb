/*
 * Decides which code a record keeps and ties the JSON text to it: a taken code resets existing
 * text, a refused one leaves both alone. Text then enters as a whole replacement or member by
 * member through a line writer, which works at a cursor and carries a callback for growth. That
 * callback swaps in a larger buffer through the record's own function pointer and returns the
 * cursor moved into it. A swap leaves older pointers into the text stale, so each append must
 * start from the cursor the previous one returned.
 */
#include "zuerr/ErrorRecord.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kFirstBufferSize = 512;
// Bit 31 set: no buffer reaches this size.
constexpr uint32_t kBufferSizeLimit = 0x80000000u;
// The longest text whose NUL and sentinel still fit below kBufferSizeLimit.
constexpr uint32_t kMaxTextLength = 0x7FFFFFFDu;

struct FreeBuffer {
    void operator()(char* buffer) const noexcept { std::free(buffer); }
};
using OwnedBuffer = std::unique_ptr<char, FreeBuffer>;

// size < kBufferSizeLimit, so the result is at most 2^31.
uint32_t BufferSizeFor(uint32_t size)
{
    // Doubling from 512 turns 513 into 1024. A size above 2^31 would shift n to 0 and loop
    // forever, hence the precondition.
    uint32_t n = kFirstBufferSize;
    while (n < size) {
        n <<= 1;
    }
    return n;
}

bool IsOneContainer(const char* text, std::size_t length)
{
    // The end must be the last byte, so "{}{}" fails: its first container ends at index 1, not 3.
    // The length test also avoids forming a pointer before the text.
    return length != 0 && zusdbg_FindJsonEnd(text) == text + length - 1;
}

bool EnsureCapacity(zuerr_ErrorRecord* record, uint32_t size)
{
    return record->capacity >= size || record->reallocJson(record, size);
}

char* GrowThroughRecord(char* cursor, void* record)
{
    return zuerr_Grow(static_cast<zuerr_ErrorRecord*>(record), cursor);
}

zusdbg_VarLineToBuffer LineOver(zuerr_ErrorRecord* record, char* cursor)
{
    zusdbg_VarLineToBuffer line{};
    line.cursor = cursor;
    line.handler = zuerr_GrowHandler(record);
    return line;
}

}  // namespace

bool zuerr_DefaultReallocJson(zuerr_ErrorRecord* record, uint32_t size)
{
    if (size == 0) {
        std::free(record->json);
        record->json = nullptr;
        record->capacity = 0;
        return true;
    }
    if (size <= record->capacity) {
        return true;
    }
    if (size >= kBufferSizeLimit) {
        return false;
    }
    const uint32_t n = BufferSizeFor(size);
    // The old buffer is freed only once the new one holds its text, so a failure here leaves the
    // record untouched.
    OwnedBuffer buffer(static_cast<char*>(std::malloc(n)));
    if (!buffer || zusdbg_InitBuffer(buffer.get(), n,
                                     record->json != nullptr ? record->json : "{}") == nullptr) {
        return false;
    }
    std::free(record->json);
    record->json = buffer.release();
    record->capacity = n;
    return true;
}

zuerr_ErrorRecord zuerr_EmptyRecord()
{
    return zuerr_ErrorRecord{0, 0, zuerr_DefaultReallocJson, nullptr};
}

char* zuerr_SetJson(zuerr_ErrorRecord* record, const char* text)
{
    if (text == nullptr) {
        text = "{}";
    }
    const std::size_t length = std::strlen(text);
    if (length > kMaxTextLength || !IsOneContainer(text, length)) {
        return nullptr;
    }
    // A text taken from this record's own buffer already fits, so the buffer
    // is not reallocated under it.
    if (!EnsureCapacity(record, static_cast<uint32_t>(length) + 2)) {
        return nullptr;
    }
    return zusdbg_InitBuffer(record->json, record->capacity, text);
}

// The capacity is compared with extra + 2 as a total, not as room beyond the present text. A
// record without a buffer gets one holding "{}".
char* zuerr_Reserve(zuerr_ErrorRecord* record, uint32_t extra)
{
    if (extra > kMaxTextLength || !EnsureCapacity(record, extra + 2)) {
        return nullptr;
    }
    return zusdbg_FindJsonEnd(record->json);
}

// Capacity 512 gives extra 1020, a request for 1022 bytes and so a buffer of 1024. Asking for
// slightly less than double lets 2^30 still grow to 2^31, since a request of exactly 2^31 is
// refused.
char* zuerr_Grow(zuerr_ErrorRecord* record, char* cursor)
{
    // Wraps to 0xFFFFFFFC for capacity 0 and 2^31: neither can grow.
    const uint32_t extra = 2u * record->capacity - 4u;
    if (record->json == nullptr) {
        return nullptr;
    }
    // Taken before reserving, because the default buffer function frees the block that cursor
    // points into.
    const std::ptrdiff_t offset = cursor - record->json;
    if (zuerr_Reserve(record, extra) == nullptr) {
        return nullptr;
    }
    return record->json + offset;
}

zusdbg_GrowHandler zuerr_GrowHandler(zuerr_ErrorRecord* record)
{
    // The handler borrows the record, which must stay in place while a line uses it.
    return zusdbg_GrowHandler{GrowThroughRecord, record};
}

bool zuerr_SetCode(zuerr_ErrorRecord* record, int32_t code)
{
    const int32_t current = record->code;
    // A first code is always taken; a warning may become an error; an error stays.
    const bool taken = current == 0 ? code != 0 : current > 0 && code < 0;
    if (!taken) {
        return false;
    }
    record->code = code;
    if (record->json != nullptr) {
        zuerr_SetJson(record, nullptr);
    }
    return true;
}

bool zuerr_Merge(zuerr_ErrorRecord* destination, zuerr_ErrorRecord* source, bool* ok)
{
    // Merging a record into itself stops here, since a code never replaces an equal one; the move
    // below would otherwise free the shared buffer.
    const bool taken = zuerr_SetCode(destination, source->code);
    if (ok != nullptr) {
        *ok = true;
    }
    if (!taken) {
        return false;
    }
    // A shared buffer function can free either buffer, so ownership may pass across; source keeps
    // its code but loses its text.
    if (destination->reallocJson == source->reallocJson) {
        zuerr_Release(destination);
        destination->capacity = source->capacity;
        destination->json = source->json;
        source->capacity = 0;
        source->json = nullptr;
        return true;
    }
    if (zuerr_SetJson(destination, source->json) == nullptr && ok != nullptr) {
        *ok = false;
    }
    return true;
}

char* zuerr_AppendString(zuerr_ErrorRecord* record, char* cursor, const char* name,
                         const char* value)
{
    zusdbg_VarLineToBuffer line = LineOver(record, cursor);
    return zusdbg_WriteStringMember(&line, name, value);
}

char* zuerr_AppendLocation(zuerr_ErrorRecord* record, char* cursor, const zuerr_ErrorSite* site)
{
    zusdbg_VarLineToBuffer line = LineOver(record, cursor);
    return zusdbg_WriteLocation(&line, site->file, site->line, site->component);
}

bool zuerr_SetError(zuerr_ErrorRecord* record, int32_t code, const zuerr_ErrorSite* site, bool* ok)
{
    const bool taken = zuerr_SetCode(record, code);
    if (ok != nullptr) {
        *ok = true;
    }
    if (!taken) {
        return false;
    }
    // Needed even after the reset in zuerr_SetCode, which skips a record without a buffer; this
    // call allocates one and supplies the first cursor.
    char* cursor = zuerr_SetJson(record, nullptr);
    if (cursor != nullptr) {
        cursor = zuerr_AppendString(record, cursor, "error_constant", site->errorConstant);
    }
    if (cursor != nullptr) {
        cursor = zuerr_AppendLocation(record, cursor, site);
    }
    if (cursor == nullptr && ok != nullptr) {
        *ok = false;
    }
    // True means only that the code was taken; it stays taken when writing the text fails, which
    // ok alone reports.
    return true;
}

void zuerr_Release(zuerr_ErrorRecord* record)
{
    if (record->json != nullptr) {
        record->reallocJson(record, 0);
    }
}
