// Fixture of the framework tests: the fake framework handed out by the fake
// instantiation, a few bags and a collection, and a way to open a handle.
#pragma once

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "sysclient/framework/FrameworkHandle.h"
#include "sysclient/propbag/PropertyBagHandle.h"
#include "tests/sysclient/fake/BalancedTest.h"
#include "tests/sysclient/fake/FakeBag.h"
#include "tests/sysclient/fake/FakeCollection.h"
#include "tests/sysclient/fake/FakeFramework.h"

namespace sysclient {

typedef FrameworkHandle<PropertyBagHandle> Handle;

// The diagnostic of a check in the framework handle at line.
inline std::string FrameworkSite(int line)
{
    return R"({"file":"sysclient/framework/FrameworkHandle","line":)" + std::to_string(line) +
           R"(,"component":"horlo_wbprovider"})";
}

// Bytes that are not UTF-8 (a lead byte without its continuation).
inline const std::string kInvalidUtf8 = "ok\xC3";

class FrameworkFixture : public fake::BalancedTest {
protected:
    void SetUp() override
    {
        BalancedTest::SetUp();
        fake::SysApi().framework = &framework;
    }

    boost::shared_ptr<Handle> Open() { return boost::make_shared<Handle>(true, true); }

    fake::FakeFramework framework;
    fake::FakeBag bag{"bag"};
    fake::FakeBag made{"made"};
    fake::FakeCollection collection{"coll"};
};

// A handler that only counts.
class CountingHandler : public FrameworkNotificationHandler {
public:
    void OnNotification(int32_t, std::vector<std::string>& names) override
    {
        received += names.size();
    }
    std::size_t received = 0;
};

}  // namespace sysclient
