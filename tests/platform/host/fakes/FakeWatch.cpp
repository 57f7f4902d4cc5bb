// A list that changes as hot-plug notifications would change it, including
// one list handed out again unchanged.
#include "tests/platform/host/fakes/FakePlugin.h"

const std::vector<FakeStep>& FakeScript()
{
    static const std::vector<FakeStep> script{
        {2, {}}, {0, {"A", "B"}}, {1, {}},         {0, {"A", "B", "C"}},
        {1, {}}, {0, {"B", "C"}}, {0, {"B", "C"}}, {0, {"B", "C", "D\xC3\xA9"}},
    };
    return script;
}
