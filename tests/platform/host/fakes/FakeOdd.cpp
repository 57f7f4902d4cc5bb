// Answers a result code that the host does not know.
#include "tests/platform/host/fakes/FakePlugin.h"

const std::vector<FakeStep>& FakeScript()
{
    static const std::vector<FakeStep> script{{5, {}}};
    return script;
}
