// The two C entries of the system library, defined by the test programs.
//
// zusysInstantiateFramework2 records its flags, hands out `framework` (one
// reference, also with a failing status) and returns instantiateStatus.
// zusysCreatePropertyBagCollection hands out the next of `collections` (one
// reference, none when the list is used up) and returns collectionStatus.
// Reset before every test.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "sysapi/SysApi.h"

namespace fake {

struct SysApiState {
    int32_t instantiateStatus = zusys::kOk;
    IksSysFramework* framework = nullptr;
    std::vector<std::string> instantiateCalls;  // "flag1,flag2"

    int32_t collectionStatus = zusys::kOk;
    std::deque<IksSysPropertyBagCollection*> collections;
    int collectionCalls = 0;
};

SysApiState& SysApi();
void ResetSysApi();

}  // namespace fake
