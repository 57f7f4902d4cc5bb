#include "sysclient/HResultException.h"

#include <utility>

#include "zu/core/WideToUtf8.h"
#include "zuerr/VarLine.h"

namespace sysclient {

HResultException::HResultException(int32_t status, const SourceLocation& location) noexcept
    : record_(zuerr_EmptyRecord())
{
    record_.code = status;
    // Room for "{}" allocates the first buffer; every failure here only
    // shortens the diagnostic (the writers leave a valid text behind).
    zusdbg_VarLineToBuffer line{};
    line.cursor = zuerr_Reserve(&record_, 2);
    line.handler = zuerr_GrowHandler(&record_);
    zusdbg_WriteLocation(&line, location.file, location.line, location.component);
}

HResultException::HResultException(int32_t status, const SourceLocation& location,
                                   const wchar_t* description)
    : HResultException(status, location)
{
    if (description != nullptr && *description != L'\0')
        zu::core::WideToUtf8(description, message_);
}

HResultException::HResultException(const HResultException& other)
    : std::exception(other),
      record_(zuerr_EmptyRecord()),
      message_(other.message_)
{
    record_.code = other.record_.code;
    if (other.record_.json != nullptr) zuerr_SetJson(&record_, other.record_.json);
}

// std::exception holds no state: its copy is its move, and moving it would leave the
// members below reading a moved-from object.
HResultException::HResultException(HResultException&& other) noexcept
    : std::exception(other),  // NOLINT(performance-move-constructor-init)
      record_(other.record_),
      message_(std::move(other.message_))
{
    other.record_.json = nullptr;
    other.record_.capacity = 0;
}

HResultException::~HResultException()
{
    zuerr_Release(&record_);
}

const char* HResultException::what() const noexcept
{
    return message_.c_str();
}

const char* HResultException::diagnosticJson() const noexcept
{
    return record_.json;
}

}  // namespace sysclient
