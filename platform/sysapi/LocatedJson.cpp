#include "platform/sysapi/LocatedJson.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace zusim {

namespace {

using json = nlohmann::json;

constexpr std::size_t kNoNode = static_cast<std::size_t>(-1);  // the parent of the root

// Walks the text for the parser and tells how far it has read.
class ReadingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    ReadingIterator(const char* at, const char** progress) noexcept
        : at_(at),
          progress_(progress)
    {
    }
    reference operator*() const noexcept { return *at_; }
    ReadingIterator& operator++() noexcept
    {
        *progress_ = ++at_;
        return *this;
    }
    bool operator==(const ReadingIterator& other) const noexcept { return at_ == other.at_; }
    bool operator!=(const ReadingIterator& other) const noexcept { return at_ != other.at_; }

private:
    const char* at_;
    const char** progress_;
};

std::string EscapeToken(const std::string& key)
{
    std::string escaped;
    for (char c : key) {
        if (c == '~')
            escaped += "~0";
        else if (c == '/')
            escaped += "~1";
        else
            escaped += c;
    }
    return escaped;
}

// The parser's own message without its prefix and position, which the caller
// states in its own form.
std::string ParserDetail(const json::exception& error)
{
    const std::string what = error.what();
    const auto column = what.find("column ");
    if (column != std::string::npos) {
        const auto detail = what.find(": ", column);
        if (detail != std::string::npos) return what.substr(detail + 2);
    }
    const auto prefixEnd = what.find("] ");
    return prefixEnd == std::string::npos ? what : what.substr(prefixEnd + 2);
}

// Empties every array and object from the leaves up. The library's own
// destruction of a large value allocates (it flattens the tree onto a stack),
// which out of memory would turn into std::terminate; a value emptied first
// is freed without allocating. Recursion is bounded by kMaxDepth.
void Dismantle(json& value) noexcept
{
    if (auto* elements = value.get_ptr<json::array_t*>()) {
        for (; !elements->empty(); elements->pop_back()) Dismantle(elements->back());
    } else if (auto* members = value.get_ptr<json::object_t*>()) {
        while (!members->empty()) {
            const auto last = std::prev(members->end());
            Dismantle(last->second);
            members->erase(last);
        }
    }
}

}  // namespace

// Builds the value for the parser (as its own DOM builder, into a value
// this side owns) and follows its events to know the node of each value and
// the offset where it starts. The parser reports a value once it has read it
// (a number with one character of look-ahead), so a value starts at the first
// character after the previous event that is not white space or a separator.
class LocatedJson::Tracker {
public:
    Tracker(LocatedJson& owner, const char* const& progress)
        : owner_(owner),
          progress_(progress),
          dom_(owner.root_)
    {
    }

    // The parser's SAX interface, under the names it calls.
    // NOLINTBEGIN(readability-identifier-naming)
    bool null() { return OnValue() && dom_.null(); }
    bool boolean(bool value) { return OnValue() && dom_.boolean(value); }
    bool number_integer(json::number_integer_t value)
    {
        return OnValue() && dom_.number_integer(value);
    }
    bool number_unsigned(json::number_unsigned_t value)
    {
        return OnValue() && dom_.number_unsigned(value);
    }
    bool number_float(json::number_float_t value, const json::string_t& text)
    {
        return OnValue() && dom_.number_float(value, text);
    }
    bool string(json::string_t& value) { return OnValue() && dom_.string(value); }
    bool binary(json::binary_t& value) { return OnValue() && dom_.binary(value); }
    bool start_object(std::size_t elements)
    {
        return OnEvent(json::parse_event_t::object_start, nullptr) && dom_.start_object(elements);
    }
    bool key(json::string_t& name)
    {
        return OnEvent(json::parse_event_t::key, &name) && dom_.key(name);
    }
    bool end_object()
    {
        return OnEvent(json::parse_event_t::object_end, nullptr) && dom_.end_object();
    }
    bool start_array(std::size_t elements)
    {
        return OnEvent(json::parse_event_t::array_start, nullptr) && dom_.start_array(elements);
    }
    bool end_array()
    {
        return OnEvent(json::parse_event_t::array_end, nullptr) && dom_.end_array();
    }
    // Throws error as its own type, which the builder needs to see.
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& error)
    {
        return dom_.parse_error(position, token, error);
    }
    // NOLINTEND(readability-identifier-naming)

    bool OnValue() { return OnEvent(json::parse_event_t::value, nullptr); }

    bool OnEvent(json::parse_event_t event, const std::string* name)
    {
        const std::size_t start = NextStart();
        switch (event) {
        case json::parse_event_t::object_start:
        case json::parse_event_t::array_start:
            if (frames_.size() == kMaxDepth)
                throw TextError(
                    owner_.PositionAt(start),
                    "arrays and objects nest deeper than " + std::to_string(kMaxDepth) + " levels");
            frames_.push_back(
                Frame{event == json::parse_event_t::array_start, AddCurrent(start), 0, {}});
            break;
        case json::parse_event_t::key:
            OnKey(*name, start);
            break;
        case json::parse_event_t::value:
            AddCurrent(start);
            Advance();
            break;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            frames_.pop_back();
            Advance();
            break;
        }
        consumed_ = Consumed();
        return true;
    }

    // Where the value after the last event starts.
    std::size_t NextStart() const noexcept
    {
        const std::string& text = owner_.text_;
        std::size_t at = consumed_;
        while (at < text.size() &&
               std::string_view(" \t\r\n,:").find(text[at]) != std::string_view::npos)
            ++at;
        return at;
    }

private:
    // An array or object being read. Its node, not its pointer text, so that
    // a frame costs the same at every depth.
    struct Frame {
        bool isArray;
        std::size_t node;
        std::size_t index = 0;
        std::string key;
    };

    std::size_t Consumed() const noexcept
    {
        return static_cast<std::size_t>(progress_ - owner_.text_.data());
    }

    // The node of the value that starts at start, in the array or object being read.
    std::size_t AddCurrent(std::size_t start)
    {
        if (frames_.empty()) return owner_.AddValue(kNoNode, "", start);
        const Frame& top = frames_.back();
        return owner_.AddValue(
            top.node, top.isArray ? std::to_string(top.index) : EscapeToken(top.key), start);
    }

    void OnKey(const std::string& key, std::size_t start)
    {
        Frame& top = frames_.back();
        // A member's node is made as its value starts, so an earlier one of
        // the same name has one already.
        if (owner_.children_.count({top.node, EscapeToken(key)}) != 0)
            throw TextError(owner_.PositionAt(start), "duplicate member \"" + key + "\"");
        top.key = key;
    }

    void Advance() noexcept
    {
        if (!frames_.empty() && frames_.back().isArray) ++frames_.back().index;
    }

    LocatedJson& owner_;
    const char* const& progress_;
    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::size_t consumed_ = 0;
    std::vector<Frame> frames_;
};

LocatedJson::LocatedJson(std::string_view text)
    : text_(text)
{
    const char* progress = text_.data();
    Tracker tracker(*this, progress);
    const ReadingIterator first(text_.data(), &progress);
    const ReadingIterator last(text_.data() + text_.size(), &progress);
    try {
        json::sax_parse(first, last, &tracker);
    } catch (const json::parse_error& error) {
        Dismantle(root_);
        throw TextError(PositionAt(error.byte == 0 ? 0 : error.byte - 1), ParserDetail(error));
    } catch (const json::exception& error) {
        Dismantle(root_);
        // A number too large for a double: the parser names no position, but
        // the tracker knows where the value it could not take starts.
        throw TextError(PositionAt(tracker.NextStart()), ParserDetail(error));
    } catch (...) {
        Dismantle(root_);
        throw;
    }
}

LocatedJson::~LocatedJson()
{
    Dismantle(root_);
}

TextPosition LocatedJson::PositionOf(const nlohmann::json::json_pointer& pointer) const
{
    if (starts_.empty()) return PositionAt(0);
    const std::string text = pointer.to_string();
    std::size_t node = 0;
    // Each reference token follows a '/'.
    for (std::size_t slash = text.find('/'); slash != std::string::npos;) {
        const std::size_t next = text.find('/', slash + 1);
        const std::size_t end = next == std::string::npos ? text.size() : next;
        const auto child = children_.find({node, text.substr(slash + 1, end - slash - 1)});
        if (child == children_.end()) return PositionAt(0);
        node = child->second;
        slash = next;
    }
    return PositionAt(starts_[node]);
}

std::size_t LocatedJson::AddValue(std::size_t parent, std::string token, std::size_t start)
{
    const std::size_t node = starts_.size();
    starts_.push_back(start);
    if (parent != kNoNode) children_.emplace(std::make_pair(parent, std::move(token)), node);
    return node;
}

TextPosition LocatedJson::PositionAt(std::size_t offset) const noexcept
{
    offset = std::min(offset, text_.size());
    if (offset == 0) return TextPosition{1, 1};
    const auto begin = text_.begin();
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(
                                     begin, begin + static_cast<std::ptrdiff_t>(offset), '\n'));
    const auto lineEnd = text_.rfind('\n', offset - 1);
    const std::size_t column = lineEnd == std::string::npos ? offset + 1 : offset - lineEnd;
    return TextPosition{line, column};
}

}  // namespace zusim
