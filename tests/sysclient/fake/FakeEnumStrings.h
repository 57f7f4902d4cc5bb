// A string enumerator that plays a list of rounds: each Next(1) returns the
// round's status and hands out its text (if any) as a new string. After the
// last round Next returns 1. Records "Next(count,out,out)" per call.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/sysclient/fake/FakeCom.h"

namespace fake {

struct StringRound {
    int32_t status;
    std::optional<std::wstring> text;
};

class FakeEnumStrings final : public FakeCom<IksSysEnumStringList> {
public:
    explicit FakeEnumStrings(std::string name, std::vector<StringRound> rounds = {})
        : FakeCom(std::move(name)),
          rounds(std::move(rounds))
    {
    }

    std::vector<StringRound> rounds;
    std::vector<std::string> calls;

    int32_t Next(uint32_t count, CzuBStr* text, uint32_t* fetched) override;

protected:
    void* Answer(const ZuIid& iid) override;

private:
    std::size_t next_ = 0;
};

}  // namespace fake
