// Control interface of the stand-in system configuration library
// (libzusysapi.so.1), for tests and tools. C linkage; exported next to the two
// library entries.
//
// Threads. Every function may be called from any thread, also while library
// calls are under way on others. None of them calls Notify on the calling
// thread: notifications are delivered on the library's delivery thread, which
// runs from the first live framework to the release of the last one. The only
// functions that block are zusim_Reset (it waits for the Notify calls under
// way for the registrations it ends), zusim_WaitSearchHeld,
// zusim_WaitNotificationHeld and zusim_WaitNotificationsIdle (each at most
// for its timeout).
//
// Inventory. The library answers searches from one inventory at a time (the
// JSON format is described in docs/sysapi-inventory.md). When the environment
// variable ZUSYSAPI_SIM_INVENTORY names a file, that file is read at the first
// use of the library, again when the first framework of a quiet period is
// created, and whenever it changes while a framework is live; otherwise the
// built-in default inventory is used. An inventory loaded with
// zusim_LoadInventoryJson stays until the file next changes. A search for a target that the
// inventory does not list gets the items of the inventory's "default_target", or none without one.
//
// Notifications. Every change of the inventory (file reload or load through
// this interface) queues one Notify with event kind ZUSIM_EVENT_ITEMS_CHANGED
// for each registration whose target's items changed, carrying the names of
// the items that were added, removed or changed.
//
// Strings passed in are UTF-8. Functions returning int answer 0 (or a count)
// on success and -1 for a bad argument (null where text is required, text
// that is not UTF-8, an operation that cannot be made to fail).
#pragma once

#include <stddef.h>
#include <stdint.h>

#define ZUSIM_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// ---- State -------------------------------------------------------------------

// Back to the state of a freshly loaded library: every registration ends (its
// sink reference is released, after the Notify under way for it has
// returned), queued notifications are dropped, faults are cleared, both gates
// open (held searches and deliveries go on), counters and the count of
// handed-out strings are zero, and the inventory is loaded anew (the file
// named by ZUSYSAPI_SIM_INVENTORY now, or the built-in default). Objects
// handed out stay alive and usable: they belong to their receivers, and the
// ledger keeps listing them.
ZUSIM_API void zusim_Reset(void);

// Replace the inventory with the one in the JSON text. On failure the
// inventory is unchanged, -1 is returned and, when error is given, a message
// "line L, column C: what is wrong" is written into it (cut to errorSize,
// always terminated).
ZUSIM_API int zusim_LoadInventoryJson(const char* json, char* error, size_t errorSize);
// The problem of the last read of the file named by ZUSYSAPI_SIM_INVENTORY,
// when it could not be read or parsed: "PATH: cannot read the inventory
// (REASON)" or "PATH:LINE:COLUMN: what is wrong"; none (0 and an empty
// string) when it was loaded or no file is named. snprintf semantics: returns
// the whole length, writes at most size bytes, terminated. The caller takes
// over the report: the library does not write this problem on stderr
// afterwards. A problem found at the first use or at a reset is written only
// when the next framework is created while none is live, so that a caller
// that asks before (as a tool does right after loading the library) is the
// only one to report it; one found later is written at once.
ZUSIM_API size_t zusim_TakeInventoryError(char* buffer, size_t size);

// ---- Notifications -----------------------------------------------------------

enum { ZUSIM_EVENT_ITEMS_CHANGED = 1 };

// Queue one Notify(context, eventKind, names) for every registration whose
// target is exactly target; names may be null when count is 0. Returns the
// number of registrations it was queued for (0 when none), or -1.
ZUSIM_API int zusim_FireNotification(const char* target, int32_t eventKind,
                                     const char* const* names, size_t count);
// 1 once no notification is queued or under way; 0 when timeoutMs passes first.
ZUSIM_API int zusim_WaitNotificationsIdle(uint32_t timeoutMs);

// ---- Faults ------------------------------------------------------------------

typedef enum ZusimInterface {
    ZUSIM_IF_ENTRY,            // 0: zusysInstantiateFramework2, 1: zusysCreatePropertyBagCollection
    ZUSIM_IF_FRAMEWORK,        // 0: QueryInterface (also through an extension), 3: search, 8:
                               // registration
    ZUSIM_IF_ITEM_ENUMERATOR,  // 0: QueryInterface, 3: Next
    ZUSIM_IF_ITEM,             // 0: QueryInterface, 4: presence, 16: int32, 17: uint32, 20: text
    ZUSIM_IF_STRING_ENUMERATOR,  // 0: QueryInterface, 3: Next
    ZUSIM_IF_COLLECTION,         // 0: QueryInterface, 5: add a bag
    ZUSIM_IF_COUNT
} ZusimInterface;

enum { ZUSIM_EVERY_CALL = 0 };

// Make calls of the operation at (iface, position) answer status. Ordinal 1
// is the next call from now on, 2 the one after, and so on; ZUSIM_EVERY_CALL
// makes every call fail until the faults are cleared. A failing call does
// nothing but answer status, which may be any value: 0 makes a Next answer
// success without delivering anything. Calls are counted across all objects
// of the interface. Only the positions listed above can fail (-1 otherwise);
// arguments are checked before faults (a null out pointer still answers
// 0x80004003).
ZUSIM_API int zusim_FailCall(ZusimInterface iface, uint32_t position, uint32_t ordinal,
                             int32_t status);
// The same, but the call first does its work as if no fault were armed
// (delivers its outputs, takes its effect: an object, a string, a
// registration) and only then answers status. With a negative status the
// caller holds what was delivered despite the failure; with a positive one
// it is a success that says more than 0.
ZUSIM_API int zusim_FailCallAfterWork(ZusimInterface iface, uint32_t position, uint32_t ordinal,
                                      int32_t status);
// Calls of the operation at (iface, position) since the last reset, failed
// ones included; 0 for an operation that cannot be made to fail.
ZUSIM_API uint64_t zusim_CallCount(ZusimInterface iface, uint32_t position);
// Make every typed read (positions 16, 17, 20) of propertyId on items named
// itemName (the item's "name" in the inventory) answer status. The presence
// query is not affected.
ZUSIM_API int zusim_FailProperty(const char* itemName, uint32_t propertyId, int32_t status);
// While on, every presence query answers 1 (success, but not 0: absent).
ZUSIM_API void zusim_SetPresenceAnswersOne(int on);
// Drop every fault and the presence setting.
ZUSIM_API void zusim_ClearFaults(void);

// ---- Search gate -------------------------------------------------------------

// While the gate is closed, every search (framework method 3) waits inside the
// call, after it has been counted and before it reads the inventory, until the
// gate opens. Opening releases every held search.
ZUSIM_API void zusim_CloseSearchGate(void);
ZUSIM_API void zusim_OpenSearchGate(void);
// 1 once at least count searches are held at the gate; 0 when timeoutMs passes
// first.
ZUSIM_API int zusim_WaitSearchHeld(uint32_t count, uint32_t timeoutMs);

// ---- Notification gate -------------------------------------------------------

// While the gate is closed, the delivery thread waits with each delivery it
// takes up (one at a time) just before it calls the sink's Notify, until the
// gate opens; the Notify is then made. A held delivery is under way: ending
// its registration (method 8, the framework's last release, zusim_Reset)
// waits for it and is counted in endsWaitingForNotify meanwhile, and
// zusim_WaitNotificationsIdle does not answer 1. A delivery whose
// registration ended before it was taken up is dropped, not held. zusim_Reset
// opens the gate before it ends the registrations.
ZUSIM_API void zusim_CloseNotificationGate(void);
ZUSIM_API void zusim_OpenNotificationGate(void);
// 1 once a delivery is held at the gate; 0 when timeoutMs passes first.
ZUSIM_API int zusim_WaitNotificationHeld(uint32_t timeoutMs);

// ---- Counters (since the last reset) -----------------------------------------

typedef struct ZusimCounters {
    uint64_t frameworkCreations;   // calls of zusysInstantiateFramework2, failed ones included
    uint64_t searches;             // calls of framework method 3 with a target
    uint64_t registrations;        // calls of method 8 with a sink
    uint64_t unregistrations;      // calls of method 8 with null sink and null context
    uint64_t registrationsActive;  // now
    uint64_t registrationsEndedByRelease;  // ended because their framework was released
    uint64_t notificationsDelivered;       // Notify calls that have returned
    int32_t lastNotifyStatus;              // status of the last of them (0 before any)
    uint32_t endsWaitingForNotify;         // calls now waiting for a Notify under way to return
    uint64_t fileReloads;                  // inventories installed from the file
    uint64_t fileErrors;                   // failed reads or parses of the file, each failure once
} ZusimCounters;

ZUSIM_API void zusim_GetCounters(ZusimCounters* out);
// Searches for exactly this target.
ZUSIM_API uint64_t zusim_SearchCount(const char* target);

typedef struct ZusimRegistrationCall {
    char target[256];       // UTF-8, cut to fit, always terminated
    const void* framework;  // the framework interface the call was made on
    const void* sink;
    const void* context;
    int32_t status;  // what method 8 answered
} ZusimRegistrationCall;

// Copies up to capacity records of method 8 calls, in the order they returned,
// and returns how many there are in all.
ZUSIM_API size_t zusim_RegistrationCalls(ZusimRegistrationCall* out, size_t capacity);

// ---- Ledger ------------------------------------------------------------------

// Objects the library has handed out and not yet seen released for the last
// time, by kind, and the sink references it holds for registrations.
typedef enum ZusimKind {
    ZUSIM_KIND_FRAMEWORK,
    ZUSIM_KIND_ITEM_ENUMERATOR,
    ZUSIM_KIND_ITEM,
    ZUSIM_KIND_STRING_ENUMERATOR,
    ZUSIM_KIND_COLLECTION,
    ZUSIM_KIND_HELD_SINK,
    ZUSIM_KIND_COUNT
} ZusimKind;

ZUSIM_API uint32_t zusim_LiveObjects(ZusimKind kind);
// The inventory name of a live item, given its property-bag interface as the
// library handed it out: snprintf semantics, UTF-8; 0 and "" for anything
// that is not a live item of this library.
ZUSIM_API size_t zusim_ItemName(const void* bag, char* buffer, size_t size);
ZUSIM_API uint32_t zusim_LiveTotal(void);
// Writes a one-line list of what is live, oldest first, such as
// "framework#1 refs=1, item#4 refs=2", or "none"; snprintf semantics: returns
// the length of the whole list, writes at most size bytes, terminated.
ZUSIM_API size_t zusim_LedgerReport(char* buffer, size_t size);
// CzuBStr handed to receivers since the last reset (they free them).
ZUSIM_API uint64_t zusim_BStrsHandedOut(void);
// From now on observer is called with the address of every CzuBStr block as
// it is handed out (the length word, the address the receiver frees), on the
// handing-out thread; it must neither block nor call into the library. Null
// stops the calls; a reset leaves the observer in place.
typedef void (*ZusimBStrObserver)(const void* block);
ZUSIM_API void zusim_ObserveBStrs(ZusimBStrObserver observer);

#ifdef __cplusplus
}
#endif
