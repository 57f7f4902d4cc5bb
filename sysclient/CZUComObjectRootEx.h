// The root base of a COM-style object, by threading model.
#pragma once

#include "sysclient/CZUComObjectRootBase.h"

// Usable from several threads, with no lock inside the object: its count is
// guarded by the process-wide ComRefCountLock instead.
struct CZUComMultiThreadModelNoCS {};

template <class ThreadModel>
class CZUComObjectRootEx;

template <>
class CZUComObjectRootEx<CZUComMultiThreadModelNoCS> : public CZUComObjectRootBase {
};
