// Resource names when memory runs out: every allocation of a name, failing
// in turn, raises std::bad_alloc; no name comes back cut short.
#include "cache/NamingRules.h"

#include <new>
#include <string>

#include <gtest/gtest.h>

#include "AllocationFaults.h"

namespace horlotest {
namespace {

// What NetworkSystemName gave with the n-th allocation failing, or
// "bad_alloc"; *hit tells whether the failure happened at all.
std::string NameWithFailingAllocation(const std::string& host, unsigned n, bool* hit)
{
    std::string name;
    FailAllocationOnThisThread(n);
    try {
        name = horlo::NetworkSystemName(host);
    } catch (const std::bad_alloc&) {
        name = "bad_alloc";
    }
    *hit = AllocationFailedOnThisThread();
    FailAllocationOnThisThread(0);
    return name;
}

TEST(ResourceNameTest, AFailingAllocationRaisesBadAllocAndNeverCutsANameShort)
{
    // Hosts longer than a string's inline room, so that the name is built on
    // the heap.
    const struct {
        const char* host;
        const char* name;
    } cases[] = {
        {"fe80::1234:5678:9abc:def0", "horlo://[fe80::1234:5678:9abc:def0]/system"},
        {"[fe80::1234:5678:9abc:def0]", "horlo://[fe80::1234:5678:9abc:def0]/system"},
        {"a-long-host-name.example.org", "horlo://a-long-host-name.example.org/system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        unsigned failing = 1;
        bool hit = true;
        for (; hit; ++failing) {
            const std::string name = NameWithFailingAllocation(c.host, failing, &hit);
            EXPECT_EQ(hit ? "bad_alloc" : c.name, name) << "allocation " << failing << " failing";
        }
        EXPECT_GT(failing, 2u) << "no allocation was made";
    }
}

}  // namespace
}  // namespace horlotest
