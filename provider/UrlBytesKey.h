// Looking a registry keyed by std::string up by the URL's bytes where the host
// keeps them, so that an unchanged poll copies nothing: the hash is exactly
// boost::hash<std::string> of the same bytes, and equality is byte-wise.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <boost/functional/hash.hpp>

namespace horlo {

struct UrlBytesHash {
    std::size_t operator()(std::string_view bytes) const noexcept
    {
        return boost::hash_range(bytes.begin(), bytes.end());
    }
};

struct UrlBytesEqual {
    bool operator()(std::string_view bytes, const std::string& key) const noexcept
    {
        return bytes == key;
    }
};

}  // namespace horlo
