// USB and IEEE 1394 Plug and Play installation: the driver's INF files are
// put where Plug and Play finds them, the cable dialog counts down while the
// installer polls for a new printer and a successful driver update of the
// connected device, and the OEM INF copies are tidied afterwards. Also the
// wait for a new printer's pre-configuration.
//
// A silent run cannot be asked again: when no device came within one
// countdown it ends as if the user had cancelled a silent run (result 0, the
// time-out message in the trace log) instead of waiting for ever.
#include <string>
#include <vector>

#include "core/status.h"
#include "host/base/clock.h"
#include "host/fs/files.h"
#include "host/fs/profile.h"
#include "host/kernel/objects.h"
#include "host/registry/registry.h"
#include "printerutil/printer_util.h"
#include "printerutil/printer_util_site.h"
#include "printerutil/text_helpers.h"
#include "records/driver_set_info.h"
#include "records/model_table.h"
#include "records/printer_restore.h"
#include "spooler/installer_ops_proxy.h"

using namespace printerutil;

namespace {

// Installs a USB or IEEE 1394 printer through Plug and Play. PnpInstall::Run calls Prepare, then
// Wait, then Finish on one object whose fields carry state between the steps: the printer counts,
// the hardware-id/INF sets read from InsDrv.ini, the OEM INF copy list, the update result and the
// modeless dialog. Prepare takes a snapshot of the installed printers, reads the entry sets,
// copies the INF files and opens the cable dialog. Wait polls about once a second until a printer
// is added, retrying the driver update on each pass. Finish deletes the OEM copies in the INF
// folder, stores the added driver's name and copies the OEM INF again.
enum class Bus { Usb, Ieee1394 };

constexpr INT kUsbCableDialog = 4;
constexpr INT kIeee1394CableDialog = 5;
constexpr UINT kStringWaiting = 119;
constexpr UINT kMsgUsbTimeOut = 125;
constexpr UINT kMsgIeee1394TimeOut = 179;
constexpr UINT kMsgInstallStepFailed = 41;
constexpr INT kAnswerCancel = 2;
// Length, in characters, of the IEEE 1394 INF name buffer and of the added driver name buffer.
constexpr DWORD kOutTextChars = 520;
constexpr DWORD kWatchChars = 16;
// 600 passes of 100 ms each, so WaitPreConfigStatus gives up after about one minute.
constexpr INT kPreConfigPasses = 600;
constexpr DWORD kPreConfigPollMs = 100;
constexpr UINT kPnpModelTable = 3;
constexpr DWORD kPnpSectionChars = 32767;

// Exact, case-sensitive comparison with the PDL_TYPE property, so "pcl" does not count as PCL.
bool PdlIs(LPCWSTR type) { return Property(u"PDL_TYPE") == type; }

// Whether a path names a file of the Windows INF folder (or of its "other"
// folder), where the OEM INF copies are placed. The clean-up after the wait
// deletes nothing else: a bare or relative name would be taken against the
// current folder, which may lie anywhere.
bool InInfFolder(const std::u16string& path) {
    // The check refuses three cases: an empty Windows folder, a path that ends in a backslash (no
    // name), and any folder other than inf or inf\other, subfolders included; the folder
    // comparison ignores case.
    const std::u16string windows = WindowsFolder();
    const std::u16string folder = FolderOf(path);
    return !windows.empty() && !NameOf(path).empty() &&
           (lstrcmpiW(folder.c_str(), (windows + u"\\inf").c_str()) == 0 ||
            lstrcmpiW(folder.c_str(), (windows + u"\\inf\\other").c_str()) == 0);
}

// One [USBPrinters] / [1394Printers] reading: hardware id i belongs to INF i.
struct EntrySet {
    CStringArray hardwareIds;
    CStringArray infs;
    // The value ReadPnpPrinterEntry returned for this set. Update clips it to the shorter of the
    // two arrays before it is used.
    INT count = 0;
};

class PnpInstall {
public:
    // proxy_ may be null, and every use of it is guarded, so without a proxy the run only counts
    // printers and times out.
    PnpInstall(CPrinterUtil& util, Bus bus)
        : util_(util), site_(CurrentPrinterUtilSite()), proxy_(site_.GetInstallerOpsProxy()), bus_(bus) {}

    // An exception in Prepare skips Wait but still runs Finish, so INF copies made before the
    // throw are tidied. Any exception becomes ErrOutOfMemory. The dialog is ended last, whichever
    // path was taken.
    DWORD Run() {
        DWORD status = 0;
        bool prepared = false;
        try {
            Prepare();
            prepared = true;
        } catch (...) {
            status = Fail(ErrOutOfMemory);
        }
        try {
            if (prepared) {
                const DWORD waited = Wait();
                // A zero from Wait (a printer came, or a silent time-out) keeps the status from
                // Prepare.
                if (waited != 0) status = waited;
            }
            Finish();
        } catch (...) {
            status = Fail(ErrOutOfMemory);
        }
        if (dialog_ != nullptr) site_.EndModelessDialog(DialogType(), dialog_);
        return status;
    }

private:
    bool Usb() const { return bus_ == Bus::Usb; }
    INT DialogType() const { return Usb() ? kUsbCableDialog : kIeee1394CableDialog; }
    bool PclOrPs() const { return PdlIs(u"PCL") || PdlIs(u"PS"); }
    // The INF copies are moved aside and cleaned up when Plug and Play could
    // otherwise take another driver of the maker (IEEE 1394: only before Vista).
    bool TidiesInfs() const { return (Usb() && PclOrPs()) || !site_.GetOsFacts().vistaOrLater; }

    void Prepare() {
        if (!Usb()) {
            // The buffer is pre-sized with zeros so CopyIeee1394Infs can write the INF name into
            // it. The same name is passed to DeleteInfAndPnf when the user cancels.
            ieee1394Inf_.assign(kOutTextChars, u'\0');
            if (proxy_ != nullptr) proxy_->CopyIeee1394Infs(ieee1394Inf_.data());
        }
        // The countdown is in seconds, because Wait compares it with differences of time(): 120
        // for USB PCL or PS, 60 otherwise.
        countdown_ = Usb() && PclOrPs() ? 120 : 60;
        CDriverSetInfo* driverSet = site_.GetDriverSetInfo();
        mask_ = driverSet ? driverSet->GetDriverFolderMask() : 0;
        // The baseline PrinterAdded compares against. currentCount_ starts equal to it, so nothing
        // counts as added before the first poll.
        initialCount_ = util_.CountInstalledPrinters();
        currentCount_ = initialCount_;
        // For IEEE 1394, or without a proxy, deviceCount_ stays -1, which switches MoreDevices
        // off.
        if (Usb() && proxy_ != nullptr) deviceCount_ = proxy_->GetUsbDeviceCount();
        if (initialCount_ < 1) util_.NetStartService(u"SPOOLER");
        // The snapshot of each printer with its driver lets Finish's GetAddedDriverName find the
        // new one. filled_ keeps the enumeration result, and Finish looks the driver up only when
        // it is 1.
        if (CPrinterRestore* restore = site_.GetPrinterRestore()) {
            CPrinterRestore::PrinterDriverMap before;
            filled_ = restore->EnumInstalledPrinters(before);
            for (const auto& [printer, driver] : before) printersBefore_[CString(printer)] = CString(driver);
        }

        const std::u16string insDrv = WithBackslash(Property(u"TEMPPATH")) + u"InsDrv.ini";
        // PnPWatch defaults to ON for USB and, on IEEE 1394, from NT version 501 on. Otherwise the
        // default is empty and reads as off, since only "ON" (any case) gives 1.
        const bool watchDefaultOn = Usb() || site_.GetOsFacts().versionNt >= 501;
        WCHAR watch[kWatchChars] = {};
        GetPrivateProfileStringW(u"Installer Info", u"PnPWatch", watchDefaultOn ? u"ON" : u"", watch, kWatchChars,
                                 insDrv.c_str());
        watch_ = lstrcmpiW(watch, u"ON") == 0 ? 1 : 0;

        LPCWSTR section = Usb() ? u"USBPrinters" : u"1394Printers";
        // With no driver folder mask, one set is read with index -1 (the environment folder
        // itself). Otherwise each set bit among folder indices 2 and 3 (PCL with USBPCL "2") or 0
        // and 1 is read. Example: mask 0b0101 with PCL6 reads only index 2.
        if (mask_ == 0) {
            ReadEntrySet(insDrv, section, -1);
        } else {
            const bool pcl6Folders = PdlIs(u"PCL") && lstrcmpiW(Property(u"USBPCL").c_str(), u"2") == 0;
            for (INT index : pcl6Folders ? std::vector<INT>{2, 3} : std::vector<INT>{0, 1})
                if (mask_ & (1u << index)) ReadEntrySet(insDrv, section, index);
        }

        // For USB this follows TidiesInfs; for IEEE 1394, only before Vista. The call with 1 in
        // Finish runs whenever a proxy exists.
        if (Usb() ? TidiesInfs() : !site_.GetOsFacts().vistaOrLater) {
            if (proxy_ != nullptr) proxy_->CopyPclInfsToWindowsInf(0);
        }
        // The copies listed here are what Finish deletes, together with their .PNF files.
        util_.CopyOemInf(nullptr, &oemCopies_);
        dialog_ = site_.BeginModelessDialog(DialogType());
        if (dialog_ != nullptr) {
            // The range equals the countdown, one step per second.
            site_.SetProgressRange(kProgressWindow, countdown_);
            const std::u16string waiting = site_.LoadResourceString(kStringWaiting);
            site_.SetStatusText(kProgressWindow, waiting.c_str());
        }
    }

    void ReadEntrySet(const std::u16string& insDrv, LPCWSTR section, INT index) {
        // At most two sets are kept. A set is appended even when the read found nothing (count 0).
        if (sets_.size() >= 2) return;
        EntrySet set;
        set.count = util_.ReadPnpPrinterEntry(insDrv.c_str(), section, set.hardwareIds, set.infs, index);
        sets_.push_back(std::move(set));
    }

    // The driver update for each entry set in turn while none has succeeded.
    void Update() {
        // After the first nonzero result no further update is tried, and that result stays in
        // update_.
        if (update_ != 0 || proxy_ == nullptr) return;
        for (EntrySet& set : sets_) {
            std::vector<LPCWSTR> ids, infs;
            for (INT_PTR i = 0; i < set.hardwareIds.GetSize(); ++i) ids.push_back(set.hardwareIds[i].GetString());
            for (INT_PTR i = 0; i < set.infs.GetSize(); ++i) infs.push_back(set.infs[i].GetString());
            // The count is clipped so UpdatePnpDriver never reads past either array. Example:
            // count 3 with 2 ids gives 2. Empty arrays are passed as null.
            const INT count = std::min<INT>(set.count, static_cast<INT>(std::min(ids.size(), infs.size())));
            update_ = proxy_->UpdatePnpDriver(ids.empty() ? nullptr : ids.data(), infs.empty() ? nullptr : infs.data(),
                                              count, watch_);
            if (update_ != 0) return;
        }
    }

    // Both conditions are needed: more printers than at the start, and a nonzero driver update.
    bool PrinterAdded() const { return currentCount_ > initialCount_ && update_ != 0; }
    // The proxy is asked again on each call, and the result is compared with the count taken in
    // Prepare.
    bool MoreDevices() { return deviceCount_ != -1 && proxy_ != nullptr && proxy_->GetUsbDeviceCount() > deviceCount_; }

    // The countdown cycles until a printer came, or the user gave up.
    DWORD Wait() {
        // Each outer pass is one full countdown; only Cancel, a silent run or a new printer or
        // device leaves it.
        for (;;) {
            const std::time_t start = crt::time(nullptr);
            std::time_t previous = start;
            while (crt::time(nullptr) - start < countdown_) {
                const std::time_t now = crt::time(nullptr);
                // With a dialog, the position is the seconds since the countdown began. Without
                // one, it is the seconds since the previous pass.
                if (dialog_ != nullptr) {
                    site_.SetProgressPos(DialogType(), static_cast<INT>(now - start));
                } else {
                    site_.SetProgressPos(kProgressWindow, static_cast<INT>(now - previous));
                    previous = now;
                }
                currentCount_ = util_.CountInstalledPrinters();
                Update();
                if (PrinterAdded()) return 0;
                // When more USB devices are present, each pass waits two seconds instead of one.
                if (MoreDevices()) util_.WaitWithMessagePump(1000);
                util_.WaitWithMessagePump(1000);
            }
            // After the countdown the bar is reset and one last update is tried. A new printer, or
            // a new USB device alone, ends the wait with success.
            site_.SetProgressPos(dialog_ != nullptr ? DialogType() : kProgressWindow, 0);
            Update();
            if (PrinterAdded() || MoreDevices()) return 0;

            // The dialog is hidden while the time-out message is shown, and shown again below when
            // the user chooses to wait once more.
            if (dialog_ != nullptr) site_.ShowModelessDialog(DialogType(), dialog_, FALSE);
            const INT answer = site_.ShowMessage(Usb() ? kMsgUsbTimeOut : kMsgIeee1394TimeOut, {});
            if (site_.GetRunMode() != 0) return 0;  // a silent run waits one countdown
            // On Cancel the IEEE 1394 INF copy is removed and the UI is marked cancelled. Run
            // still calls Finish afterwards. Any other answer restarts the countdown.
            if (answer == kAnswerCancel) {
                if (!Usb() && proxy_ != nullptr) proxy_->DeleteInfAndPnf(ieee1394Inf_.data());
                site_.ShowMessage(kMsgInstallStepFailed, {});
                site_.SetUiCancelled(1);
                return Fail(ErrInstallStep);
            }
            if (dialog_ != nullptr) site_.ShowModelessDialog(DialogType(), dialog_, TRUE);
        }
    }

    void Finish() {
        // Example: C:\Windows\inf\oem12.inf deletes oem12.inf and then oem12.PNF. A dot that lies
        // only in a folder name is ignored, so ".PNF" is appended to the whole path.
        if (Usb() && TidiesInfs()) {
            for (INT_PTR i = 0; i < oemCopies_.GetSize(); ++i) {
                const std::u16string copy = oemCopies_[i].Str();
                if (!InInfFolder(copy)) continue;
                DeleteFileW(copy.c_str());
                const size_t slash = copy.find_last_of(u'\\');
                const size_t dot = copy.rfind(u'.');
                const std::u16string stem =
                    dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash) ? copy.substr(0, dot)
                                                                                                  : copy;
                DeleteFileW((stem + u".PNF").c_str());
            }
        }
        if (proxy_ != nullptr) proxy_->CopyPclInfsToWindowsInf(1);

        CStringArray drivers;
        bool listMade = false;
        // The driver name is looked up only when the snapshot succeeded, a printer was added and
        // the update returned exactly 1, not just any nonzero value.
        if (filled_ == 1 && currentCount_ > initialCount_ && update_ == 1) {
            WCHAR name[kOutTextChars] = {};
            if (util_.GetAddedDriverName(printersBefore_, name) == 1) {
                // Forces termination at the last character, so SetProperty reads a bounded string
                // even if GetAddedDriverName filled the whole buffer.
                name[kOutTextChars - 1] = 0;
                site_.SetProperty(Usb() ? u"USB_ADDED_DRIVERNAME" : u"IEEE1394_ADDED_DRIVERNAME", name);
                if (mask_ != 0) {
                    drivers.Add(CString(name));
                    listMade = true;
                }
            }
        }
        // This second copy runs for any added printer with a nonzero update. It passes the driver
        // list only when one was built above.
        if (currentCount_ > initialCount_ && update_ != 0) util_.CopyOemInf(listMade ? &drivers : nullptr, nullptr);
    }

    CPrinterUtil& util_;
    CPrinterUtilSite& site_;
    CInstallerOpsProxy* proxy_;
    const Bus bus_;
    std::u16string ieee1394Inf_;
    INT countdown_ = 60;
    DWORD mask_ = 0;
    INT initialCount_ = 0;
    INT currentCount_ = 0;
    // -1 means no USB device count was taken.
    INT deviceCount_ = -1;
    INT filled_ = 0;
    std::map<CString, CString> printersBefore_;
    // 1 when PnPWatch reads "ON", else 0; passed unchanged to every UpdatePnpDriver call.
    INT watch_ = 1;
    std::vector<EntrySet> sets_;
    CStringArray oemCopies_;
    void* dialog_ = nullptr;
    // The first nonzero result of UpdatePnpDriver, or 0 while none succeeded.
    DWORD update_ = 0;
};

}  // namespace

DWORD CPrinterUtil::InstallUsbPnpPrinter() { return PnpInstall(*this, Bus::Usb).Run(); }
DWORD CPrinterUtil::InstallIeee1394PnpPrinter() { return PnpInstall(*this, Bus::Ieee1394).Run(); }

// Registry key names cannot hold a backslash, so each one becomes a comma: "\\srv\p" gives
// ",,srv,p". The loop sleeps before each check and returns as soon as PreConfigStatus reads
// successfully, whatever its value. After 600 failed passes it returns with no status.
void CPrinterUtil::WaitPreConfigStatus(LPCWSTR printerName) {
    std::u16string name = printerName ? printerName : u"";
    for (char16_t& c : name)
        if (c == u'\\') c = u',';
    const std::u16string key = u"System\\CurrentControlSet\\Control\\Print\\Printers\\" + name + u"\\PrinterDriverData";
    for (INT pass = 0; pass < kPreConfigPasses; ++pass) {
        Sleep(kPreConfigPollMs);
        HKEY data = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &data) != ERROR_SUCCESS) continue;
        DWORD value = 0;
        DWORD type = 0;
        DWORD size = sizeof value;
        // Only four bytes are offered, so a larger value fails with ERROR_MORE_DATA and the
        // polling goes on.
        const LSTATUS read =
            RegQueryValueExW(data, u"PreConfigStatus", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
        RegCloseKey(data);
        if (read == ERROR_SUCCESS) return;
    }
}

// The hardware ids and INF files of the models a [USBPrinters] or
// [1394Printers] section lists, through model table 3 over the driver folder.
INT CPrinterUtil::ReadPnpPrinterEntry(LPCWSTR insDrvPath, LPCWSTR section, CStringArray& hardwareIds,
                                      CStringArray& infs, INT driverFolderIndex) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    CModelTableEx* table = site.GetModelTable(kPnpModelTable);
    CDriverSetInfo* driverSet = site.GetDriverSetInfo();
    const DWORD mask = driverSet != nullptr ? driverSet->GetDriverFolderMask() : 0;
    const bool pcl = PdlIs(u"PCL");
    const bool pcl6Only = pcl && Property(u"USBPCL") == u"2";
    // A missing table returns 0 before the two arrays are cleared.
    if (table == nullptr) return 0;
    hardwareIds.RemoveAll();
    infs.RemoveAll();

    std::vector<WCHAR> lines(kPnpSectionChars, 0);
    // The profile API fills the buffer with zero-terminated lines followed by an extra zero. A
    // result of 0, or a null argument, releases the table and returns 0.
    if (insDrvPath == nullptr || section == nullptr ||
        GetPrivateProfileSectionW(section, lines.data(), kPnpSectionChars, insDrvPath) == 0) {
        site.ReleaseModelTable(kPnpModelTable);
        return 0;
    }
    WCHAR environmentFolder[MAX_PATH] = {};
    // Without a proxy the folder stays empty.
    if (CInstallerOpsProxy* proxy = site.GetInstallerOpsProxy()) proxy->GetEnvironmentDriverFolder(environmentFolder);
    std::u16string folder = environmentFolder;
    // With a mask and an index, the named driver subfolder is loaded; index -1 uses the
    // environment folder itself.
    if (mask != 0 && driverFolderIndex != -1 && driverSet != nullptr) {
        folder = WithBackslash(folder) + driverSet->GetDriverFolderName(static_cast<UINT>(driverFolderIndex));
    }
    table->LoadFolder(folder.c_str(), nullptr, 0);

    // Each step skips the line and its terminator; the empty line after the last one ends the
    // walk.
    for (const WCHAR* line = lines.data(); *line != 0; line += std::char_traits<WCHAR>::length(line) + 1) {
        const std::u16string_view model(line);
        // Lines beginning with ';' are comments. model[0] exists because the loop stops at an
        // empty line.
        if (model[0] == u';') continue;
        // For PCL, a model containing "PCL6" is kept only when USBPCL is exactly "2", and any
        // other model only when it is not. With "2", "X PCL6" is read and "X PCL5" skipped.
        if (pcl && (model.find(u"PCL6") != std::u16string_view::npos) != pcl6Only) continue;
        // A model listed again in the same INF gives its further hardware ids;
        // the walk is bounded by the models the table holds.
        INT_PTR rounds = 0;
        int more = 0;
        int entry = -1;
        do {
            WCHAR infPath[MAX_PATH] = {};
            entry = table->FindModelWithCount(line, infPath, &more);
            if (entry < 0) break;
            WCHAR id[MAX_PATH] = {};
            table->GetSelectedHardwareId(id);
            // Only the name part of the hardware id is kept. The INF keeps its full path only when
            // a driver folder mask is set.
            hardwareIds.Add(CString(NameOf(id)));
            infs.Add(CString(mask != 0 ? std::u16string(infPath) : NameOf(infPath)));
        } while (more != 0 && entry > 0 && ++rounds < table->GetCurrentLists().names.GetSize());
    }
    site.ReleaseModelTable(kPnpModelTable);
    // Both arrays grow together, so this is also the number of INF entries.
    return static_cast<INT>(hardwareIds.GetSize());
}
