// Never hands out a list: not ready, then "unchanged" for ever.
#include "tests/platform/host/fakes/FakePlugin.h"

const std::vector<FakeStep>& FakeScript()
{
    static const std::vector<FakeStep> script{{2, {}}};
    return script;
}
