/*
 * Checks the exception family through one table: each row throws its type from a made-up site, and
 * the parameterized test reads text, code, line and file back through std::exception. The row then
 * throws a second time to show that a handler for the base class catches it. Separate tests cover
 * the default constructor, catching a derived type by base reference, and the site recorded by the
 * throw macro.
 */
#include "zu/core/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <type_traits>

namespace ex = zu::core::exception;

namespace {

// An exception escaping from the copy made while throwing would end the program through
// std::terminate.
static_assert(std::is_nothrow_copy_constructible<ex::InvalidSequence>::value, "thrown by copy");

// The name also becomes the test's suffix, so it must be unique in the table and made of letters
// and digits. Codes are kept unsigned: the 0xFFFFFFFF expected for the plain Exception is the same
// bit pattern as the -1 that code() reports.
struct ExceptionCase {
    const char* name;
    std::function<void()> raise;
    bool (*caughtByBase)(const std::function<void()>&);
    const char* what;
    uint32_t code;
};

// Gives false both when nothing is thrown and when something unrelated is, so true means that the
// Base handler matched.
template <class Base>
bool CaughtAs(const std::function<void()>& raise)
{
    try {
        raise();
    } catch (const Base&) {
        return true;
    } catch (...) {
    }
    return false;
}

// E thrown from somewhere.cpp line 7; Base is the class it is declared on.
template <class E, class Base = ex::Exception>
ExceptionCase Case(const char* name, const char* what, uint32_t code)
{
    return {name, [] { throw E(7, "somewhere.cpp"); }, &CaughtAs<Base>, what, code};
}

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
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
        // what() is read through std::exception, but code and site need the family's own base,
        // hence the cast. The assertion after it stops the test before a null pointer is used.
        const auto* core = dynamic_cast<const ex::Exception*>(&e);
        ASSERT_NE(core, nullptr);
        EXPECT_EQ(static_cast<uint32_t>(core->code()), c.code);
        EXPECT_EQ(core->line(), 7);
        EXPECT_STREQ(core->file(), "somewhere.cpp");
    }
    EXPECT_TRUE(c.caughtByBase(c.raise)) << "a handler for its base catches it";
}

// Rows with a second type argument test a deeper level: BoundExceeded2, for example, must be
// caught as BoundExceeded, not merely as Exception.
INSTANTIATE_TEST_SUITE_P(
    Family, ExceptionTable,
    ::testing::Values(
        Case<ex::Exception, std::exception>("Exception", "unspecified exception", 0xFFFFFFFFu),
        Case<ex::OutOfRange>("OutOfRange", "Out of range", 0x8ABC7007u),
        Case<ex::BufferOverflow>("BufferOverflow", "Buffer overflowed", 0x8ABC7017u),
        Case<ex::InvalidArgument>("InvalidArgument", "Invalid argument(s)", 0x8ABC700Fu),
        Case<ex::InvalidSequence>("InvalidSequence", "Invalid UTF8 encoding sequence", 0x8ABC7030u),
        Case<ex::DeserializationError>("DeserializationError", "Deserialization error",
                                       0x8ABC7031u),
        Case<ex::BoundExceeded>("BoundExceeded", "Bound exceeded", 0x8ABC7032u),
        Case<ex::BoundExceeded2, ex::BoundExceeded>("BoundExceeded2", "Bound exceeded (2)",
                                                    0x8ABC7033u),
        Case<ex::OutOfRange2, ex::OutOfRange>("OutOfRange2", "Out of range (2)", 0x8ABC7034u),
        Case<ex::InvalidLocale>("InvalidLocale", "Invalid locale", 0x8ABC7035u),
        Case<ex::InvalidArgument2, ex::InvalidArgument>("InvalidArgument2",
                                                        "Invalid argument(s) (2)", 0x8ABC7036u)),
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

TEST(Exception, DerivedCaughtAsBaseKeepsItsOwnTextAndCode)
{
    try {
        throw ex::OutOfRange2(1, "f");
    } catch (const ex::OutOfRange& e) {
        // Caught by reference, so the object is not sliced and still answers with the derived text
        // and code.
        EXPECT_STREQ(e.what(), "Out of range (2)");
        EXPECT_EQ(static_cast<uint32_t>(e.code()), 0x8ABC7034u);
    }
}

TEST(Exception, ThrowMacroRecordsSourceRelativeFileAndLine)
{
    int expectedLine = 0;
    try {
        // The + 1 points at the very next line, so keep the throw directly below this one.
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
