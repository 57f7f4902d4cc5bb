// The scan behind zusdbg_FindJsonEnd: where the top-level object or array of
// a text ends, by the grammar in zuerr/VarLine.h. Reads nothing past the
// text's NUL; keeps no state between calls, so any thread may call it.
#pragma once

namespace zuerr {

// JSON whitespace: tab, line feed, carriage return and space.
inline bool IsJsonSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// The closing bracket of the top-level container, or null when the text does
// not start with one that is closed by the grammar.
const char* FindJsonEnd(const char* text);

}  // namespace zuerr
