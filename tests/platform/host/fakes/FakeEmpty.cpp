// A plug-in that knows at once that there is nothing to list: its first
// answer is the empty list, and it starts no thread.
#include "tests/platform/host/fakes/FakePlugin.h"

const std::vector<FakeStep>& FakeScript()
{
    static const std::vector<FakeStep> script{{0, {}}};
    return script;
}
