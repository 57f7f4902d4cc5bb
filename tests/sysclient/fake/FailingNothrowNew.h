// Lets a test make every nothrow operator new of the program fail. The
// replacement forwards to the throwing operator new otherwise, so that the
// sanitizers' pairing of new and delete still holds.
#pragma once

namespace fake {

class NothrowNewFailure {
public:
    NothrowNewFailure();
    NothrowNewFailure(const NothrowNewFailure&) = delete;
    NothrowNewFailure& operator=(const NothrowNewFailure&) = delete;
    ~NothrowNewFailure();
};

}  // namespace fake
