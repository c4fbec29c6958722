// The names a new printer or share name must not repeat, and the INF entries
// that the reading of an INF's source disks collected, written out.
#include <string>
#include <vector>

#include "host/base/memory.h"
#include "host/base/text.h"
#include "host/fs/profile.h"
#include "host/spooler/winspool.h"
#include "printerutil/printer_util.h"
#include "printerutil/printer_util_types.h"
#include "printerutil/text_helpers.h"
#include "records/printer_object_list.h"

using printerutil::CopyText;

namespace {

void Append(std::vector<NameInUseRecord>& out, INT kind, LPCWSTR name) {
    NameInUseRecord record = {};
    record.Kind = kind;
    CopyText(record.Name, 520, name != nullptr ? name : u"");
    out.push_back(record);
}

}  // namespace

INT CPrinterUtil::CollectNamesInUse(INT leaveOut, std::vector<NameInUseRecord>& out) {
    out.clear();
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    // The printers of the shared list (kind 1), but the one left out.
    if (CPrinterObjectList* list = site.GetPrinterObjectList()) {
        const INT count = list->GetInstallCount();
        for (INT i = 0; i < count; ++i) {
            PrinterListRecord* record = list->GetInstallRecord(i);
            if (record == nullptr) break;
            if (i == leaveOut) continue;
            Append(out, 1, record->PrinterName);
            if (record->ShareName[0] != 0) Append(out, 1, record->ShareName);
        }
    }
    // What exists on this machine (kind 2): the network shares and the local printers.
    CStringArray shares;
    site.EnumNetworkShares(shares);
    for (INT_PTR i = 0; i < shares.GetSize(); ++i) Append(out, 2, shares.GetAt(i).GetString());

    DWORD needed = 0, returned = 0;
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &returned)) {
        const DWORD error = GetLastError();
        if (error != ERROR_INSUFFICIENT_BUFFER) {
            SetLastError(error);
            return 0;
        }
    }
    if (needed > 0) {
        auto* block = static_cast<LPBYTE>(GlobalAlloc(GPTR, needed));
        if (block != nullptr) {
            if (EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, block, needed, &needed, &returned)) {
                const auto* printers = reinterpret_cast<const PRINTER_INFO_5W*>(block);
                for (DWORD i = 0; i < returned; ++i) Append(out, 2, printers[i].pPrinterName);
            }
            GlobalFree(block);
        }
    }
    return static_cast<INT>(out.size());
}

void CPrinterUtil::WritePendingInfEntries(LPCWSTR path) {
    if (path == nullptr) return;
    // A key is "[Section]Value".
    for (const auto& [key, value] : pendingInfEntries_) {
        const std::u16string text = key.Str();
        const size_t close = text.find(u']');
        if (text.empty() || close == std::u16string::npos) continue;
        const std::u16string section = text.substr(1, close - 1);
        const std::u16string name = text.substr(close + 1);
        WritePrivateProfileStringW(section.c_str(), name.c_str(), value.GetString(), path);
    }
    pendingInfEntries_.clear();
}
