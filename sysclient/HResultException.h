// A failing status of the system configuration library, with its call site.
//
// The record's code is the status; its JSON text is the one-line diagnostic
// {"file":...,"line":...[,"component":...]}. Lack of memory for that text
// never prevents the exception: diagnosticJson() is then null or shorter.
// The message is the library's own description of the failure and is empty
// unless ThrowIfFailed was given one. A copy owns its own buffer; a move
// takes the source's. Thrown by value, caught by reference.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "sysclient/SourceLocation.h"
#include "zuerr/ErrorRecord.h"

namespace sysclient {

class HResultException : public virtual std::exception {
public:
    HResultException(int32_t status, const SourceLocation& location) noexcept;
    HResultException(const HResultException& other);
    HResultException(HResultException&& other) noexcept;
    HResultException& operator=(const HResultException&) = delete;
    ~HResultException() override;

    // The message; "" when there is none, never null.
    const char* what() const noexcept override;
    // The diagnostic text, or null when none could be allocated.
    virtual const char* diagnosticJson() const noexcept;

    const zuerr_ErrorRecord& record() const noexcept { return record_; }

private:
    friend void ThrowIfFailed(int32_t status, const SourceLocation& location,
                              const wchar_t* description);
    // Delegates to the two-argument form first, so a failing conversion of
    // the description destroys the complete object and frees its buffer.
    HResultException(int32_t status, const SourceLocation& location, const wchar_t* description);

    zuerr_ErrorRecord record_;
    std::string message_;
};

}  // namespace sysclient
