// Error records: a code plus an owned, growable buffer holding a one-line
// JSON object (the diagnostic).
//
// Buffer invariant, relied on by the line writer: a NUL-terminated JSON text
// whose top-level value is an object, zero bytes after the NUL up to the
// second-to-last byte, and the sentinel 'J' in the last byte (capacity - 1).
// No operation here throws; a failure returns null/false and leaves the text
// as it was before the failing member. A record belongs to one owner at a
// time; nothing here locks.
#pragma once

#include <cstdint>

#include "zuerr/VarLine.h"

struct zuerr_ErrorRecord;

// size 0 frees the buffer; any other size makes it at least that large.
typedef bool (*zuerr_ReallocJsonFn)(zuerr_ErrorRecord* record, uint32_t size);

struct zuerr_ErrorRecord {
    int32_t code;
    uint32_t capacity;
    zuerr_ReallocJsonFn reallocJson;
    char* json;
};

struct zuerr_ErrorSite {
    const char* file;
    int32_t line;
    const char* component;      // may be null: no "component" member
    const char* errorConstant;  // the symbolic name of the error
};

bool zuerr_DefaultReallocJson(zuerr_ErrorRecord* record, uint32_t size);

// {0, 0, zuerr_DefaultReallocJson, nullptr}
zuerr_ErrorRecord zuerr_EmptyRecord();

// Sets the text (null stands for "{}"); returns its closing bracket or null.
// The text must be exactly one JSON object or array (zusdbg_FindJsonEnd ends
// it at its last byte); anything else fails and changes nothing, so every
// cursor handed out points at a real closing bracket.
char* zuerr_SetJson(zuerr_ErrorRecord* record, const char* text);

// Makes sure extra + 2 bytes fit; returns the closing bracket or null.
char* zuerr_Reserve(zuerr_ErrorRecord* record, uint32_t extra);

// Doubles the buffer and returns cursor relocated into it, or null.
char* zuerr_Grow(zuerr_ErrorRecord* record, char* cursor);

// zuerr_Grow on record, in the form a zusdbg_VarLineToBuffer takes.
zusdbg_GrowHandler zuerr_GrowHandler(zuerr_ErrorRecord* record);

// Whether code was taken: any non-zero code replaces 0, a negative code
// replaces a positive one, nothing else is taken. A taken code resets the
// text to "{}".
bool zuerr_SetCode(zuerr_ErrorRecord* record, int32_t code);

// Takes source's code into destination and moves (same buffer function) or
// copies the text. ok, when given, reports whether a copy succeeded.
bool zuerr_Merge(zuerr_ErrorRecord* destination, zuerr_ErrorRecord* source, bool* ok);

char* zuerr_AppendString(zuerr_ErrorRecord* record, char* cursor, const char* name,
                         const char* value);
char* zuerr_AppendLocation(zuerr_ErrorRecord* record, char* cursor, const zuerr_ErrorSite* site);

// Takes code and writes {"error_constant","file","line"[,"component"]}.
bool zuerr_SetError(zuerr_ErrorRecord* record, int32_t code, const zuerr_ErrorSite* site, bool* ok);

// Frees the record's buffer through its own buffer function, if it has one.
void zuerr_Release(zuerr_ErrorRecord* record);
