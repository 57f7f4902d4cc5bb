// Why each item the library reports for a target is listed or not: the
// target searched as the plug-in's refresh searches it, every item judged by
// the plug-in's own rules (horlo::NamingRules) with an observer that keeps
// each read and decision, and the list the plug-in would hand out.
//
// Runs on the calling thread, through whichever libzusysapi.so.1 the process
// uses; blocks for as long as the search and the reads take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cache/NamingRules.h"

namespace wbhost {

struct PropertyReadRecord {
    enum class Outcome { kAbsent, kValue, kFailed };
    uint32_t id = 0;
    Outcome outcome = Outcome::kValue;
    int32_t status = 0;  // kAbsent: the presence query's answer; kFailed: the read's
    bool isText = false;
    int64_t number = 0;  // kValue of a number
    std::string text;    // kValue of a text
};

struct RuleRecord {
    horlo::Rule rule;
    bool holds;
};

struct ItemExplanation {
    size_t index = 0;    // among the items the search delivered
    std::string name;    // the item's name in the stand-in's inventory, or ""
    bool judged = true;  // false: after a failure that abandoned the refresh
    std::vector<PropertyReadRecord> reads;
    std::vector<RuleRecord> rules;
    std::vector<std::string> names;  // what the item yields, in the order added
    std::string reason;              // why it yields none, when names is empty;
                                     // its texts come through QuotedText
};

struct TargetExplanation {
    std::string target;
    std::vector<ItemExplanation> items;
    // Empty when every item was judged; otherwise why the refresh was
    // abandoned, and the plug-in keeps its previous list.
    std::string abandoned;
    // What the plug-in hands out, in its order (without the trailing pair).
    std::vector<std::string> list;
};

// The stand-in's zusim_ItemName, where the library has one.
using ItemNameFn = size_t (*)(const void* bag, char* buffer, size_t size);

// Throws WbhostError(kRecordFailed) when the framework cannot be opened or
// the library refuses or fails the search; a failing read is explained.
TargetExplanation ExplainTarget(const std::string& target, ItemNameFn itemName = nullptr);

// The rule's name as the explanation shows it ("eligible", ...).
const char* RuleName(horlo::Rule rule);

// A text from the library or the inventory as the explanation shows it,
// reasons included: a JSON string, so that control characters arrive
// escaped; bytes that are not UTF-8 become U+FFFD.
std::string QuotedText(const std::string& text);

}  // namespace wbhost
