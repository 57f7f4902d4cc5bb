// Hands out a list but leaves one host string behind.
#include "tests/platform/host/fakes/FakePlugin.h"

const std::vector<FakeStep>& FakeScript()
{
    static const std::vector<FakeStep> script{{0, {"horlo://localhost/system"}, true}};
    return script;
}
