// A property bag (it is its own item: it answers IUnknown and the bag
// interface). Absent identifiers answer the presence query with 1 and reads
// with 0x80004005. Records "4(id)", "16(id)", "17(id)", "20(id)".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/sysclient/fake/FakeCom.h"

namespace fake {

struct FakeProperty {
    int32_t presence = zusys::kOk;  // status of the presence query
    int32_t status = zusys::kOk;    // status of every read
    int32_t int32 = 0;
    uint32_t uint32 = 0;
    std::optional<std::wstring> text;  // null string when absent
    std::optional<uint32_t> lengthWord;
};

class FakeBag final : public FakeCom<IksSysPropertyBag> {
public:
    explicit FakeBag(std::string name)
        : FakeCom(std::move(name))
    {
    }

    std::map<uint32_t, FakeProperty> properties;
    std::vector<std::string> calls;

    int32_t HasProperty(uint32_t id) override;
    int32_t GetInt32(uint32_t id, int32_t* value) override;
    int32_t GetUInt32(uint32_t id, uint32_t* value) override;
    int32_t GetText(uint32_t id, CzuBStr* text) override;

    FAKE_UNUSED_SLOT(Reserved3)
    FAKE_UNUSED_SLOT(Reserved5)
    FAKE_UNUSED_SLOT(Reserved6)
    FAKE_UNUSED_SLOT(Reserved7)
    FAKE_UNUSED_SLOT(Reserved8)
    FAKE_UNUSED_SLOT(Reserved9)
    FAKE_UNUSED_SLOT(Reserved10)
    FAKE_UNUSED_SLOT(Reserved11)
    FAKE_UNUSED_SLOT(Reserved12)
    FAKE_UNUSED_SLOT(Reserved13)
    FAKE_UNUSED_SLOT(Reserved14)
    FAKE_UNUSED_SLOT(Reserved15)
    FAKE_UNUSED_SLOT(Reserved18)
    FAKE_UNUSED_SLOT(Reserved19)

protected:
    void* Answer(const ZuIid& iid) override;

private:
    // The property, or null after recording the call.
    const FakeProperty* Find(const char* position, uint32_t id);
};

}  // namespace fake
