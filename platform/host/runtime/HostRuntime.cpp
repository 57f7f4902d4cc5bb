/*
 * Carries out the host functions and the control calls on shared state: the fault plan, the handle
 * ledger, the variants and the map from application references to URL handles. A host function
 * takes the lock, counts itself through OnCall, and then weighs its arguments and the fault before
 * doing its work. Private helpers such as ArrayBlock, VariantIn and SetAttribute do not lock; they
 * rely on the lock their caller holds.
 */
#include "platform/host/runtime/HostRuntime.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "platform/host/runtime/Latin1Codec.h"

namespace wbhost {
namespace {

constexpr const char* kAllocName = "HostAllocZeroedHandle";
// The element count sits at the start of the block and the slots begin at byte 8.
constexpr std::size_t kArrayHeader = 8;
constexpr std::size_t kSlotSize = sizeof(HostVariant);

std::string AttributeName(const unsigned char* name)
{
    // The first byte is the length and the characters follow: 3, 'u', 'r', 'l' gives "url". No
    // terminator is expected.
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

WbhostAttr Describe(const VariantAttribute& a)
{
    // The pointers lead into the attribute's own strings, without a copy, so they last only as
    // long as those strings stay unchanged.
    return {a.name.data(),  a.name.size(),
            a.kind,         reinterpret_cast<const unsigned char*>(a.bytes.data()),
            a.bytes.size(), a.utf8.data(),
            a.utf8.size(),  a.u32};
}

std::size_t SlotsOf(const HandleBlock& block)
{
    // The block must hold at least the header, or the subtraction wraps; ArrayBlock ensures this.
    // With 8-byte slots, a 28-byte block has 2 slots and the last 4 bytes are ignored.
    return (block.size - kArrayHeader) / kSlotSize;
}

HostVariantRec* SlotContent(const HandleBlock& block, std::size_t slot)
{
    // The block is raw bytes, so the pointer is copied out rather than read through a cast. The
    // caller checks that slot is below SlotsOf.
    HostVariantRec* variant = nullptr;
    // NOLINTNEXTLINE(bugprone-sizeof-expression): the slot holds the pointer itself
    std::memcpy(&variant, block.bytes.get() + kArrayHeader + slot * kSlotSize, sizeof variant);
    return variant;
}

}  // namespace

HostRuntime& HostRuntime::Instance()
{
    // Built on first use; the language makes that initialisation thread-safe.
    static HostRuntime runtime;
    return runtime;
}

int32_t HostRuntime::QueryAppUrl(uint32_t appRef, HostStrHandle* url)
{
    Lock lock(mutex_);
    // Counting comes before the argument check, so a call with a null url is counted too and can
    // be the one an armed fault was meant for.
    const auto fault = faults_.OnCall(WBHOST_FN_QUERY_APP_URL);
    if (url == nullptr) return WBHOST_STATUS_BAD_ARGUMENT;
    if (fault == WBHOST_FAULT_FAIL) return WBHOST_STATUS_INJECTED;
    if (fault == WBHOST_FAULT_NULL_HANDLE) {
        *url = nullptr;
        return WBHOST_STATUS_OK;
    }
    // Each such call makes a new host-owned block, which stays in the ledger until Reset.
    if (fault == WBHOST_FAULT_NEGATIVE_LENGTH) {
        *url = reinterpret_cast<HostStrHandle>(ledger_.MakeHostNegativeLengthString());
        return WBHOST_STATUS_OK;
    }
    const auto it = urls_.find(appRef);
    // An unknown appRef gets an empty string here, so that the caller receives a real handle along
    // with the failure status.
    if (FaultPlan::FailsAfterEffect(fault)) {
        *url = it != urls_.end() ? it->second
                                 : reinterpret_cast<HostStrHandle>(ledger_.MakeHostString({}));
        return WBHOST_STATUS_INJECTED;
    }
    if (it == urls_.end()) return WBHOST_STATUS_UNKNOWN_APP_REF;
    *url = it->second;
    return WBHOST_STATUS_OK;
}

void** HostRuntime::AllocZeroedHandle(std::size_t size)
{
    Lock lock(mutex_);
    // The value of the fault need not be looked at: plain failure is the only one Inject accepts
    // for this function.
    if (faults_.OnCall(WBHOST_FN_ALLOC_ZEROED_HANDLE)) return nullptr;
    return ledger_.Make(size, kAllocName);
}

int32_t HostRuntime::FreeHandle(void* handle)
{
    Lock lock(mutex_);
    const auto fault = faults_.OnCall(WBHOST_FN_FREE_HANDLE);
    if (fault == WBHOST_FAULT_FAIL) return WBHOST_STATUS_INJECTED;
    // Only the block goes. Variants stored in its slots stay counted until Reset, unlike with
    // FreeResultArray.
    const bool freed = ledger_.Free(handle, "HostFreeHandle");
    // Plain failure has returned above, so a fault here means failure after the effect: the free
    // was already attempted, whatever the status says.
    if (fault) return WBHOST_STATUS_INJECTED;
    return freed ? WBHOST_STATUS_OK : WBHOST_STATUS_BAD_ARGUMENT;
}

int32_t HostRuntime::MakeString(HostStrHandle* out, int32_t byteCount, const unsigned char* bytes)
{
    Lock lock(mutex_);
    const auto fault = faults_.OnCall(WBHOST_FN_MAKE_STRING);
    if (out == nullptr || byteCount < 0 || (bytes == nullptr && byteCount > 0))
        return WBHOST_STATUS_BAD_ARGUMENT;
    if (fault == WBHOST_FAULT_FAIL) return WBHOST_STATUS_INJECTED;
    const std::string text(reinterpret_cast<const char*>(bytes),
                           static_cast<std::size_t>(byteCount));
    *out = reinterpret_cast<HostStrHandle>(ledger_.MakeString(text, "HostMakeString"));
    // A fault that gets this far is one that reports failure although the handle has been stored.
    return fault ? WBHOST_STATUS_INJECTED : WBHOST_STATUS_OK;
}

int32_t HostRuntime::Utf8ToSystem(HostStrHandle utf8, HostStrHandle* out)
{
    Lock lock(mutex_);
    const auto fault = faults_.OnCall(WBHOST_FN_UTF8_TO_SYSTEM);
    // This is a view into the source block, not a copy. It stays valid while MakeString adds
    // another block, because block bytes do not move.
    const auto source = ledger_.StringIn(utf8);
    if (out == nullptr || !source) return WBHOST_STATUS_BAD_ARGUMENT;
    if (fault == WBHOST_FAULT_FAIL) return WBHOST_STATUS_INJECTED;
    if (fault == WBHOST_FAULT_NULL_HANDLE) {
        *out = nullptr;
        return WBHOST_STATUS_OK;
    }
    std::optional<std::string> utf8Form;
    // For malformed input the form stays empty, and VariantSetStrAttr later decodes the converted
    // bytes as Latin-1 instead.
    if (IsWellFormedUtf8(*source)) utf8Form.emplace(*source);
    void** converted = ledger_.MakeString(Utf8ToLatin1(*source), "HostUtf8ToSystem");
    // Find cannot answer null here, since the handle was inserted a line earlier under the same
    // lock.
    ledger_.Find(converted)->utf8Form = std::move(utf8Form);
    *out = reinterpret_cast<HostStrHandle>(converted);
    return fault ? WBHOST_STATUS_INJECTED : WBHOST_STATUS_OK;
}

int32_t HostRuntime::VariantSetStrAttr(HostVariant* slot, const unsigned char* name,
                                       HostStrHandle value)
{
    Lock lock(mutex_);
    const auto fault = faults_.OnCall(WBHOST_FN_VARIANT_SET_STR_ATTR);
    const auto bytes = ledger_.StringIn(value);
    if (name == nullptr || !bytes) return WBHOST_STATUS_BAD_ARGUMENT;
    const HandleBlock& block = *ledger_.Find(value);
    // The original text is preferred because Latin-1 cannot hold every character: a euro sign
    // survives only in utf8Form.
    std::string utf8 = block.utf8Form ? *block.utf8Form : Latin1ToUtf8(*bytes);
    return SetAttribute(
        slot, {AttributeName(name), WBHOST_ATTR_STRING, std::string(*bytes), std::move(utf8), 0},
        fault);
}

int32_t HostRuntime::VariantSetU32Attr(HostVariant* slot, const unsigned char* name, uint32_t value)
{
    Lock lock(mutex_);
    const auto fault = faults_.OnCall(WBHOST_FN_VARIANT_SET_U32_ATTR);
    if (name == nullptr) return WBHOST_STATUS_BAD_ARGUMENT;
    return SetAttribute(slot, {AttributeName(name), WBHOST_ATTR_U32, {}, {}, value}, fault);
}

bool HostRuntime::VariantIn(HostVariant* slot, HostVariantRec*& variant) const
{
    // An empty slot is valid and means that no variant exists yet. Other content must be a variant
    // that variants_ owns, so stray bytes are refused before anyone dereferences them.
    variant = *slot;
    return variant == nullptr || variants_.Owns(variant);
}

int32_t HostRuntime::SetAttribute(HostVariant* slot, VariantAttribute attribute,
                                  std::optional<WbhostFault> fault)
{
    HostVariantRec* variant = nullptr;
    if (slot == nullptr || !VariantIn(slot, variant)) return WBHOST_STATUS_BAD_ARGUMENT;
    if (fault == WBHOST_FAULT_FAIL) return WBHOST_STATUS_INJECTED;
    // The first attribute set on a zero slot creates the variant and stores it there; later calls
    // find it through the slot.
    if (variant == nullptr) {
        variant = variants_.Create();
        *slot = variant;
    }
    variant->Set(std::move(attribute));
    // The setters accept only plain failure and failure after the effect, so a fault here reports
    // failure with the attribute already set.
    return fault ? WBHOST_STATUS_INJECTED : WBHOST_STATUS_OK;
}

WbhostLedgerCounts HostRuntime::LedgerCounts()
{
    Lock lock(mutex_);
    return ledger_.Counts();
}

std::size_t HostRuntime::LedgerHistory(WbhostHandleRecord* out, std::size_t capacity)
{
    Lock lock(mutex_);
    // A null out counts as capacity 0, so the call just answers the number of records.
    return ledger_.CopyHistory(out, out == nullptr ? 0 : capacity);
}

std::size_t HostRuntime::LedgerOutstanding(WbhostHandleRecord* out, std::size_t capacity)
{
    Lock lock(mutex_);
    return ledger_.CopyOutstanding(out, out == nullptr ? 0 : capacity);
}

std::size_t HostRuntime::VariantCount()
{
    Lock lock(mutex_);
    return variants_.Count();
}

std::size_t HostRuntime::CallCount(WbhostFunction function)
{
    Lock lock(mutex_);
    return faults_.CallCount(function);
}

int32_t HostRuntime::SetAppUrl(uint32_t appRef, const char* bytes, std::size_t length)
{
    // Keeps the count and the whole block size within int32_t: 2147483647 - 4 = 2147483643 bytes
    // at most.
    constexpr auto kMaxLength =
        static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) - sizeof(int32_t);
    if ((bytes == nullptr && length > 0) || length > kMaxLength) return WBHOST_STATUS_BAD_ARGUMENT;
    const std::string url(bytes == nullptr ? "" : bytes, length);
    Lock lock(mutex_);
    urls_[appRef] = reinterpret_cast<HostStrHandle>(ledger_.MakeHostString(url));
    return WBHOST_STATUS_OK;
}

void HostRuntime::ClearAppUrl(uint32_t appRef)
{
    Lock lock(mutex_);
    // Only the map entry goes; the ledger keeps the string, so a handle answered earlier stays
    // readable until Reset.
    urls_.erase(appRef);
}

HandleBlock* HostRuntime::ArrayBlock(HostArrayHandle array)
{
    HandleBlock* block = ledger_.Find(array);
    // madeBy is compared by address, not by text, so AllocZeroedHandle must pass this very
    // constant to the ledger.
    if (block == nullptr || block->madeBy != kAllocName || block->size < kArrayHeader)
        return nullptr;
    return block;
}

int32_t HostRuntime::ReadResult(HostArrayHandle array, WbhostResultInfo* info)
{
    Lock lock(mutex_);
    const HandleBlock* block = ArrayBlock(array);
    if (block == nullptr || info == nullptr) return WBHOST_STATUS_BAD_ARGUMENT;
    // The count is passed on as the plug-in wrote it, even if negative or larger than slots.
    std::memcpy(&info->count, block->bytes.get(), sizeof info->count);
    info->slots = SlotsOf(*block);
    return WBHOST_STATUS_OK;
}

int32_t HostRuntime::ReadElement(HostArrayHandle array, std::size_t slot, WbhostAttr* attrs,
                                 std::size_t capacity, std::size_t* attrCount)
{
    Lock lock(mutex_);
    const HandleBlock* block = ArrayBlock(array);
    if (block == nullptr || attrCount == nullptr || slot >= SlotsOf(*block))
        return WBHOST_STATUS_BAD_ARGUMENT;
    const HostVariantRec* variant = SlotContent(*block, slot);
    if (variant == nullptr) {
        *attrCount = 0;
        return WBHOST_STATUS_OK;
    }
    if (!variants_.Owns(variant)) return WBHOST_STATUS_BAD_ARGUMENT;
    // A null attrs copies nothing, yet attrCount still gets the full number, so a caller can ask
    // for the size first.
    const std::size_t copied =
        attrs == nullptr ? 0 : std::min(capacity, variant->attributes.size());
    std::transform(variant->attributes.begin(),
                   variant->attributes.begin() + static_cast<std::ptrdiff_t>(copied), attrs,
                   Describe);
    *attrCount = variant->attributes.size();
    return WBHOST_STATUS_OK;
}

int32_t HostRuntime::FreeResultArray(HostArrayHandle array)
{
    Lock lock(mutex_);
    const HandleBlock* block = ArrayBlock(array);
    if (block == nullptr) return WBHOST_STATUS_BAD_ARGUMENT;
    // The variants go first, because their pointers are stored in the bytes that Free releases.
    for (std::size_t slot = 0; slot < SlotsOf(*block); ++slot)
        variants_.Destroy(SlotContent(*block, slot));
    ledger_.Free(array, "wbhost_FreeResultArray");
    return WBHOST_STATUS_OK;
}

int32_t HostRuntime::InjectFault(WbhostFunction function, WbhostFault fault, uint32_t onCall)
{
    Lock lock(mutex_);
    return faults_.Inject(function, fault, onCall) ? WBHOST_STATUS_OK : WBHOST_STATUS_BAD_ARGUMENT;
}

void HostRuntime::ClearFaults()
{
    Lock lock(mutex_);
    // Call counts are kept; only Reset clears them.
    faults_.ClearFaults();
}

void HostRuntime::Reset()
{
    Lock lock(mutex_);
    // The map holds handles owned by the ledger, so both are emptied under one lock; otherwise
    // QueryAppUrl could answer a dangling handle.
    urls_.clear();
    variants_.Clear();
    ledger_.Clear();
    faults_.Clear();
}

}  // namespace wbhost
