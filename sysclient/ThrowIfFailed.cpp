/*
 * Turns negative statuses into exceptions; zero and positive ones pass as success.
 */
#include "sysclient/ThrowIfFailed.h"

namespace sysclient {

void ThrowIfFailed(int32_t status, const SourceLocation& location, const wchar_t* description)
{
    if (status >= 0) return;
    throw HResultException(status, location, description);
}

}  // namespace sysclient
