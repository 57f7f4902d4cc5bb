// The scan behind zusdbg_FindJsonEnd: where the top-level object or array of
// a text ends, by the grammar in zuerr/VarLine.h. Reads nothing past the
// text's NUL; keeps no state between calls, so any thread may call it.
#pragma once

namespace zuerr {

// The closing bracket of the top-level container, or null when the text does
// not start with one that is closed by the grammar.
const char* FindJsonEnd(const char* text);

// The ways the scan reads runs of string members; FindJsonEnd takes the
// widest the processor has, and all give the same answer.
enum class JsonScanPath {
    kBaseline,  // SSE2, or byte by byte where the build has none
    kAvx2,      // AVX2 and carry-less multiplication, chosen at run time
};

bool HasJsonScanPath(JsonScanPath path);

// FindJsonEnd on the given path; one the processor lacks is the baseline.
const char* FindJsonEnd(const char* text, JsonScanPath path);

}  // namespace zuerr
