/*
 * Ties an error record to an exception's lifetime, merging it on copy and releasing it on
 * destruction.
 */
#include "zuerr/Exception.h"

namespace zuerr {

ExceptionBase::ExceptionBase() noexcept
    : record_(zuerr_EmptyRecord())
{
}

ExceptionBase::ExceptionBase(const ExceptionBase& other) noexcept
    : record_(zuerr_EmptyRecord())
{
    zuerr_Merge(&record_, &other.record_, nullptr);
}

ExceptionBase::~ExceptionBase()
{
    zuerr_Release(&record_);
}

const char* ExceptionBase::what() const noexcept
{
    return record_.json != nullptr ? record_.json : "";
}

// A derived class's handwritten copy constructor must initialise the virtual ExceptionBase itself,
// or the copy starts empty.
Exception::Exception(const Exception& other) noexcept = default;

const char* Exception::what() const noexcept
{
    return ExceptionBase::what();
}

}  // namespace zuerr
