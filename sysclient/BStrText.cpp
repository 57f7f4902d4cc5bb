/*
 * Converts the library's wide strings to UTF-8, either up to the first NUL or over the whole
 * counted length.
 */
#include "sysclient/BStrText.h"

#include <cstdint>
#include <limits>

#include "zu/core/StringBase.h"
#include "zu/core/WideToUtf8.h"

namespace sysclient {

std::string TextUpToNul(CzuBStr text)
{
    const zu::core::WideString wide(text);
    std::string result;
    zu::core::WideToUtf8(wide, result);
    return result;
}

std::string TextByLength(CzuBStr text)
{
    const uint32_t length = BStrLength(text);
    std::string result;
    if (length == 0) return result;
    const wchar_t* last = text + length;
    // A first pass measures the encoded size, so the second can write straight into a buffer of
    // that length.
    result.resize(zu::core::Utf8EncodedLength(text, last, std::numeric_limits<std::size_t>::max()));
    zu::core::WideToUtf8(text, last, result.data(), result.data() + result.size());
    return result;
}

}  // namespace sysclient
