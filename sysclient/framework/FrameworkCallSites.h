// The call sites of the framework wrappers as their diagnostics name them.
// The line numbers are part of what each diagnostic carries: they stay as
// they are and must not follow the wrapper code's own lines.
// Fixed: docs/contract.md, "Diagnostics".
#pragma once

#include "sysclient/SourceLocation.h"

namespace sysclient {
namespace site {

// A location holds only a pointer to this text. The array has static storage, so locations can be
// copied and kept without owning anything.
inline constexpr char kFrameworkHandlePath[] = "sysclient/framework/FrameworkHandle";

constexpr SourceLocation At(int32_t line)
{
    return SourceLocation{kFrameworkHandlePath, line, kComponentName};
}

inline constexpr SourceLocation kInstantiate = At(33);
inline constexpr SourceLocation kNewPropertyBag = At(215);
inline constexpr SourceLocation kFindHardware = At(230);
inline constexpr SourceLocation kFindHardwareWithBag = At(247);
inline constexpr SourceLocation kListStrings = At(261);
inline constexpr SourceLocation kGetPropertyBag = At(287);
inline constexpr SourceLocation kListInterfaces = At(302);
inline constexpr SourceLocation kRegisterNotification = At(329);
inline constexpr SourceLocation kEmptyValueList = At(349);
inline constexpr SourceLocation kApplyValueList = At(354);
inline constexpr SourceLocation kApplyTextNumber = At(362);
inline constexpr SourceLocation kInvoke = At(368);
inline constexpr SourceLocation kQueryTextPair = At(384);
inline constexpr SourceLocation kQueryBag = At(403);
inline constexpr SourceLocation kApplyTextTriple = At(418);
inline constexpr SourceLocation kGetBagText = At(426);
inline constexpr SourceLocation kApplyTextFlag = At(441);
inline constexpr SourceLocation kGetText = At(454);
inline constexpr SourceLocation kApplyTextsAndBag = At(470);
inline constexpr SourceLocation kApplyTexts = At(487);
inline constexpr SourceLocation kApplyTextPair = At(499);
inline constexpr SourceLocation kQueryTextValue = At(515);
inline constexpr SourceLocation kApplyFlag = At(523);
// Serves two checks, the query for the extension interface and the call made through it. The other
// operations that go through Extension share their site in the same way, so the line alone does
// not tell which step failed.
inline constexpr SourceLocation kQueryBagFlags = At(539);
inline constexpr SourceLocation kQueryTextBag = At(556);
inline constexpr SourceLocation kQueryTextNumber = At(585);
inline constexpr SourceLocation kListBags = At(596);
// Reported in an HResultException when the extension interface is absent, and in an
// ImportException when the call itself fails.
inline constexpr SourceLocation kImport = At(666);
inline constexpr SourceLocation kQueryExtended = At(688);
inline constexpr SourceLocation kGetTextForPair = At(711);
inline constexpr SourceLocation kGetTextForNumber = At(727);
inline constexpr SourceLocation kGetAuxiliaryText = At(742);
inline constexpr SourceLocation kMakeCollection = At(772);

}  // namespace site
}  // namespace sysclient
