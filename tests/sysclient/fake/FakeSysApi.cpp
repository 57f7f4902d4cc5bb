/*
 * Implements the library's two C entries on top of one process-wide state. A test fills the state
 * in, the code under test calls the entries, and the test then reads the recorded calls.
 */
#include "tests/sysclient/fake/FakeSysApi.h"

#include "tests/sysclient/fake/FakeCom.h"

namespace fake {

SysApiState& SysApi()
{
    static SysApiState state;
    return state;
}

void ResetSysApi()
{
    // Assigns over the same object, so references obtained from SysApi earlier stay valid.
    SysApi() = SysApiState();
}

}  // namespace fake

int32_t zusysInstantiateFramework2(uint8_t flag1, uint8_t flag2, IksSysFramework** out)
{
    fake::SysApiState& state = fake::SysApi();
    state.instantiateCalls.push_back(std::to_string(flag1) + "," + std::to_string(flag2));
    fake::HandOut(state.framework, out);
    return state.instantiateStatus;
}

int32_t zusysCreatePropertyBagCollection(IksSysPropertyBagCollection** out)
{
    fake::SysApiState& state = fake::SysApi();
    ++state.collectionCalls;
    IksSysPropertyBagCollection* next = nullptr;
    if (!state.collections.empty()) {
        next = state.collections.front();
        state.collections.pop_front();
    }
    fake::HandOut(next, out);
    return state.collectionStatus;
}
