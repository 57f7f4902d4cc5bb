// The plug-in as the sweep's host drives it: loaded once into this process,
// one application reference, every answer read back and every array freed at
// once, and the waits that let one step finish before the next begins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace horlotest {

// One element's attributes as "name=value" (numbers in hex), in the order set.
typedef std::vector<std::string> Slot;

struct Answer {
    enum Out { kUntouched, kNull, kArray };
    int32_t code = 0;
    Out out = kUntouched;
    int32_t count = 0;        // the count the plug-in wrote (kArray)
    std::vector<Slot> slots;  // every slot the block has room for (kArray)
};

// The names of the name slots of a complete array.
std::vector<std::string> NamesIn(const Answer& answer);

class PluginDriver {
public:
    static constexpr const char* kTarget = "horlo://localhost/system";

    // Loads the plug-in (once) and maps the code of the loaded modules.
    static void Load();
    // Both stand-ins back to their start, with the application reference's
    // target set and inventory installed; false if the library refuses it.
    static bool Begin(const nlohmann::json& inventory);
    static bool LoadInventory(const nlohmann::json& inventory);
    static Answer Call(int32_t forceRefresh);
    // Releases the application reference while a notification for the target
    // is held just before its Notify, and the framework of the registration
    // in force is kept alive by one more reference until the Notify is over.
    // The Notify is let go once the release waits for it (or has returned
    // without waiting).
    static void Release();
    // Bounded wait until no notification is under way and no refresh runs;
    // false on timeout.
    static bool Settle();
};

}  // namespace horlotest
