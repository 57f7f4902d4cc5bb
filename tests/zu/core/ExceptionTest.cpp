#include "zu/core/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <type_traits>

namespace ex = zu::core::exception;

namespace {

struct ExceptionCase {
    const char* name;
    std::function<void()> raise;
    const char* what;
    uint32_t code;
};

template <class E>
std::function<void()> Raise()
{
    return [] { throw E(7, "somewhere.cpp"); };
}

void PrintTo(const ExceptionCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExceptionTable : public ::testing::TestWithParam<ExceptionCase> {};

TEST_P(ExceptionTable, FixedTextCodeAndSiteThroughStdException)
{
    const ExceptionCase& c = GetParam();
    try {
        c.raise();
        FAIL() << "nothing thrown";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), c.what);
        const auto* core = dynamic_cast<const ex::Exception*>(&e);
        ASSERT_NE(core, nullptr);
        EXPECT_EQ(static_cast<uint32_t>(core->code()), c.code);
        EXPECT_EQ(core->line(), 7);
        EXPECT_STREQ(core->file(), "somewhere.cpp");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Family, ExceptionTable,
    ::testing::Values(
        ExceptionCase{"Exception", Raise<ex::Exception>(), "unspecified exception", 0xFFFFFFFFu},
        ExceptionCase{"OutOfRange", Raise<ex::OutOfRange>(), "Out of range", 0x8ABC7007u},
        ExceptionCase{"BufferOverflow", Raise<ex::BufferOverflow>(), "Buffer overflowed",
                      0x8ABC7017u},
        ExceptionCase{"InvalidArgument", Raise<ex::InvalidArgument>(), "Invalid argument(s)",
                      0x8ABC700Fu},
        ExceptionCase{"InvalidSequence", Raise<ex::InvalidSequence>(),
                      "Invalid UTF8 encoding sequence", 0x8ABC7030u},
        ExceptionCase{"DeserializationError", Raise<ex::DeserializationError>(),
                      "Deserialization error", 0x8ABC7031u},
        ExceptionCase{"BoundExceeded", Raise<ex::BoundExceeded>(), "Bound exceeded", 0x8ABC7032u},
        ExceptionCase{"BoundExceeded2", Raise<ex::BoundExceeded2>(), "Bound exceeded (2)",
                      0x8ABC7033u},
        ExceptionCase{"OutOfRange2", Raise<ex::OutOfRange2>(), "Out of range (2)", 0x8ABC7034u},
        ExceptionCase{"InvalidLocale", Raise<ex::InvalidLocale>(), "Invalid locale", 0x8ABC7035u},
        ExceptionCase{"InvalidArgument2", Raise<ex::InvalidArgument2>(), "Invalid argument(s) (2)",
                      0x8ABC7036u}),
    [](const ::testing::TestParamInfo<ExceptionCase>& info) {
        return std::string(info.param.name);
    });

TEST(Exception, DefaultReportsUnspecifiedAndMinusOne)
{
    const ex::Exception e;
    EXPECT_STREQ(e.what(), "unspecified exception");
    EXPECT_EQ(e.code(), -1);
    EXPECT_EQ(e.line(), 0);
    EXPECT_STREQ(e.file(), "");
}

TEST(Exception, HierarchyAsDeclared)
{
    static_assert(std::is_base_of<std::exception, ex::Exception>::value, "");
    static_assert(std::is_base_of<ex::Exception, ex::OutOfRange>::value, "");
    static_assert(std::is_base_of<ex::Exception, ex::BufferOverflow>::value, "");
    static_assert(std::is_base_of<ex::Exception, ex::InvalidArgument>::value, "");
    static_assert(std::is_base_of<ex::Exception, ex::InvalidSequence>::value, "");
    static_assert(std::is_base_of<ex::Exception, ex::DeserializationError>::value, "");
    static_assert(std::is_base_of<ex::BoundExceeded, ex::BoundExceeded2>::value, "");
    static_assert(std::is_base_of<ex::OutOfRange, ex::OutOfRange2>::value, "");
    static_assert(std::is_base_of<ex::Exception, ex::InvalidLocale>::value, "");
    static_assert(std::is_base_of<ex::InvalidArgument, ex::InvalidArgument2>::value, "");
    static_assert(std::has_virtual_destructor<ex::Exception>::value, "");
    static_assert(std::is_nothrow_copy_constructible<ex::InvalidSequence>::value, "");
    SUCCEED();
}

TEST(Exception, DerivedCaughtAsBaseKeepsItsOwnTextAndCode)
{
    try {
        throw ex::OutOfRange2(1, "f");
    } catch (const ex::OutOfRange& e) {
        EXPECT_STREQ(e.what(), "Out of range (2)");
        EXPECT_EQ(static_cast<uint32_t>(e.code()), 0x8ABC7034u);
    }
}

TEST(Exception, ThrowMacroRecordsSourceRelativeFileAndLine)
{
    int expectedLine = 0;
    try {
        expectedLine = __LINE__ + 1;
        ZU_CORE_THROW(BufferOverflow);
    } catch (const ex::Exception& e) {
        EXPECT_EQ(e.line(), expectedLine);
        // The build maps the source root away: the path starts at the tree.
        EXPECT_STREQ(e.file(), "tests/zu/core/ExceptionTest.cpp");
        EXPECT_STREQ(e.what(), "Buffer overflowed");
    }
}

}  // namespace
