// Never hands out a list, and says on stderr when it was first asked.
#include "tests/platform/host/fakes/FakePlugin.h"

const std::vector<FakeStep>& FakeScript()
{
    static const std::vector<FakeStep> script{{2, {}, false, "fake: not ready\n"}};
    return script;
}
