// The IUnknown part of every fake: QueryInterface answers what Answer
// returns (one reference added) with queryStatus, AddRef and Release count on
// the FakeObject.
#pragma once

#include <gtest/gtest.h>

#include "sysapi/SysApi.h"
#include "tests/sysclient/fake/FakeObject.h"

namespace fake {

template <class... Interfaces>
class FakeCom : public Interfaces..., public FakeObject {
public:
    using FakeObject::FakeObject;

    // Answered with every interface handed out: a failure leaves the caller a
    // reference it must still release; a positive status is a success.
    int32_t queryStatus = zusys::kOk;

    int32_t QueryInterface(const ZuIid* iid, void** out) override
    {
        *out = nullptr;
        void* answer = Answer(*iid);
        if (answer == nullptr) return zusys::kNoInterface;
        Retain();
        *out = answer;
        return queryStatus;
    }
    uint32_t AddRef() override { return Retain(); }
    uint32_t Release() override { return Drop(); }

protected:
    virtual void* Answer(const ZuIid& iid) = 0;
};

// Hands object out through out with one reference for the receiver.
template <class Interface, class Slot>
void HandOut(Interface* object, Slot** out)
{
    if (object != nullptr) object->AddRef();
    *out = object;
}

}  // namespace fake

// A position the plug-in must never call.
#define FAKE_UNUSED_SLOT(Name)                                   \
    int32_t Name() override                                      \
    {                                                            \
        ADD_FAILURE() << "unused position " #Name " was called"; \
        return zusys::kNotImplemented;                           \
    }
