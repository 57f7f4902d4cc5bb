/*
 * Hands out a fixed list of strings in order as newly made strings, a batch per call, with a mutex
 * keeping concurrent calls from sharing a position.
 */
#include "platform/sysapi/StringEnumerator.h"

#include "platform/sysapi/BStr.h"

namespace zusim {
namespace {

constexpr uint32_t kNextPosition = FailablePosition(ZUSIM_IF_STRING_ENUMERATOR, 3);

}  // namespace

void* StringEnumerator::Answer(const ZuIid& iid) noexcept
{
    if (iid == IID_IUnknown) return static_cast<IUnknown*>(this);
    if (iid == IID_IksSysEnumStringList) return static_cast<IksSysEnumStringList*>(this);
    return nullptr;
}

int32_t StringEnumerator::Next(uint32_t count, CzuBStr* texts, uint32_t* fetched)
{
    return StatusGuarded([&] {
        // Zeroed ahead of the pointer check and the fault plan, so that a call failing in either
        // still reports none fetched.
        if (fetched != nullptr) *fetched = 0;
        if (texts == nullptr) return zusys::kPointer;
        return Simulator::Instance().Faults().Run(ZUSIM_IF_STRING_ENUMERATOR, kNextPosition, [&] {
            std::lock_guard<std::mutex> lock(mutex_);
            // All strings are made before any is handed out, so that a failure
            // leaves the caller with nothing to free.
            std::vector<OwnedBStr> made;
            for (std::size_t i = next_; i < texts_.size() && made.size() < count; ++i)
                made.push_back(MakeBStr(texts_[i]));
            // Moves only once the whole batch exists, so a call that throws while making it can be
            // repeated without skipping names. With three names and count 2, the calls fetch 2, 1
            // and 0.
            next_ += made.size();
            for (std::size_t i = 0; i < made.size(); ++i) texts[i] = HandOut(std::move(made[i]));
            if (fetched != nullptr) *fetched = static_cast<uint32_t>(made.size());
            return made.size() == count ? zusys::kOk : zusys::kFalse;
        });
    });
}

}  // namespace zusim
