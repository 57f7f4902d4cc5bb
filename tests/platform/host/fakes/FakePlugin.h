// Scripted stand-ins for the plug-in, loaded by wbhost in its tests. Each fake
// defines FakeScript; FakePlugin.cpp turns it into the two exports.
//
// Call k of GetIOControlNames that does not force a refresh answers step k of
// the script; calls past its end answer 1. A forcing call answers 2 and adds
// "forced=<count>" to every later list. Every call first asks the host for the
// target URL and answers 7 if it cannot get it. A step's note goes to stderr
// before the step is answered (or hangs). ReleasingAppRef writes
// "fake: released <ref>" to stderr. Single-threaded, as wbhost calls it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FakeStep {
    int32_t result;
    std::vector<std::string> names;  // result 0: the list; "{url}" stands for the target URL
    bool leakString = false;         // make one host string and never free it
    const char* note = nullptr;      // written to stderr when the step is answered
    bool hang = false;               // the call never returns, as a plug-in stuck in a read
};

const std::vector<FakeStep>& FakeScript();
