/*
 * Plays the framework object from what a test has set up. The interface methods share one path:
 * render the arguments as text, let Finish log the call and pick the status for that position,
 * write any outputs, return the status. Outputs do not depend on the status, so a failing call can
 * still hand out strings and references that the caller has to free or release. Rendering comes
 * before writing, so the log shows the arguments as they were passed in.
 */
#include "tests/sysclient/fake/FakeFramework.h"

#include <algorithm>

#include "tests/sysclient/fake/FakeBStr.h"
#include "tests/sysclient/fake/Render.h"

namespace fake {

namespace {

std::string Number(uint64_t value)
{
    return std::to_string(value);
}
// Keeps the sign: -1 is logged as -1, where Number would turn it into 18446744073709551615.
std::string Signed(int64_t value)
{
    return std::to_string(value);
}

// Null and empty differ in the log: a null pointer gives null whatever the count, a count of 0
// gives [], and the values 7 and 8 give [7,8]. A non-null pointer must have at least count
// elements behind it.
std::string Values(uint32_t count, const uint32_t* values)
{
    if (values == nullptr) return "null";
    std::string result = "[";
    for (uint32_t i = 0; i < count; ++i) result += (i == 0 ? "" : ",") + Number(values[i]);
    return result + "]";
}

// Same form as Values with a braced triple per record: {1,1,5} and {2,2,6} give [{1,1,5},{2,2,6}].
// Both first and firstAgain are printed, so a difference between them shows in the log.
std::string Records(uint32_t count, const ImportRecord* records)
{
    if (records == nullptr) return "null";
    std::string result = "[";
    for (uint32_t i = 0; i < count; ++i)
        result += (i == 0 ? "{" : ",{") + Number(records[i].first) + "," +
                  Number(records[i].firstAgain) + "," + Number(records[i].value) + "}";
    return result + "]";
}

}  // namespace

// Builds the log entry and looks up the status. ApplyFlag(1) logs 27(1), and Invoke, which has no
// arguments, logs 12(). A position without an entry in statusAt succeeds.
int32_t FakeFramework::Finish(int position, const std::vector<std::string>& arguments)
{
    // The auxiliary interface has its own numbering, so its position 4 is spelled aux4 to keep it
    // apart from FindHardwareWithBag, logged as 4.
    std::string call =
        (position == kAuxiliaryPosition4 ? std::string("aux4") : std::to_string(position)) + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) call += (i == 0 ? "" : ",") + arguments[i];
    calls.push_back(call + ")");
    const auto status = statusAt.find(position);
    return status == statusAt.end() ? zusys::kOk : status->second;
}

void FakeFramework::WriteText1(CzuBStr* out) const
{
    // Makes a new string on each call, so each one must be freed. With text1 unset, *out keeps
    // whatever the caller put there.
    if (text1) *out = MakeBStr(*text1, text1LengthWord);
}

void FakeFramework::WriteText2(CzuBStr* out) const
{
    // No length override here, so the length word is the real number of units.
    if (text2) *out = MakeBStr(*text2);
}

// Positions 6, 10 and 33 can each have their own object. Unlike the texts, a missing object
// overwrites the output with null.
void FakeFramework::WriteObject(int position, IUnknown** out) const
{
    const auto object = objectAt.find(position);
    HandOut(object == objectAt.end() ? nullptr : object->second, out);
}

// Chooses the base subobject for an identifier. IUnknown gets the same pointer whenever it is
// asked for, as COM identity requires, and is neither logged in queries nor subject to refused.
void* FakeFramework::Answer(const ZuIid& iid)
{
    if (iid == IID_IUnknown) return static_cast<IksSysFramework*>(this);
    // Labels used in queries. IksSysFramework2 to IksSysFramework5 appear as ext1 to ext4, one
    // below the number in the name.
    const std::pair<const ZuIid*, const char*> roles[] = {
        {&IID_IksSysFramework, "framework"}, {&IID_IksSysFramework2, "ext1"},
        {&IID_IksSysFramework3, "ext2"},     {&IID_IksSysFramework4, "ext3"},
        {&IID_IksSysFramework5, "ext4"},     {&IID_IksSysAuxiliary, "aux"},
    };
    const auto* const role = std::find_if(std::begin(roles), std::end(roles),
                                          [&](const auto& r) { return *r.first == iid; });
    // Logged before the refusal check, so refused and unknown interfaces are listed as well.
    queries.emplace_back(role == std::end(roles) ? "other" : role->second);
    // A null answer makes QueryInterface return kNoInterface without adding a reference.
    if (std::find(refused.begin(), refused.end(), iid) != refused.end()) return nullptr;
    // The casts have to be made here: each interface is a separate base, and once the pointer is
    // returned as void* it can no longer be adjusted.
    if (iid == IID_IksSysFramework) return static_cast<IksSysFramework*>(this);
    if (iid == IID_IksSysFramework2) return static_cast<IksSysFramework2*>(this);
    if (iid == IID_IksSysFramework3) return static_cast<IksSysFramework3*>(this);
    if (iid == IID_IksSysFramework4) return static_cast<IksSysFramework4*>(this);
    if (iid == IID_IksSysFramework5) return static_cast<IksSysFramework5*>(this);
    if (iid == IID_IksSysAuxiliary) return static_cast<IksSysAuxiliary*>(this);
    return nullptr;
}

int32_t FakeFramework::FindHardware(const wchar_t* target, IksSysEnumItem** out)
{
    const int32_t status = Finish(3, {Text(target), Out(out)});
    // Positions 3, 4, 7, 35 and 36 all hand out this same items object, with a new reference per
    // call, or null when it is not set.
    HandOut(items, out);
    return status;
}

int32_t FakeFramework::FindHardwareWithBag(const wchar_t* text, uint32_t value,
                                           IksSysPropertyBag* bag, IksSysEnumItem** out)
{
    const int32_t status = Finish(4, {Text(text), Number(value), Name(bag), Out(out)});
    HandOut(items, out);
    return status;
}

int32_t FakeFramework::ListStrings(const wchar_t* text, IksSysEnumStringList** out)
{
    const int32_t status = Finish(5, {Text(text), Out(out)});
    HandOut(strings, out);
    return status;
}

int32_t FakeFramework::GetPropertyBag(const wchar_t* text, IUnknown** object)
{
    const int32_t status = Finish(6, {Text(text), Out(object)});
    WriteObject(6, object);
    return status;
}

int32_t FakeFramework::ListInterfaces(const wchar_t* text, IksSysEnumItem** out)
{
    const int32_t status = Finish(7, {Text(text), Out(out)});
    HandOut(items, out);
    return status;
}

int32_t FakeFramework::RegisterNotification(const wchar_t* target, IksSysNotificationHandler* sink,
                                            void* context)
{
    // Stored so that a test can reach what was registered; the log only tells null from non-null,
    // as addresses vary between runs.
    lastSink = sink;
    lastContext = context;
    return Finish(
        8, {Text(target), sink == nullptr ? "null" : "sink", context == nullptr ? "null" : "ctx"});
}

int32_t FakeFramework::ApplyValueList(IksSysPropertyBag* bag, uint32_t count,
                                      const uint32_t* values, int32_t flag)
{
    return Finish(9, {Name(bag), Number(count), Values(count, values), Signed(flag)});
}

int32_t FakeFramework::NewPropertyBag(IUnknown** object)
{
    const int32_t status = Finish(10, {Out(object)});
    WriteObject(10, object);
    return status;
}

int32_t FakeFramework::ApplyTextNumber(const wchar_t* text, uint32_t value)
{
    return Finish(11, {Text(text), Number(value)});
}

int32_t FakeFramework::Invoke()
{
    return Finish(12, {});
}

int32_t FakeFramework::QueryTextPair(const wchar_t* a, const wchar_t* b, int32_t n,
                                     int32_t* outFlag, CzuBStr* first, CzuBStr* second)
{
    const int32_t status =
        Finish(13, {Text(a), Text(b), Signed(n), Out(outFlag), Out(first), Out(second)});
    WriteInt(outFlag);
    // The outputs draw on text1 and text2 separately, so a caller that mixes them up is noticed
    // when the two differ.
    WriteText1(first);
    WriteText2(second);
    return status;
}

int32_t FakeFramework::QueryBag(IksSysPropertyBag* bag, int32_t flag, int32_t* outFlag,
                                CzuBStr* text)
{
    const int32_t status = Finish(14, {Name(bag), Signed(flag), Out(outFlag), Out(text)});
    WriteInt(outFlag);
    WriteText1(text);
    return status;
}

int32_t FakeFramework::ApplyTextTriple(const wchar_t* a, const wchar_t* b, const wchar_t* c)
{
    return Finish(15, {Text(a), Text(b), Text(c)});
}

int32_t FakeFramework::GetBagText(IksSysPropertyBag* bag, uint32_t value, CzuBStr* text)
{
    const int32_t status = Finish(16, {Name(bag), Number(value), Out(text)});
    WriteText1(text);
    return status;
}

int32_t FakeFramework::ApplyTextFlag(const wchar_t* text, int32_t flag)
{
    return Finish(17, {Text(text), Signed(flag)});
}

int32_t FakeFramework::GetText(const wchar_t* text, int32_t flag, uint32_t value, CzuBStr* out)
{
    const int32_t status = Finish(22, {Text(text), Signed(flag), Number(value), Out(out)});
    WriteText1(out);
    return status;
}

int32_t FakeFramework::ApplyTextsAndBag(const wchar_t* a, const wchar_t* b, int32_t flag,
                                        const wchar_t* c, IksSysPropertyBag* bag)
{
    return Finish(23, {Text(a), Text(b), Signed(flag), Text(c), Name(bag)});
}

int32_t FakeFramework::ApplyTexts(const wchar_t* a, const wchar_t* b, int32_t flag,
                                  const wchar_t* c)
{
    return Finish(24, {Text(a), Text(b), Signed(flag), Text(c)});
}

int32_t FakeFramework::ApplyTextPair(const wchar_t* a, const wchar_t* b)
{
    return Finish(25, {Text(a), Text(b)});
}

int32_t FakeFramework::QueryTextValue(const wchar_t* text, uint64_t value, int32_t* out,
                                      CzuBStr* outText)
{
    // The value is 64 bits wide and so is Number's parameter, so 4294967296 is logged in full.
    const int32_t status = Finish(26, {Text(text), Number(value), Out(out), Out(outText)});
    WriteInt(out);
    WriteText1(outText);
    return status;
}

int32_t FakeFramework::ApplyFlag(int32_t flag)
{
    return Finish(27, {Signed(flag)});
}

int32_t FakeFramework::QueryBagFlags(IksSysPropertyBag* bag, int32_t a, int32_t b, int32_t* outFlag,
                                     CzuBStr* text)
{
    const int32_t status = Finish(28, {Name(bag), Signed(a), Signed(b), Out(outFlag), Out(text)});
    WriteInt(outFlag);
    WriteText1(text);
    return status;
}

int32_t FakeFramework::QueryTextBag(const wchar_t* text, IksSysPropertyBag* bag, int32_t flag,
                                    CzuBStr* outText, IUnknown** object)
{
    const int32_t status =
        Finish(33, {Text(text), Name(bag), Signed(flag), Out(outText), Out(object)});
    WriteText1(outText);
    // Uses the same key as Finish above, so a test can give this position both an object and a
    // failing status.
    WriteObject(33, object);
    return status;
}

int32_t FakeFramework::QueryTextNumber(const wchar_t* text, uint32_t value, int32_t* out,
                                       CzuBStr* outText)
{
    const int32_t status = Finish(34, {Text(text), Number(value), Out(out), Out(outText)});
    WriteInt(out);
    WriteText1(outText);
    return status;
}

int32_t FakeFramework::ListBags(const wchar_t* text, IksSysEnumItem** out)
{
    const int32_t status = Finish(35, {Text(text), Out(out)});
    HandOut(items, out);
    return status;
}

int32_t FakeFramework::Import(const wchar_t* text, IksSysPropertyBagCollection* first,
                              IksSysPropertyBagCollection* second, uint32_t value, uint32_t count,
                              const ImportRecord* records, int32_t flag, int32_t* inOut,
                              IksSysEnumItem** results)
{
    // Reads *inOut before it is replaced below: a caller passing 2 is logged with in=2 and then
    // finds importInOut in its variable.
    const int32_t status =
        Finish(36, {Text(text), Name(first), Name(second), Number(value), Number(count),
                    Records(count, records), Signed(flag),
                    inOut == nullptr ? "null-out" : "in=" + Signed(*inOut), Out(results)});
    *inOut = importInOut;
    HandOut(items, results);
    return status;
}

int32_t FakeFramework::QueryExtended(const wchar_t* a, int32_t flag, uint32_t x, const wchar_t* b,
                                     uint32_t y, IksSysPropertyBag* bag, CzuBStr* first,
                                     CzuBStr* second)
{
    const int32_t status = Finish(37, {Text(a), Signed(flag), Number(x), Text(b), Number(y),
                                       Name(bag), Out(first), Out(second)});
    WriteText1(first);
    // Besides position 13, this is the only method that hands out text2.
    WriteText2(second);
    return status;
}

int32_t FakeFramework::GetTextForPair(const wchar_t* a, uint32_t value, const wchar_t* b,
                                      CzuBStr* out)
{
    const int32_t status = Finish(38, {Text(a), Number(value), Text(b), Out(out)});
    WriteText1(out);
    return status;
}

int32_t FakeFramework::GetTextForNumber(const wchar_t* text, uint32_t value, CzuBStr* out)
{
    const int32_t status = Finish(39, {Text(text), Number(value), Out(out)});
    WriteText1(out);
    return status;
}

int32_t FakeFramework::GetAuxiliaryText(const wchar_t* text, uint32_t value, CzuBStr* out)
{
    // Status is looked up under kAuxiliaryPosition4, so that is the key a test must set in
    // statusAt to make this call fail.
    const int32_t status = Finish(kAuxiliaryPosition4, {Text(text), Number(value), Out(out)});
    WriteText1(out);
    return status;
}

}  // namespace fake
