#include "provider/UrlBytesKey.h"

#include <gtest/gtest.h>

#include <string>

#include <boost/functional/hash.hpp>
#include <boost/unordered_map.hpp>

namespace horlo {
namespace {

// A lookup by bytes must land in the bucket that boost::hash<std::string>
// chose when the record was inserted, or every poll would make a new cache.
TEST(UrlBytesKeyTest, FindsByBytesWhatWasInsertedAsString)
{
    const std::string urls[] = {"",
                                "horlo://localhost/system",
                                "HORLO://LOCALHOST/SYSTEM",
                                std::string("nul\0inside", 10),
                                "horlo://[fe80::1]/system\xC3\xA9",
                                std::string(300, 'x')};
    boost::unordered_map<std::string, int, boost::hash<std::string>> registry;
    for (const std::string& url : urls) {
        EXPECT_EQ(UrlBytesHash()(url), boost::hash<std::string>()(url)) << url;
        registry.emplace(url, static_cast<int>(registry.size()));
    }
    for (std::size_t i = 0; i < std::size(urls); ++i) {
        const std::string_view bytes(urls[i]);
        const auto found = registry.find(bytes, UrlBytesHash(), UrlBytesEqual());
        ASSERT_NE(found, registry.end()) << urls[i];
        EXPECT_EQ(found->second, static_cast<int>(i));
    }
    EXPECT_EQ(
        registry.find(std::string_view("horlo://localhost/syste"), UrlBytesHash(), UrlBytesEqual()),
        registry.end());
}

}  // namespace
}  // namespace horlo
