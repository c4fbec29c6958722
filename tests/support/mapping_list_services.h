// The shared printer list's services for a test: the mapping it names
// (MEMFILENAME) and the driver version 3.
#pragma once

#include <string>

#include "records/printer_object_list.h"

namespace testsupport {

class MappingListServices : public PrinterListServices {
public:
    explicit MappingListServices(const char16_t* mapping) : mapping_(mapping) {}
    std::u16string GetProperty(const char16_t* name) override {
        return std::u16string(name) == u"MEMFILENAME" ? mapping_ : u"";
    }
    void SetProperty(const char16_t*, const std::u16string&) override {}
    INT GetDriverVersionNumber() override { return 3; }
    void ReportError(DWORD, const std::u16string&) override {}

private:
    std::u16string mapping_;
};

}  // namespace testsupport
