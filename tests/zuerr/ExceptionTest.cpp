/*
 * Checks how an exception carries an error record from the throw to a handler that knows only
 * std::exception. Copying hands the JSON buffer to the copy instead of duplicating it, so the
 * tests look at both objects afterwards: the error code stays in both, while the text moves. A
 * source whose code is zero keeps its buffer and gives an empty copy.
 */
#include "zuerr/Exception.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <type_traits>

namespace {

static_assert(std::is_nothrow_copy_constructible<zuerr::Exception>::value, "thrown by copy");
static_assert(std::is_nothrow_copy_constructible<zuerr::ExceptionBase>::value, "thrown by copy");

const zuerr_ErrorSite kSite{"wbdataconv/convert", 55, "horlo_wbprovider",
                            "zuapalerr_dynamicCastFailed"};
const char kSiteJson[] =
    R"({"error_constant":"zuapalerr_dynamicCastFailed","file":"wbdataconv/convert","line":55,)"
    R"("component":"horlo_wbprovider"})";

TEST(Exception, EmptyRecordGivesEmptyMessage)
{
    const zuerr::ExceptionBase base;
    const zuerr::Exception derived;
    const std::exception& standard = derived;
    for (const char* what : {base.what(), derived.what(), standard.what()}) {
        ASSERT_NE(what, nullptr);
        EXPECT_STREQ(what, "");
    }
}

TEST(Exception, CopyTakesTheBufferOver)
{
    zuerr::Exception original;
    ASSERT_TRUE(zuerr_SetError(original.record(), -52004, &kSite, nullptr));
    // The address is noted before the copy, since equal text alone could not tell a handover from
    // a duplicate.
    const char* buffer = original.record()->json;

    const zuerr::Exception copy(original);
    EXPECT_EQ(copy.record()->json, buffer);
    EXPECT_EQ(copy.record()->code, -52004);
    EXPECT_STREQ(copy.what(), kSiteJson);
    EXPECT_EQ(original.record()->json, nullptr);
    EXPECT_EQ(original.record()->code, -52004);
    EXPECT_STREQ(original.what(), "");
}

TEST(Exception, CopyOfSourceWithoutCodeIsEmpty)
{
    zuerr::ExceptionBase original;
    // Setting the text leaves the code at 0, so this record has a buffer but counts as holding no
    // error.
    ASSERT_NE(zuerr_SetJson(original.record(), R"({"a":1})"), nullptr);

    const zuerr::ExceptionBase copy(original);
    EXPECT_EQ(copy.record()->code, 0);
    EXPECT_EQ(copy.record()->json, nullptr);
    EXPECT_STREQ(copy.what(), "");
    EXPECT_STREQ(original.what(), R"({"a":1})");
}

TEST(Exception, ThrownCopyCarriesTheDiagnostic)
{
    try {
        zuerr::Exception local;
        zuerr_SetError(local.record(), -52004, &kSite, nullptr);
        // The local is destroyed during unwinding, so the text must already belong to the
        // exception object when the handler reads it.
        throw local;
    } catch (const std::exception& caught) {
        EXPECT_STREQ(caught.what(), kSiteJson);
        const auto* base = dynamic_cast<const zuerr::ExceptionBase*>(&caught);
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base->record()->code, -52004);
        EXPECT_STREQ(base->what(), kSiteJson);
    }
}

}  // namespace
