// One list of many names, more than any output buffer holds.
#include "tests/platform/host/fakes/FakePlugin.h"

namespace {

std::vector<std::string> ManyNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i) names.push_back("horlo-module-" + std::to_string(i));
    return names;
}

}  // namespace

const std::vector<FakeStep>& FakeScript()
{
    static const std::vector<FakeStep> script{{0, ManyNames()}};
    return script;
}
