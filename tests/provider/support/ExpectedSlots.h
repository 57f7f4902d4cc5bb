// The slots of a complete result array of names, each as its attributes
// "name=value" in the order set (numbers in hex), as the test readers give
// them: one slot per name, then the two trailing entries.
#pragma once

#include <string>
#include <vector>

namespace horlotest {

inline std::vector<std::vector<std::string>> ExpectedSlots(const std::vector<std::string>& names)
{
    std::vector<std::vector<std::string>> slots;
    for (const std::string& name : names) slots.push_back({"n=" + name, "f=0x30000"});
    slots.push_back({"g=0xffffffff", "id=0xffffffff", "f=0x30000"});
    slots.push_back({"id=0x3", "f=0x30000"});
    return slots;
}

}  // namespace horlotest
