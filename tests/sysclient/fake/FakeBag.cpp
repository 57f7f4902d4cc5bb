/*
 * Answers property calls from a map that the test fills. Each call goes through Find, which logs
 * before it looks up, so queries for absent identifiers appear in calls too.
 */
#include "tests/sysclient/fake/FakeBag.h"

#include "tests/sysclient/fake/FakeBStr.h"

namespace fake {

const FakeProperty* FakeBag::Find(const char* position, uint32_t id)
{
    calls.push_back(std::string(position) + "(" + std::to_string(id) + ")");
    const auto found = properties.find(id);
    return found == properties.end() ? nullptr : &found->second;
}

int32_t FakeBag::HasProperty(uint32_t id)
{
    const FakeProperty* property = Find("4", id);
    return property == nullptr ? zusys::kFalse : property->presence;
}

int32_t FakeBag::GetInt32(uint32_t id, int32_t* value)
{
    const FakeProperty* property = Find("16", id);
    // Returns before touching *value, so the caller's variable keeps its old content.
    if (property == nullptr) return zusys::kFail;
    *value = property->int32;
    return property->status;
}

int32_t FakeBag::GetUInt32(uint32_t id, uint32_t* value)
{
    const FakeProperty* property = Find("17", id);
    if (property == nullptr) return zusys::kFail;
    *value = property->uint32;
    return property->status;
}

int32_t FakeBag::GetText(uint32_t id, CzuBStr* text)
{
    const FakeProperty* property = Find("20", id);
    if (property == nullptr) return zusys::kFail;
    // Independent of status: a failing read can still hand out a string that the caller must free,
    // and a successful one can leave *text as it was.
    if (property->text) *text = MakeBStr(*property->text, property->lengthWord);
    return property->status;
}

void* FakeBag::Answer(const ZuIid& iid)
{
    if (iid == IID_IUnknown || iid == IID_IksSysPropertyBag)
        return static_cast<IksSysPropertyBag*>(this);
    return nullptr;
}

}  // namespace fake
