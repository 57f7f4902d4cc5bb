// Owner of one result array that a plug-in handed over: the host caller owns
// it, so it is freed with its variants when the owner goes.
#pragma once

#include <string>
#include <vector>

#include "hostapi/HostApi.h"

namespace wbhost {

class ResultArray {
public:
    explicit ResultArray(HostArrayHandle handle)
        : handle_(handle)
    {
    }  // null allowed
    ResultArray(const ResultArray&) = delete;
    ResultArray& operator=(const ResultArray&) = delete;
    ~ResultArray();

    bool empty() const { return handle_ == nullptr; }

    // The UTF-8 form of the "n" attribute of each counted element that has
    // one, in order. Throws WbhostError(kUnexpectedResult) for a handle that
    // is not a result array or a count the block has no room for.
    std::vector<std::string> Names() const;

private:
    HostArrayHandle handle_;
};

}  // namespace wbhost
