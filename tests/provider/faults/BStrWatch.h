// The CzuBStr blocks the stand-in library has handed out and nobody has freed
// yet, seen through the library's observer and the program's free. Neither
// side allocates; any thread may call.
#pragma once

#include <string>

namespace horlotest {

class BStrWatch {
public:
    // From now on, until Stop.
    static void Start();
    static void Stop();
    static int Outstanding();
    // The texts of the outstanding blocks, for a failure message.
    static std::string Describe();
};

}  // namespace horlotest
