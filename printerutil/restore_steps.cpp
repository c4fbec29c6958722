// The printer utility's steps around the restore data: whether an interrupted
// earlier run is resumed, saving the data before the spooler is changed, and
// the log line of a failure to load the data.
#include <vector>

#include "core/status.h"
#include "printerutil/printer_util.h"
#include "printerutil/printer_util_site.h"
#include "records/driver_set_info.h"
#include "records/printer_object_list.h"
#include "records/printer_restore.h"

namespace {

constexpr INT kIdYes = 6;

std::u16string FieldText(const WCHAR* field) {
    return std::u16string(field, wcsnlen(field, printerlist::kTextChars));
}

}  // namespace

DWORD CPrinterUtil::AskResumeEarlierRun() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    CPrinterRestore* restore = site.GetPrinterRestore();
    if (restore == nullptr || !restore->IsResumable()) return 0;
    if (restore->IsSameRunMode()) {
        if (site.GetRunMode() == 0) {
            if (site.ShowMessage(2603, {}) == kIdYes) {
                site.SetResumeMode(1);
                return 0;
            }
        } else if (site.GetRestoreMode() != 0) {
            site.SetResumeMode(1);
            return 0;
        }
    }
    // The earlier data are discarded and the restore folder made anew.
    site.SetResumeMode(0);
    restore->DeleteRestoreData(1);
    restore->InitRestoreFilePaths();
    return 0;
}

DWORD CPrinterUtil::SaveRestoreData() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    if (site.GetResumeMode() != 0) return 0;
    CPrinterRestore* restore = site.GetPrinterRestore();
    CDriverSetInfo* driverSet = site.GetDriverSetInfo();
    // Restore data are kept only for a driver set that asks for them.
    if (restore == nullptr || driverSet == nullptr || !driverSet->IsRestoreInstall()) return 0;
    DWORD result = restore->SaveInstallInfo();
    CPrinterObjectList* list = site.GetPrinterObjectList();
    if (result != 0 || list == nullptr) return result;
    // The names first: writing a printer must not move the list's walk.
    std::vector<std::u16string> printers;
    for (PrinterListRecord* r = list->FindFirstPrinterObject(3); r != nullptr; r = list->FindNextPrinterObject()) {
        const std::u16string name = FieldText(r->PrinterName);
        if (!name.empty()) printers.push_back(name);
    }
    for (const auto& name : printers) {
        result = restore->WritePrinterDataFile(name.c_str(), site.IsDefaultPrinter(name.c_str()) ? 1 : 0);
        if (result != 0) {
            site.Log(host::FormatW(u"The restore data of the printer %s could not be saved (%08x).", name.c_str(),
                                   result));
            break;
        }
    }
    return result;
}

void CPrinterUtil::LogRestoreDataError(DWORD status) {
    if (!IsFailure(status)) return;
    UINT text = 0;
    switch (ErrorNumber(status)) {
    case ErrFileOpen:
    case ErrFileFormat:
    case ErrDataSize: text = 2608; break;
    case ErrListEmpty: text = 2611; break;
    case ErrValueMismatch1: text = 2609; break;
    case ErrValueMismatch2: text = 2610; break;
    default: return;
    }
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    site.LogError(site.LoadResourceString(text));
}
