// Whether an interrupted earlier run is resumed, or its restore data go.
#include <string>
#include <vector>

#include "core/common_util.h"
#include "core/property_store.h"
#include "core/status.h"
#include "host/base/format.h"
#include "printerutil/printer_util.h"
#include "printerutil/printer_util_site.h"
#include "printerutil/text_helpers.h"
#include "records/driver_set_info.h"
#include "records/printer_object_list.h"
#include "records/printer_restore.h"

namespace {

constexpr INT kIdYes = 6;
constexpr INT kNoAnswer = 0;  // a question nobody answered

}  // namespace

// Restore data that are not resumed are deleted, and the trace log says why;
// a resume is said too. Whichever way the data go, what they say the earlier
// run stopped is started again as this run ends (unless they were written
// before the computer's last start).
DWORD CPrinterUtil::AskResumeEarlierRun() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    CPrinterRestore* restore = site.GetPrinterRestore();
    if (restore == nullptr || !restore->HasInstallInfo()) return 0;
    const auto resume = [&] {
        site.Log(host::FormatW(u"The run resumes the installation of an earlier run, which did not finish (%s, "
                               u"[InstallInfo] Status=%s).",
                               restore->ListPath(), restore->InstallStatusText()));
        site.SetResumeMode(1);
        return 0;
    };
    // A run cut off in its finish had done its job: its finish is completed
    // here (its data go, and what it stopped is started again as this run
    // ends), and this run runs its own settings.
    if (restore->IsFinishedRun()) {
        site.SetResumeMode(0);
        restore->RestoreCompanionState();
        restore->DeleteRestoreData(0);
        const std::u16string run = host::FormatW(u"an earlier run, which finished its installation and was cut off "
                                                 u"before its end (%s, [InstallInfo] Status=1000)",
                                                 restore->ListPath());
        if (restore->FilesLeft().empty())
            site.Log(host::FormatW(restore->OfAnEarlierStart()
                                       ? u"The restore data of %s were deleted; they were written before the "
                                         u"computer's last start, which gave back what it stopped."
                                       : u"The restore data of %s were deleted; what it stopped is started again as "
                                         u"this run ends.",
                                   run));
        else
            site.Log(host::FormatW(u"The restore data of %s could not be deleted: %s", run,
                                   FilesLeftText(restore->FilesLeft())));
        restore->InitRestoreFilePaths();
        return 0;
    }
    std::u16string why;
    if (!restore->IsResumable()) {
        why = host::FormatW(u"their Status \"%s\" is no state of an installation to resume",
                            restore->InstallStatusText().c_str());
    } else if (!restore->IsSameRunMode()) {
        why = site.GetRunMode() == 0 ? u"they were kept by a silent run" : u"they were kept by an interactive run";
    } else if (site.GetRunMode() == 0) {
        const INT answer = site.ShowMessage(2603, {});
        if (answer == kIdYes) return resume();
        if (answer == kNoAnswer) {
            // Nobody answered (the display went away): resuming would change
            // the machine, discarding would delete what the earlier run kept.
            // The run ends here and leaves both to a later start.
            site.Log(host::FormatW(u"Nobody answered whether to resume the earlier run: this run ends, and the "
                                   u"restore data of the earlier run are kept for a later start (%s, "
                                   u"[InstallInfo] Status=%s).",
                                   restore->ListPath(), restore->InstallStatusText()));
            return Fail(ErrCancelled);
        }
        why = u"the user chose not to resume the earlier run";
    } else if (site.GetRestoreMode() != 0) {
        return resume();
    } else {
        // A settings file nothing is read from asks nothing: the earlier run's
        // data stay for a run whose settings can be read.
        const std::u16string settings = printerutil::Property(u"SILENTPATH");
        if (const std::u16string unread = WhyNothingIsRead(settings); !unread.empty()) {
            site.Log(host::FormatW(u"*** ERROR : The restore data of an earlier run are kept, and the run stops: "
                                   u"nothing is read from the silent settings file %s: %s.",
                                   settings, unread));
            return Fail(ErrSilentSettings);
        }
        why = u"the silent settings do not ask to resume it ([Restore Info] RestoreMode=Yes)";
    }
    // What the earlier run stopped and did not give back comes back at this
    // run's end, as after a resume.
    restore->RestoreCompanionState();
    // The restore folder is made anew.
    site.SetResumeMode(0);
    restore->DeleteRestoreData(1);
    if (restore->FilesLeft().empty())
        site.Log(host::FormatW(u"The restore data of an earlier run were discarded: %s.", why.c_str()));
    else
        site.Log(host::FormatW(u"The restore data of an earlier run could not be discarded: %s (they were not to "
                               u"be resumed: %s.)",
                               FilesLeftText(restore->FilesLeft()), why));
    restore->InitRestoreFilePaths();
    return 0;
}
