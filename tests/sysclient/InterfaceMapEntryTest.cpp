/*
 * Tests QueryInterfaceFromMap against a hand-built table that mixes plain entries, which lead to
 * an interface by offset, with function entries, which are called back. The callbacks get no
 * pointer to the test, so they report to, and take their answers from, the global functions, which
 * SetUp resets for each fixture test. The table test compares status, output, calls made and
 * reference change for each case; the death test passes bad arguments and malformed tables.
 */
#include "sysclient/InterfaceMapEntry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr ZuIid kIidA = {0xA, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
constexpr ZuIid kIidB = {0xB, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
constexpr ZuIid kIidC = {0xC, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}};
constexpr ZuIid kIidD = {0xD, 0, 0, {0, 0, 0, 0, 0, 0, 0, 4}};
// Has 0x00, 0xC0 where IUnknown has 0xC0, 0x00 and must still be accepted; the next one has 0xC0
// in both places and must be refused.
constexpr ZuIid kUnknownSwapped = {0, 0, 0, {0x00, 0xC0, 0, 0, 0, 0, 0, 0x46}};
constexpr ZuIid kUnknownOtherwiseWrong = {0, 0, 0, {0xC0, 0xC0, 0, 0, 0, 0, 0, 0x46}};

// What the function entries were asked and answer.
struct FunctionLog {
    std::vector<std::string> calls;
    // Statuses returned by FunctionC and FunctionAny, set anew for each case.
    int32_t statusC = 0;
    int32_t statusAny = 0;
    void* answer = nullptr;
    void* object = nullptr;
};
FunctionLog functions;

// Common body of both callbacks. It logs the name with the offset, as in C(77), which shows that
// the entry's offset field reaches the function unchanged, and writes an answer only for status 0.
int32_t Function(const char* name, int32_t status, void* object, const ZuIid* iid, void** out,
                 uintptr_t offset)
{
    functions.calls.push_back(std::string(name) + "(" + std::to_string(offset) + ")");
    EXPECT_EQ(object, functions.object);
    EXPECT_NE(iid, nullptr);
    EXPECT_EQ(*out, nullptr) << "cleared before the walk";
    if (status == 0) *out = functions.answer;
    return status;
}
int32_t FunctionC(void* object, const ZuIid* iid, void** out, uintptr_t offset)
{
    return Function("C", functions.statusC, object, iid, out, offset);
}
int32_t FunctionAny(void* object, const ZuIid* iid, void** out, uintptr_t offset)
{
    return Function("any", functions.statusAny, object, iid, out, offset);
}

// An object with two interfaces, the second at a non-zero offset.
struct TwoFaced : IksSysNotificationHandler, IksSysEnumStringList {
    // Starts at 0 and nothing deletes the object when it returns there, so the object can live in
    // the fixture or on the stack.
    int references = 0;
    int32_t QueryInterface(const ZuIid*, void**) override { return zusys::kNotImplemented; }
    uint32_t AddRef() override { return static_cast<uint32_t>(++references); }
    uint32_t Release() override { return static_cast<uint32_t>(--references); }
    int32_t Notify(void*, int32_t, IksSysEnumStringList*) override { return 0; }
    int32_t Next(uint32_t, CzuBStr*, uint32_t*) override { return 0; }
};

// Measures the distance on a real object, as the cast to the second base moves the pointer. If the
// first base is just an 8-byte vtable pointer, the result is 8.
uintptr_t SecondOffset(TwoFaced& object)
{
    return static_cast<uintptr_t>(
        reinterpret_cast<char*>(static_cast<IksSysEnumStringList*>(&object)) -
        reinterpret_cast<char*>(&object));
}

// An entry's last field holds either a marker such as kInterfaceMapPlain or a function address, so
// the address has to be stored as an integer.
uintptr_t Kind(InterfaceMapFunction function)
{
    return reinterpret_cast<uintptr_t>(function);
}

class QueryInterfaceFromMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        functions = FunctionLog();
        functions.object = &object;
        // The address of marker differs from both interface pointers, so an output equal to it can
        // only come from a callback.
        functions.answer = &marker;
    }

    TwoFaced object;
    int marker = 0;
};

TEST_F(QueryInterfaceFromMapTest, WalksTheTableByTheRulesOfEachEntryKind)
{
    const uintptr_t second = SecondOffset(object);
    ASSERT_NE(second, 0u);
    // Order matters: the first entry also answers IUnknown, and the entry without identifier
    // stands last because it is tried for whatever identifier gets that far.
    const InterfaceMapEntry table[] = {
        {&kIidA, 0, kInterfaceMapPlain}, {&kIidB, second, kInterfaceMapPlain},
        {&kIidC, 77, Kind(FunctionC)},   {nullptr, 88, Kind(FunctionAny)},
        {nullptr, 0, kInterfaceMapEnd},
    };
    void* const self = static_cast<IksSysNotificationHandler*>(&object);
    void* const secondFace = static_cast<IksSysEnumStringList*>(&object);
    struct Case {
        const char* name;
        const ZuIid* iid;
        int32_t statusC;
        int32_t statusAny;
        int32_t status;
        void* answer;
        std::vector<std::string> calls;
    };
    // With an identifier, a function entry ends the walk on 0 or on a failure, and only a positive
    // status moves on. Without one, failures and positive statuses both move on. For kIidC with
    // statusC 1 and statusAny -1, the walk logs C(77), then any(88), reaches the end and gives
    // kNoInterface.
    const Case cases[] = {
        {"IUnknown answers with the first entry", &IID_IUnknown, 0, 0, 0, self, {}},
        {"IUnknown with bytes 9 and 10 swapped", &kUnknownSwapped, 0, 0, 0, self, {}},
        {"a near miss of IUnknown is not it",
         &kUnknownOtherwiseWrong,
         -1,
         -1,
         zusys::kNoInterface,
         nullptr,
         {"any(88)"}},
        {"plain entry at offset 0", &kIidA, 0, 0, 0, self, {}},
        {"plain entry at its offset", &kIidB, 0, 0, 0, secondFace, {}},
        {"function entry answering 0", &kIidC, 0, 0, 0, &marker, {"C(77)"}},
        {"function entry with identifier failing ends the walk",
         &kIidC,
         zusys::kFail,
         0,
         zusys::kFail,
         nullptr,
         {"C(77)"}},
        {"function entry answering 1 goes on",
         &kIidC,
         1,
         -1,
         zusys::kNoInterface,
         nullptr,
         {"C(77)", "any(88)"}},
        {"entry of another identifier is skipped", &kIidD, 0, 0, 0, &marker, {"any(88)"}},
        {"failing entry without identifier goes on",
         &kIidD,
         0,
         zusys::kFail,
         zusys::kNoInterface,
         nullptr,
         {"any(88)"}},
        {"positive entry without identifier goes on",
         &kIidD,
         0,
         1,
         zusys::kNoInterface,
         nullptr,
         {"any(88)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        functions.calls.clear();
        functions.statusC = c.statusC;
        functions.statusAny = c.statusAny;
        // Nothing is released between cases, so the count climbs to 4 over the four plain answers
        // and only the difference is meaningful.
        const int before = object.references;
        // Starts out non-null, so a failing case proves that the output was cleared.
        void* out = &marker;
        EXPECT_EQ(QueryInterfaceFromMap(&object, table, c.iid, &out), c.status);
        EXPECT_EQ(out, c.answer);
        EXPECT_EQ(functions.calls, c.calls);
        // For a function entry the reference is the function's business; these callbacks add none,
        // so the count must stay put.
        const bool plainAnswer = c.status == 0 && c.answer != &marker;
        EXPECT_EQ(object.references - before, plainAnswer ? 1 : 0)
            << "a plain answer adds one reference";
    }
}

TEST(QueryInterfaceFromMapDeathTest, ContractViolationsEndTheProcess)
{
    // This style runs the test binary again for each death check instead of continuing in a bare
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TwoFaced object;
    void* out = nullptr;
    const InterfaceMapEntry good[] = {{&kIidA, 0, kInterfaceMapPlain},
                                      {nullptr, 0, kInterfaceMapEnd}};
    // The first entry must be plain because it doubles as the answer to IUnknown.
    const InterfaceMapEntry functionFirst[] = {{&kIidA, 0, Kind(FunctionAny)},
                                               {nullptr, 0, kInterfaceMapEnd}};
    // Queried with kIidD below, since kIidA would be answered by the first entry before the walk
    // reached the bad one.
    const InterfaceMapEntry plainWithoutIid[] = {{&kIidA, 0, kInterfaceMapPlain},
                                                 {nullptr, 0, kInterfaceMapPlain},
                                                 {nullptr, 0, kInterfaceMapEnd}};
    EXPECT_DEATH(QueryInterfaceFromMap(nullptr, good, &kIidA, &out), "");
    EXPECT_DEATH(QueryInterfaceFromMap(&object, good, &kIidA, nullptr), "");
    EXPECT_DEATH(QueryInterfaceFromMap(&object, good, nullptr, &out), "");
    EXPECT_DEATH(QueryInterfaceFromMap(&object, functionFirst, &kIidA, &out), "");
    EXPECT_DEATH(QueryInterfaceFromMap(&object, plainWithoutIid, &kIidD, &out), "");
}

}  // namespace
