// Not ready once, then a failure.
#include "tests/platform/host/fakes/FakePlugin.h"

const std::vector<FakeStep>& FakeScript()
{
    static const std::vector<FakeStep> script{{2, {}}, {7, {}}};
    return script;
}
