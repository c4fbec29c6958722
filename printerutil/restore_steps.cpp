// Whether an interrupted earlier run is resumed, or its restore data go.
#include <vector>

#include "core/status.h"
#include "printerutil/printer_util.h"
#include "printerutil/printer_util_site.h"
#include "records/driver_set_info.h"
#include "records/printer_object_list.h"
#include "records/printer_restore.h"

namespace {

constexpr INT kIdYes = 6;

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
