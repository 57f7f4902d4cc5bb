// wbhost --explain's two forms of a TargetExplanation: a block of lines per
// item and then the list the plug-in hands out, or one JSON document. Texts
// from the library are shown as JSON strings, so that control characters
// arrive escaped.
#pragma once

#include <ostream>

#include "platform/host/explain/TargetExplanation.h"

namespace wbhost {

void PrintExplanation(std::ostream& out, const TargetExplanation& explained);
void PrintExplanationJson(std::ostream& out, const TargetExplanation& explained);

}  // namespace wbhost
