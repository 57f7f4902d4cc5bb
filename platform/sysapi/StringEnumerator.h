// The names a notification carries. Next(count, texts, fetched) hands out up
// to count new CzuBStr, which belong to the caller, and answers 0 when it
// filled all slots, 1 when the names ran out first. Any thread; calls are
// serialised.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sysapi/ComObject.h"

namespace zusim {

class StringEnumerator final
    : public ComObject<StringEnumerator, IksSysEnumStringList, ZUSIM_IF_STRING_ENUMERATOR,
                       ZUSIM_KIND_STRING_ENUMERATOR> {
public:
    explicit StringEnumerator(std::vector<std::wstring> texts) noexcept
        : texts_(std::move(texts))
    {
    }
    ~StringEnumerator() = default;

    void* Answer(const ZuIid& iid) noexcept;
    int32_t Next(uint32_t count, CzuBStr* texts, uint32_t* fetched) override;

private:
    std::mutex mutex_;
    std::vector<std::wstring> texts_;
    std::size_t next_ = 0;
};

}  // namespace zusim
