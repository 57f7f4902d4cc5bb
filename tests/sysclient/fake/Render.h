// How the fakes write down the arguments they receive, so that tests compare
// whole calls as one text.
#pragma once

#include <string>

#include "tests/sysclient/fake/FakeObject.h"

namespace fake {

// The units, each non-ASCII one as \u{hex}; "null" for a null pointer.
std::string Text(const wchar_t* text);

// The fake's name; "null" for null, "foreign" for an object no fake made.
template <class Interface>
std::string Name(Interface* object)
{
    if (object == nullptr) return "null";
    const FakeObject* fake = dynamic_cast<const FakeObject*>(object);
    return fake != nullptr ? fake->name() : "foreign";
}

// "out" for an out-parameter that arrives cleared, "dirty-out" for one that
// does not, "null-out" for none at all.
template <class Value>
std::string Out(Value* out)
{
    if (out == nullptr) return "null-out";
    return *out == Value() ? "out" : "dirty-out";
}

}  // namespace fake
