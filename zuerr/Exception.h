// Exceptions that carry an error record and present its JSON text as their
// message. Built empty and filled with zuerr_SetError on record(); a copy
// takes the source's buffer over (zuerr_Merge), so throwing a copy of a local
// object moves the diagnostic into the thrown one.
#pragma once

#include <exception>

#include "zuerr/ErrorRecord.h"

namespace zuerr {

class ExceptionBase {
public:
    ExceptionBase() noexcept;
    ExceptionBase(const ExceptionBase& other) noexcept;
    ExceptionBase& operator=(const ExceptionBase&) = delete;
    virtual ~ExceptionBase();
    // The record's text, or "" when it has none; never null.
    virtual const char* what() const noexcept;

    zuerr_ErrorRecord* record() noexcept { return &record_; }
    const zuerr_ErrorRecord* record() const noexcept { return &record_; }

private:
    // The copy constructor moves the buffer out of the source.
    mutable zuerr_ErrorRecord record_;
};

class Exception : public virtual ExceptionBase, public virtual std::exception {
public:
    Exception() noexcept = default;
    Exception(const Exception& other) noexcept;
    ~Exception() override = default;
    const char* what() const noexcept override;
};

}  // namespace zuerr
