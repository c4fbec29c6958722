// The start of the removal of the printers and drivers that the installation
// replaces: in a fresh run the restore data are saved before the spooler is
// changed (the printers to replace that cannot be saved are asked about), in a
// resumed run the saved properties and driver progress are loaded.
#include <map>
#include <string>

#include "core/status.h"
#include "engine/custom_actions.h"
#include "engine/engine_context.h"

using namespace engine;

DWORD CCustomActionsEx::RemoveReplacedPrinters() {
    SetProp(u"RETCODE", u"1");
    CEngineContext* context = GetEngineContext();
    CPropertyStore* store = context ? context->GetPropertyStore() : nullptr;
    CPrinterRestoreEx* restore = PrinterRestore();
    CPrinterUtilEx* util = GetPrinterUtil();
    if (store == nullptr || restore == nullptr || util == nullptr) return Fail(ErrNotAvailable);

    DWORD result = 0;
    CPrinterRestore::DriverMap deletedDrivers;  // driver name to the next environment bit to remove
    if (IsResumeMode()) {
        result = store->LoadFromFile();
        restore->GetDeletedDriverMap(deletedDrivers);
    } else {
        restore->ResetPrinterDataFile();
        const DWORD stop = util->MatchPrinterObject();
        result = util->SaveRestoreData();
        // A property table that cannot be saved is logged by the store; the run
        // ends as a failure for it only when a restart would need it.
        if (result == 0) {
            const DWORD error = g_LastInstallError;
            store->SaveToFile();
            g_LastInstallError = error;
        }
        if (stop != 0) result = Fail(ErrInstallDrivers);
    }
    if (IsFailure(result)) {
        // The failure path: an interactive run says that the step failed.
        if (!IsSilent()) {
            ShowMessage(41);
            result = Fail(ErrInstallStep);
        }
        return result;
    }
    return result;
}
