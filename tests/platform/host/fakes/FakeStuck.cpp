// Hands out a list, then never returns from the next call.
#include "tests/platform/host/fakes/FakePlugin.h"

const std::vector<FakeStep>& FakeScript()
{
    static const std::vector<FakeStep> script{{0, {"A"}}, {1, {}, false, "fake: stuck\n", true}};
    return script;
}
