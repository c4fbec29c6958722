// The installer's own exception: a failure deep inside a step that carries a
// text for the user. The install runner shows it with message 2702.
#pragma once

#include <exception>
#include <string>

#include "host/base/types.h"
#include "host/base/utf.h"

class CInstallerException : public std::exception {
public:
    explicit CInstallerException(std::u16string text) : text_(std::move(text)), narrow_(host::U8(text_)) {}
    const char* what() const noexcept override { return narrow_.c_str(); }
    const WCHAR* Text() const noexcept { return text_.c_str(); }

private:
    std::u16string text_;
    std::string narrow_;
};
