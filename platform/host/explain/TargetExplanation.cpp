/*
 * Replays a refresh for one target and records why each item ends up listed or not. ExplainTarget
 * searches, then runs the naming rules on one item after another, with an ItemRecorder that writes
 * the reads, decisions and names straight into that item's explanation. For an item without names,
 * NoNameReason works backwards from those records to a sentence. The first exception from the
 * rules abandons the refresh: later items are still entered but not judged, and the list stays
 * empty. Names gather in one set shared by all items, which gives the final list its order.
 */
#include "platform/host/explain/TargetExplanation.h"

#include <exception>
#include <set>
#include <utility>

#include <boost/make_shared.hpp>
#include <nlohmann/json.hpp>

#include "platform/host/base/HexText.h"
#include "platform/host/base/WbhostError.h"
#include "sysclient/HResultException.h"
#include "sysclient/framework/FrameworkHandle.h"
#include "sysclient/propbag/PropertyBagHandle.h"

namespace wbhost {
namespace {

using Framework = sysclient::FrameworkHandle<sysclient::PropertyBagHandle>;

std::string Status(int32_t status)
{
    // The cast keeps a negative status in its usual form: -1 becomes 0xFFFFFFFF.
    return Hex(static_cast<uint32_t>(status));
}

// Keeps what the rules read and decided for one item.
class ItemRecorder final : public horlo::RuleObserver {
public:
    // Keeps a reference, so the item must stay in place for as long as the recorder is used.
    explicit ItemRecorder(ItemExplanation& item)
        : item_(item)
    {
    }

    void Absent(uint32_t id, int32_t presenceStatus) noexcept override
    {
        Keep([&](PropertyReadRecord& read) {
            read.id = id;
            read.outcome = PropertyReadRecord::Outcome::kAbsent;
            read.status = presenceStatus;
        });
    }
    // Both integer types widen to int64_t, so -1 stays -1 and 0xFFFFFFFF stays 4294967295. The
    // outcome is not set, as a new record starts as kValue.
    void Value(uint32_t id, int32_t value) noexcept override { KeepNumber(id, value); }
    void Value(uint32_t id, uint32_t value) noexcept override { KeepNumber(id, value); }
    void Value(uint32_t id, const std::string& value) noexcept override
    {
        Keep([&](PropertyReadRecord& read) {
            read.id = id;
            read.isText = true;
            read.text = value;
        });
    }
    void Failed(uint32_t id, int32_t status) noexcept override
    {
        Keep([&](PropertyReadRecord& read) {
            read.id = id;
            read.outcome = PropertyReadRecord::Outcome::kFailed;
            read.status = status;
        });
    }
    void Decided(horlo::Rule rule, bool holds) noexcept override
    {
        // The callbacks are noexcept, so an exception from push_back would end the process if
        // Guarded did not catch it.
        Guarded([&] { item_.rules.push_back({rule, holds}); });
    }
    void Named(const std::string& name) noexcept override
    {
        Guarded([&] { item_.names.push_back(name); });
    }

    // Set when the observer itself ran out of memory: the explanation is
    // then incomplete, and says so rather than anything wrong.
    bool lost() const noexcept { return lost_; }

private:
    template <class Fill>
    void Keep(Fill&& fill) noexcept
    {
        Guarded([&] {
            // Filled aside and then moved in, so a failure while copying a text leaves no
            // half-filled record in the item.
            PropertyReadRecord read;
            fill(read);
            item_.reads.push_back(std::move(read));
        });
    }
    void KeepNumber(uint32_t id, int64_t value) noexcept
    {
        Keep([&](PropertyReadRecord& read) {
            read.id = id;
            read.number = value;
        });
    }
    template <class Step>
    void Guarded(Step&& step) noexcept
    {
        try {
            step();
        } catch (...) {
            // The rules carry on undisturbed; ExplainTarget looks at the flag afterwards.
            lost_ = true;
        }
    }

    ItemExplanation& item_;
    bool lost_ = false;
};

// The first decision recorded for the rule. A rule that was never reached counts as not holding,
// which NoNameReason relies on.
bool Holds(const ItemExplanation& item, horlo::Rule rule)
{
    for (const RuleRecord& decided : item.rules)
        if (decided.rule == rule) return decided.holds;
    return false;
}

// The latest read of the property, or null if there was none. The pointer goes into item.reads and
// is valid until that vector changes.
const PropertyReadRecord* LastRead(const ItemExplanation& item, uint32_t id)
{
    const PropertyReadRecord* last = nullptr;
    for (const PropertyReadRecord& read : item.reads)
        if (read.id == id) last = &read;
    return last;
}

std::string ReadText(const PropertyReadRecord* read)
{
    if (read == nullptr) return "not read";
    switch (read->outcome) {
    case PropertyReadRecord::Outcome::kAbsent:
        return "absent";
    case PropertyReadRecord::Outcome::kFailed:
        return "a failed read";
    case PropertyReadRecord::Outcome::kValue:
        break;
    }
    if (read->isText) return QuotedText(read->text);
    return std::to_string(read->number);
}

std::string ProductCodeText(const ItemExplanation& item)
{
    const PropertyReadRecord* code = LastRead(item, horlo::property::kProductCode);
    // A code that was absent, failed to read or was not read at all gets the same wording.
    if (code == nullptr || code->outcome != PropertyReadRecord::Outcome::kValue)
        return "product code (absent, 0)";
    return "product code " + Hex(static_cast<uint32_t>(code->number));
}

// Why a judged item yields no name: the first rule, in the order they
// apply, that closed its way.
std::string NoNameReason(const ItemExplanation& item)
{
    using horlo::Rule;
    namespace property = horlo::property;
    // The tests follow the order of the rules, since a later rule may have no record once an
    // earlier one has closed the way.
    if (!Holds(item, Rule::kEligible))
        return "not eligible: " + Hex(property::kEligible) + " is " +
               ReadText(LastRead(item, property::kEligible)) + ", not 1";
    const bool device = Holds(item, Rule::kDeviceProductCode);
    // This function runs for items without names, so a device that gets here had an empty own
    // name. That explains just half of it, and the text is put before the reason it is not listed
    // as a system either.
    const std::string emptyName =
        device ? "a device whose own name " + Hex(property::kOwnName) + " is empty, and " : "";
    if (Holds(item, Rule::kPxiChassis))
        return emptyName + "not a listed system: its chassis " + Hex(property::kChassis) + " is " +
               ReadText(LastRead(item, property::kChassis));
    if (!Holds(item, Rule::kListedSystem)) {
        // A device has been found in the device table, so its text speaks of the system table
        // alone; for other items the code is in neither.
        if (device)
            return emptyName + "not a listed system: platform " + Hex(property::kPlatform) +
                   " is " + ReadText(LastRead(item, property::kPlatform)) + " and the " +
                   ProductCodeText(item) + " is not in the system table";
        return ProductCodeText(item) + " in neither table, and platform " +
               Hex(property::kPlatform) + " is " + ReadText(LastRead(item, property::kPlatform));
    }
    // What remains is a listed system that gave no name, so both the local and the networked form
    // must have failed.
    return emptyName + "a listed system that is neither local (label 0 \"zusyscfg\", kind " +
           "\"system\") nor networked (a label \"network\" below the count)";
}

std::string AbandonedReason(const std::exception& failure, size_t index)
{
    // A status from the library is reported as a failed read; other exceptions give their own
    // message and a different outlook for the next poll.
    const auto* status = dynamic_cast<const sysclient::HResultException*>(&failure);
    const std::string at = "at item " + std::to_string(index);
    if (status != nullptr)
        return "a read failed with status " + Status(status->record().code) + " " + at +
               ": the refresh was abandoned, and the plug-in keeps its previous list";
    return std::string("the refresh failed ") + at + " (" + failure.what() +
           "): the plug-in keeps its previous list and tries again at the next poll";
}

std::string ItemName(ItemNameFn itemName, const sysclient::PropertyBagHandle& item)
{
    if (itemName == nullptr) return "";
    char name[256];
    const size_t length = itemName(item.get(), name, sizeof name);
    // The returned length leaves out the terminator, so 255 characters fit the buffer and 256 do
    // not. A name of 300 is fetched again into 301 bytes and then cut to 300.
    if (length < sizeof name) return name;
    std::string whole(length + 1, '\0');
    itemName(item.get(), whole.data(), whole.size());
    whole.resize(length);
    return whole;
}

std::vector<sysclient::PropertyBagHandle> Search(const std::string& target)
{
    try {
        return boost::make_shared<Framework>(true, true)->FindHardware(target);
    } catch (const sysclient::HResultException& failure) {
        // Turns the library's exception into one with an exit code. This is outside the per-item
        // handling, so a refused search ends the explanation instead of being recorded in it.
        throw WbhostError(ExitCode::kRecordFailed, "the library refused the search of " + target +
                                                       " (status " + Status(failure.record().code) +
                                                       ")");
    }
}

}  // namespace

std::string QuotedText(const std::string& text)
{
    using nlohmann::json;
    // Gives one line with the quotes included: a line feed in the text comes out as the two
    // characters \n.
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

const char* RuleName(horlo::Rule rule)
{
    switch (rule) {
    case horlo::Rule::kEligible:
        return "eligible";
    case horlo::Rule::kDeviceProductCode:
        return "device product code";
    case horlo::Rule::kOwnNameNotEmpty:
        return "own name not empty";
    case horlo::Rule::kPxiChassis:
        return "PXI chassis";
    case horlo::Rule::kListedPlatform:
        return "listed platform";
    case horlo::Rule::kSystemProductCode:
        return "system product code";
    case horlo::Rule::kListedSystem:
        return "listed system";
    case horlo::Rule::kLocalSystem:
        return "local system";
    case horlo::Rule::kNetworkSystem:
        return "networked system";
    }
    // Reached for a value outside the enumerators. Without a default label, compilers can warn
    // when a new rule lacks a name here.
    return "?";
}

TargetExplanation ExplainTarget(const std::string& target, ItemNameFn itemName)
{
    TargetExplanation explained;
    explained.target = target;
    const std::vector<sysclient::PropertyBagHandle> items = Search(target);
    const std::set<uint32_t> deviceCodes = horlo::DeviceProductCodes();
    const std::set<uint32_t> systemCodes = horlo::SystemProductCodes();
    // A set, so a name that two items yield is listed once, and the list comes out sorted.
    std::set<std::string> found;
    for (size_t index = 0; index < items.size(); ++index) {
        // The reference holds for this pass alone: the next emplace_back may move the items. The
        // recorder ends with the pass too.
        ItemExplanation& item = explained.items.emplace_back();
        item.index = index;
        item.name = ItemName(itemName, items[index]);
        // After a failure the remaining items keep their index and name, so the output still shows
        // all that the search delivered.
        if (!explained.abandoned.empty()) {
            item.judged = false;
            continue;
        }
        ItemRecorder recorder(item);
        try {
            horlo::NamingRules(deviceCodes, systemCodes, &recorder).AddNamesOf(items[index], found);
        } catch (const std::exception& failure) {
            // The failing item stays judged and keeps the reads made before the failure, which
            // show how far it got.
            explained.abandoned = AbandonedReason(failure, index);
            item.reason = explained.abandoned;
            continue;
        }
        // Thrown outside the try block, so that the recorder's own lack of memory is not explained
        // as a refresh the plug-in abandoned.
        if (recorder.lost()) throw std::bad_alloc();
        if (item.names.empty()) item.reason = NoNameReason(item);
    }
    // Names found before a failure are dropped, since an abandoned refresh hands out no new list.
    if (explained.abandoned.empty()) explained.list.assign(found.begin(), found.end());
    return explained;
}

}  // namespace wbhost
