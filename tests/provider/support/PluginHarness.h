// The real plug-in, loaded with dlopen once per process against the stand-in
// host (linked into the test program, so its seven functions are global) and
// the stand-in system library, and a fixture that drives it.
//
// The fixture resets both stand-ins before a test and, after it, retires
// every reference the test used, frees the arrays handed out, and checks that
// no host handle, host string or library object is left.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Eventually.h"

#include "hostapi/HostApi.h"
#include "provider/WbProvider.h"

namespace horlotest {

typedef int32_t (*GetIOControlNamesFn)(uint32_t, void*, void*, HostArrayHandle*, void*, int32_t);
typedef void (*ReleasingAppRefFn)(uint32_t);

struct PluginExports {
    void* library;
    GetIOControlNamesFn getIOControlNames;
    ReleasingAppRefFn releasingAppRef;
};

const char* PluginPath();
// Loads the plug-in on first use; fails the test program if it cannot.
const PluginExports& Plugin();
// Loads the plug-in with a handle of its own, as the host does, for the
// caller to dlclose; a null library, and why in error, if it cannot.
PluginExports OpenPlugin(std::string& error);

// One slot's attributes, in the order they were set, as "name=value": strings
// in their UTF-8 form, numbers in hex ("f=0x30000").
typedef std::vector<std::string> Element;

struct ResultArray {
    int32_t count = 0;
    std::vector<Element> slots;  // every slot the block has room for
};

ResultArray ReadResultArray(HostArrayHandle array);
// The "n" values of the name slots of a complete array (count - 2 of them).
std::vector<std::string> NamesIn(const ResultArray& array);

constexpr uint32_t kFailsafeMs = 60000;

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void SetUrl(uint32_t appRef, const std::string& url);

    // One GetIOControlNames call. An array it hands out is kept in array()
    // until the next call and freed by the fixture; touched() tells whether
    // the call wrote the caller's variable at all.
    int32_t Call(uint32_t appRef, int32_t forceRefresh = 0);
    void Release(uint32_t appRef);
    HostArrayHandle array() const { return array_; }
    bool touched() const { return touched_; }

    // Calls until the answer is not 2 (bounded); returns that answer.
    int32_t CallUntilAnswered(uint32_t appRef);
    // Calls until the answer is 0 (bounded), waits for the refreshes these
    // calls launched, and returns the names handed out.
    std::vector<std::string> CallUntilNewList(uint32_t appRef);
    // Requests a refresh (forced, or the first one of a new cache), holds it
    // in its search, takes whatever the host is offered meanwhile, lets it go
    // and returns the list it installs.
    std::vector<std::string> ListAfterRefresh(uint32_t appRef, int32_t forceRefresh = 0);

private:
    std::set<uint32_t> used_;
    std::vector<HostArrayHandle> arrays_;
    HostArrayHandle array_ = nullptr;
    bool touched_ = false;
};

}  // namespace horlotest
