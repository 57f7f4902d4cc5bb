// Not ready twice, then a list with the target URL, Latin-1 and non-Latin-1
// names and one that needs escaping in JSON.
#include "tests/platform/host/fakes/FakePlugin.h"

const std::vector<FakeStep>& FakeScript()
{
    static const std::vector<FakeStep> script{
        {2, {}},
        {2, {}},
        {0,
         {"{url}", "horlo://caf\xC3\xA9/system", "horlo://\xE6\x97\xA5\xE6\x9C\xAC/system",
          "Horlo \"PXI\" \\ 6683"}},
    };
    return script;
}
