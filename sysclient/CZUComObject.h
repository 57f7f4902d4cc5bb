// The concrete COM-style object over a class Base that implements its
// interface methods, derives virtually from a CZUComObjectRootEx and offers
// its interface table as Base::GetEntries().
//
// Objects exist only on the heap, made by CreateInstance with one reference
// for the caller, and destroy themselves when Release brings the count to 0
// (after ComRefCountLock was let go). AddRef, Release and QueryInterface may
// be called from any thread.
#pragma once

#include <cstdint>
#include <new>

#include "sysclient/ComRef.h"
#include "sysclient/InterfaceMapEntry.h"

template <class Base>
class CZUComObject final : public Base {
public:
    // Throws the out-of-memory status itself (an int32_t) when the object
    // cannot be allocated.
    static sysclient::ComRef<CZUComObject> CreateInstance()
    {
        CZUComObject* object = new (std::nothrow) CZUComObject();
        if (object == nullptr) throw zusys::kOutOfMemory;
        object->InternalAddRef();
        return sysclient::ComRef<CZUComObject>::Adopt(object);
    }

    int32_t QueryInterface(const ZuIid* iid, void** out) override
    {
        return QueryInterfaceFromMap(static_cast<Base*>(this), Base::GetEntries(), iid, out);
    }
    uint32_t AddRef() override { return static_cast<uint32_t>(this->InternalAddRef()); }
    uint32_t Release() override
    {
        const int32_t count = this->InternalRelease();
        if (count == 0) delete this;
        return static_cast<uint32_t>(count);
    }

private:
    CZUComObject() = default;
    // Only Release destroys. Virtual functions take their slots in
    // declaration order: the destructor's two come before ReservedSlot.
    virtual ~CZUComObject() = default;

public:
    // Keeps the slot that the library's own objects have after the
    // destructor; always 0.
    virtual int32_t ReservedSlot() { return 0; }
};
