/*
 * Checks that ThrowIfFailed throws for negative statuses and returns for the others, and that its
 * exceptions keep the status, a UTF-8 message and a JSON diagnostic of the throwing site. Thrown
 * turns the throw into a returned value for the tests to examine. The other tests build exceptions
 * directly to check the JSON text, its escaping and growth, catching by base class, and who owns
 * the buffer after a copy or a move.
 */
#include "sysclient/HResultException.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <typeinfo>

#include "sysclient/FailException.h"
#include "sysclient/InvalidArgException.h"
#include "sysclient/ItemNotExistException.h"
#include "sysclient/ThrowIfFailed.h"
#include "sysclient/UnexpectedException.h"
#include "sysapi/SysApi.h"

namespace sysclient {
namespace {

// The tests that use this site expect its three values in the diagnostic.
constexpr SourceLocation kSite{"a.h", 7, kComponentName};

// The exception ThrowIfFailed throws, or a failure when it returns.
HResultException Thrown(int32_t status, const SourceLocation& site,
                        const wchar_t* description = nullptr)
{
    try {
        ThrowIfFailed(status, site, description);
    } catch (const HResultException& e) {
        // typeid looks at the object's dynamic type, so a derived exception fails here although
        // the catch clause accepts it.
        EXPECT_EQ(typeid(e), typeid(HResultException)) << "thrown as itself, not wrapped";
        // Returns a copy, because the caught object ends with this handler; callers therefore also
        // rely on copying to keep the message and the diagnostic.
        return e;
    }
    ADD_FAILURE() << "status " << status << " did not throw";
    // Reached only after the failure above, to give the caller an object to go on with.
    return HResultException(0, site);
}

TEST(ThrowIfFailedTest, ReturnsForSuccessAndThrowsTheStatusOtherwise)
{
    // The sign alone decides: these run from zero to the largest positive value, and the failures
    // below reach down to the smallest negative one.
    for (const int32_t status : {0, 1, 0x7FFFFFFF})
        EXPECT_NO_THROW(ThrowIfFailed(status, kSite)) << status;
    for (const int32_t status : {int32_t{-1}, zusys::kFail, INT32_MIN})
        EXPECT_EQ(Thrown(status, kSite).record().code, status);
}

TEST(ThrowIfFailedTest, TheDescriptionBecomesTheUtf8Message)
{
    struct Case {
        const wchar_t* description;
        const char* message;
    };
    const Case cases[] = {
        {nullptr, ""},
        {L"", ""},
        {L"Device not found", "Device not found"},
        {L"caf\u00e9 ok", "caf\xC3\xA9 ok"},
        {L"\u20ac", "\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        const HResultException e = Thrown(zusys::kFail, kSite, c.description);
        // what() must give a string even without a description, and comparing its text needs a
        // non-null pointer.
        ASSERT_NE(e.what(), nullptr);
        EXPECT_STREQ(e.what(), c.message);
    }
}

TEST(HResultExceptionTest, DiagnosticNamesFileLineAndComponentWithoutSpaces)
{
    struct Case {
        SourceLocation site;
        std::string json;
    };
    const Case cases[] = {
        {{"a.h", 7, "horlo_wbprovider"},
         R"({"file":"a.h","line":7,"component":"horlo_wbprovider"})"},
        {{"a.h", 7, nullptr}, R"({"file":"a.h","line":7})"},
        {{"sysclient/framework/FrameworkHandle", -3, "c"},
         R"({"file":"sysclient/framework/FrameworkHandle","line":-3,"component":"c"})"},
    };
    // Checks the expected texts themselves: the component key with its value and comma adds 31
    // characters to the 23 of the form without it. A null component leaves the key out altogether.
    ASSERT_EQ(cases[0].json.size(), 54u);
    ASSERT_EQ(cases[1].json.size(), 23u);
    for (const Case& c : cases) {
        const HResultException e(zusys::kFail, c.site);
        ASSERT_NE(e.diagnosticJson(), nullptr);
        EXPECT_EQ(e.diagnosticJson(), c.json);
        EXPECT_EQ(e.record().code, zusys::kFail);
        EXPECT_STREQ(e.what(), "") << "no message without ThrowIfFailed";
    }
}

TEST(HResultExceptionTest, LongPathGrowsTheBufferAndStaysComplete)
{
    // The path's 600 characters and the 20 around it make 620, which with a terminating zero fit
    // the capacity of 1024 expected below.
    const std::string path(600, 'p');
    const HResultException e(zusys::kFail, {path.c_str(), 7, nullptr});
    EXPECT_EQ(e.diagnosticJson(), R"({"file":")" + path + R"(","line":7})");
    EXPECT_EQ(e.record().capacity, 1024u);
}

TEST(HResultExceptionTest, EscapedPathParsesBackToItself)
{
    // Holds a backslash, quotes, a tab and a control character, none of which may stand unescaped
    // in a JSON string.
    const std::string path = "dir\\sub/\"quoted\"\tname\x01.h";
    const HResultException e(zusys::kFail, {path.c_str(), 42, kComponentName});
    // Parsing back accepts any valid way of escaping, where a comparison of texts would demand one
    // spelling.
    const nlohmann::json parsed = nlohmann::json::parse(e.diagnosticJson());
    EXPECT_EQ(parsed.at("file"), path);
    EXPECT_EQ(parsed.at("line"), 42);
    EXPECT_EQ(parsed.at("component"), "horlo_wbprovider");
}

TEST(HResultExceptionTest, EveryMemberIsCaughtAsStdExceptionAndAsTheBase)
{
    struct Case {
        const char* name;
        // Called twice for each case: once to examine the exception through the base class, once
        // to see it caught as std::exception.
        std::function<void()> raise;
        int32_t status;
    };
    const Case cases[] = {
        {"HResultException", [] { throw HResultException(-2, kSite); }, -2},
        {"InvalidArgException", [] { throw InvalidArgException(zusys::kInvalidArg, kSite); },
         zusys::kInvalidArg},
        {"UnexpectedException", [] { throw UnexpectedException(zusys::kUnexpected, kSite); },
         zusys::kUnexpected},
        {"FailException", [] { throw FailException(zusys::kFail, kSite); }, zusys::kFail},
        {"ItemNotExistException", [] { throw ItemNotExistException(-5, kSite); }, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            ADD_FAILURE() << "nothing thrown";
        } catch (const HResultException& e) {
            EXPECT_EQ(e.record().code, c.status);
            EXPECT_STREQ(e.what(), "");
            EXPECT_STREQ(e.diagnosticJson(),
                         R"({"file":"a.h","line":7,"component":"horlo_wbprovider"})");
        }
        EXPECT_THROW(c.raise(), std::exception);
    }
}

TEST(HResultExceptionTest, CopyOwnsItsBufferAndMoveTakesTheSourceOne)
{
    HResultException original = Thrown(zusys::kFail, kSite, L"why");
    // A copy of the characters, since original gives its buffer away further down.
    const std::string text = original.diagnosticJson();
    // Kept as an address: comparing two char pointers with EXPECT_EQ or EXPECT_NE tells whether
    // the buffer is the same one, while comparing with text tells whether the contents are equal.
    const char* buffer = original.diagnosticJson();

    const HResultException copy(original);
    EXPECT_NE(copy.diagnosticJson(), buffer);
    EXPECT_EQ(copy.diagnosticJson(), text);
    EXPECT_STREQ(copy.what(), "why");
    EXPECT_EQ(copy.record().code, zusys::kFail);

    const HResultException moved(std::move(original));
    EXPECT_EQ(moved.diagnosticJson(), buffer);
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is under test
    EXPECT_EQ(original.diagnosticJson(), nullptr);
    EXPECT_STREQ(moved.what(), "why");
    EXPECT_EQ(copy.diagnosticJson(), text) << "the copy does not share the moved buffer";
}

}  // namespace
}  // namespace sysclient
