// JSON text parsed into a value that remembers where each of its values
// starts, so that a problem found after parsing can still name its line and
// column. Strict JSON (no comments); a member name that appears twice in one
// object is an error here, not a silent overwrite. Arrays and objects nest at
// most kMaxDepth deep, and what is kept grows with the number of values and
// the length of their member names, never with the depth they sit at.
#pragma once

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sysapi/WideText.h"

namespace zusim {

struct TextPosition {
    std::size_t line;    // from 1
    std::size_t column;  // from 1, in bytes
};

// A problem in a text, and where it is. The message is kept printable on one
// line, whatever bytes of the text it quotes.
class TextError : public std::runtime_error {
public:
    TextError(TextPosition position, const std::string& what)
        : std::runtime_error(PrintableText(what)),
          position_(position)
    {
    }
    TextPosition Position() const noexcept { return position_; }

private:
    TextPosition position_;
};

class LocatedJson {
public:
    static constexpr std::size_t kMaxDepth = 256;

    // Throws TextError for text that is not JSON or nests deeper than
    // kMaxDepth, and std::bad_alloc.
    explicit LocatedJson(std::string_view text);
    ~LocatedJson();
    LocatedJson(const LocatedJson&) = delete;
    LocatedJson& operator=(const LocatedJson&) = delete;

    const nlohmann::json& Root() const noexcept { return root_; }
    // Where the value at pointer starts; the start of the text for a pointer
    // that names no value.
    TextPosition PositionOf(const nlohmann::json::json_pointer& pointer) const;

private:
    class Tracker;

    TextPosition PositionAt(std::size_t offset) const noexcept;

    // A value's node is its index in starts_; the root's is 0.
    std::size_t AddValue(std::size_t parent, std::string token, std::size_t start);

    std::string text_;
    nlohmann::json root_;
    std::vector<std::size_t> starts_;  // node -> byte offset where its value starts
    // (parent node, reference token as a JSON pointer writes it) -> node
    std::map<std::pair<std::size_t, std::string>, std::size_t> children_;
};

}  // namespace zusim
