// The diagnostic line writer: appends "name":value members in place to the
// JSON container whose closing bracket a cursor points at, escaping as JSON
// needs and inserting a comma when the container is not empty. The end of the
// buffer is found by the 'J' sentinel (see zuerr/ErrorRecord.h), so no
// capacity is passed. Writers return the cursor after the new member (the
// closing bracket again) or null when it does not fit, leaving the text as it
// was. Nothing throws or allocates; nothing locks.
//
// A cursor must point at a closing bracket inside a buffer that keeps that
// invariant, with the container's opening bracket before it (cursors from
// zuerr_SetJson, zuerr_Reserve and the writers do). Names may be null (array
// elements); values may not.
#pragma once

#include <cstddef>
#include <cstdint>

struct zusdbg_VarLine {
    char* cursor;
};

// Enlarges the buffer behind cursor; returns the relocated cursor or null.
struct zusdbg_GrowHandler {
    char* (*grow)(char* cursor, void* context);
    void* context;
};

struct zusdbg_VarLineToBuffer : zusdbg_VarLine {
    zusdbg_GrowHandler handler;
};

char* zusdbg_OpenMemberSlot(char* cursor, std::size_t n);
char* zusdbg_WriteStringMember(char* cursor, const char* name, const char* value);
char* zusdbg_WriteIntMember(char* cursor, const char* name, int32_t value);

// Growing forms: write; on failure grow and write again, until the write
// succeeds or growth is absent or fails. line->cursor follows every
// successful growth and the successful write, so it never points into a
// freed buffer; return the new cursor or null. A null cursor fails at once.
char* zusdbg_WriteStringMember(zusdbg_VarLineToBuffer* line, const char* name, const char* value);
char* zusdbg_WriteIntMember(zusdbg_VarLineToBuffer* line, const char* name, int32_t value);
// "file", "line" and, when component is not null, "component".
char* zusdbg_WriteLocation(zusdbg_VarLineToBuffer* line, const char* file, int32_t lineNo,
                           const char* component);

std::size_t zusdbg_EscapedLength(const char* text);
// Writes no NUL; returns the position after the escaped text.
char* zusdbg_Escape(char* destination, const char* text);

// Copies text with its NUL into a buffer of size bytes, zero-fills, puts 'J'
// last; returns the text's last character, or null (nothing written) when
// strlen(text) + 2 > size.
char* zusdbg_InitBuffer(char* buffer, std::size_t size, const char* text);

// The closing bracket of the top-level object or array, or null. Never reads
// past the text's NUL; nothing after the closing bracket changes the result.
// Nesting deeper than zusdbg_kMaxJsonNesting containers counts as invalid,
// so the scan needs a fixed, small amount of stack.
constexpr std::size_t zusdbg_kMaxJsonNesting = 512;
const char* zusdbg_FindJsonEnd(const char* text);
char* zusdbg_FindJsonEnd(char* text);
