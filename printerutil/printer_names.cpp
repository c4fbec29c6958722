// Printer names and share names: the checks of a name typed in the wizard or
// given by the silent settings, the proposal of a printer name no other printer
// has, and the share name proposed when sharing is switched on.
#include <functional>
#include <string>
#include <vector>

#include "core/common_util.h"
#include "core/status.h"
#include "host/base/format.h"
#include "host/base/text.h"
#include "host/fs/files.h"
#include "host/fs/profile.h"
#include "printerutil/name_checks.h"
#include "printerutil/printer_util.h"
#include "printerutil/printer_util_types.h"
#include "printerutil/text_helpers.h"
#include "records/printer_object_list.h"

using printerutil::CopyText;
using printerutil::HasAnyOf;
using printerutil::HasControlChar;
using printerutil::HasEdgeBlank;
using printerutil::kShareNameRefused;
using printerutil::Property;
using printerutil::Refused;
using printerutil::RefuseConflict;
using printerutil::TextOrResource;
using printerutil::WithBackslash;

namespace {

// Checks and proposes printer names and share names. ValidatePrinterName and ValidateShareSettings
// stop at the first failed check, such as empty, too long, forbidden or control characters, an
// edge blank, or a name in use, and return a refusal status with a message or log line. Names in
// use come from CollectNamesInUse and are matched by FindRecordByName, which returns 0 when it
// finds a name. MakeUniquePrinterName and MakeUniquePrinterNameB share FirstFreeName, each
// supplying its own test of a free name. ReadShareNameEditList reads strings from InsDrv.ini, and
// ApplySharing gives a record without a share name one made unique.
constexpr const char16_t* kPrinterNameRefused = u"!,\\";
// Length, in characters, of every output buffer filled here.
constexpr size_t kNameChars = 520;

// The highest number a proposed printer name takes ("(99)").
constexpr INT kLastNumber = 99;

// True when the PortList property begins with two backslashes.
bool IsConnection() { return Property(u"PortList").rfind(u"\\\\", 0) == 0; }

// Returns null when there is no list or the index is out of range. Example: printer number 1 is
// index 0.
PrinterListRecord* InstallRecord(INT index) {
    CPrinterObjectList* list = CurrentPrinterUtilSite().GetPrinterObjectList();
    return list != nullptr && index >= 0 && index < list->GetInstallCount() ? list->GetInstallRecord(index) : nullptr;
}

// True when a record of the shared list other than `except` has that printer name.
bool ListHasPrinterName(const std::u16string& name, INT except) {
    // A null record ends the walk early. An `except` of -1 matches no index, so then every record
    // counts.
    CPrinterObjectList* list = CurrentPrinterUtilSite().GetPrinterObjectList();
    if (list == nullptr) return false;
    const INT count = list->GetInstallCount();
    for (INT i = 0; i < count; ++i) {
        PrinterListRecord* record = list->GetInstallRecord(i);
        if (record == nullptr) break;
        if (i != except && host::EqualNoCase(record->PrinterName, name)) return true;
    }
    return false;
}

// The search of both printer-name makers: the base, then the short name with
// "(2)" ... "(99)" until `isFree` accepts one; none accepted gives the base
// (already cut to the limit, so the answer always fits a printer name).
std::u16string FirstFreeName(const std::u16string& name, const std::function<bool(const std::u16string&)>& isFree) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    const size_t limit = static_cast<size_t>(site.GetMaxPrinterNameLength());
    const std::u16string base = name.substr(0, limit);
    // Four characters are kept free for the suffix. Example: a limit of 31 keeps 27 characters,
    // and "(99)" brings the name back to 31. A limit under 4 leaves an empty short name.
    const std::u16string shortName = name.substr(0, limit >= 4 ? limit - 4 : 0);
    std::u16string candidate = base;
    // The counter is raised before it is used, so the first numbered try is "(2)". Once "(99)" is
    // refused the counter reaches 100, and the base is logged and returned.
    for (INT counter = 1; !isFree(candidate);) {
        if (++counter > kLastNumber) {
            site.Log(host::FormatW(u"Every printer name from %s to %s(%d) is in use; the name stays %s.", base.c_str(),
                                   shortName.c_str(), kLastNumber, base.c_str()));
            return base;
        }
        candidate = host::FormatW(u"%s(%d)", shortName.c_str(), counter);
    }
    return candidate;
}

}  // namespace

// ---- checks ------------------------------------------------------------------------------

DWORD CPrinterUtilEx::ValidatePrinterName(INT printerNumber) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    // Printer numbers start at 1; list indices start at 0.
    const INT index = printerNumber - 1;
    const std::u16string name = Property(u"PrinterName");
    const INT limit = site.GetMaxPrinterNameLength();
    auto refuse = [&](UINT message, DWORD error) {
        site.ShowMessage(message, {});
        return Refused(error);
    };
    if (name.empty()) return refuse(31, ErrPrinterNameRejected);
    // The length is counted in UTF-16 units. The too-long message is given the limit as its
    // number.
    if (name.size() > static_cast<size_t>(limit)) {
        site.ShowMessageNumber(32, limit);
        return Refused(ErrPrinterNameTooLong);
    }
    // The refused characters are '!', ',' and '\', along with any control character.
    if (HasAnyOf(name, kPrinterNameRefused) || HasControlChar(name)) return refuse(26, ErrInvalidPrinterName);
    if (HasEdgeBlank(name)) return refuse(29, ErrInvalidPrinterName);

    std::vector<NameInUseRecord> names;
    CollectNamesInUse(index, names);
    INT kind = 0;
    // FindRecordByName returns 0 on a match. A Kind of 1 selects the second conflict message and
    // status.
    if (FindRecordByName(name.c_str(), names, &kind) == 0) {
        return kind == 1 ? RefuseConflict(28, ErrPrinterExists2, name) : RefuseConflict(27, ErrPrinterExists, name);
    }

    // In the wizard the printer's share name as well.
    if (printerutil::SilentRun() || Property(u"SHARING").rfind(u"1", 0) != 0) return 0;
    // A missing record counts as an empty share name and is refused.
    PrinterListRecord* record = InstallRecord(index);
    const std::u16string share = record != nullptr ? record->ShareName : u"";
    if (share.empty()) return refuse(111, ErrShareName);
    if (HasAnyOf(share, kShareNameRefused) || HasControlChar(share)) return refuse(114, ErrPrinterNameMedia);
    if (HasEdgeBlank(share)) return refuse(115, ErrPrinterNameMedia);
    // A printer whose port is a path to another computer cannot be shared.
    if (IsConnection()) return refuse(112, ErrPrinterNameMedia);
    // CheckPrinterNameInUse shows its own message, so only the status is returned here.
    if (!CheckPrinterNameInUse(index, share.c_str())) return Refused(ErrPrinterSetting);
    return 0;
}

DWORD CPrinterUtilEx::ValidateShareSettings(LPCWSTR shareName, LPCWSTR additionalMask, INT printerNumber) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    const std::u16string share = shareName != nullptr ? shareName : u"";
    const std::u16string mask = additionalMask != nullptr ? additionalMask : u"";
    // Each error line ends with the printer name, formatted into this resource text.
    const std::u16string context =
        host::FormatW(site.LoadResourceString(printerutil::kMsgNameContext).c_str(), Property(u"PrinterName").c_str());
    // Every refusal here is an error line and a stored error number.
    auto refuse = [&](UINT message, DWORD error) {
        site.LogError(site.LoadResourceString(message) + u" " + context);
        return Fail(error);
    };
    // A hexadecimal mask; the parse's own error number is not the check's.
    auto parseMask = [&](std::u16string text, DWORD& value) {
        // The saved error number is restored, so a failed parse leaves no error behind. The text
        // is cut so ParseNumber gets at most kParseNumberTextSize - 1 characters plus the
        // terminator.
        const DWORD before = g_LastInstallError;
        text.resize(kParseNumberTextSize - 1 < text.size() ? kParseNumberTextSize - 1 : text.size());
        const DWORD status = site.GetCommonUtil().ParseNumber(1, &value, text.data());
        g_LastInstallError = before;
        return status == 0;
    };

    // The media checks run only when an additional mask is given, and they require a share name.
    if (!mask.empty()) {
        if (share.empty()) return refuse(111, ErrShareName);
        const std::u16string insDrv = WithBackslash(Property(u"TEMPPATH")) + u"InsDrv.ini";
        // Setting only the archive attribute clears read-only and hidden on InsDrv.ini.
        SetFileAttributesW(insDrv.c_str(), FILE_ATTRIBUTE_ARCHIVE);
        DWORD mediaType = 0;
        // A MEDIATYPE that does not parse leaves 0, so no bit is counted and message 148 follows.
        parseMask(Property(u"MEDIATYPE"), mediaType);
        INT others = 0;
        // The six bit values 1, 2, 4, 8, 16 and 32 are tried. Example: a media type of 0x5
        // examines bits 1 and 4.
        for (DWORD bit = 1; bit <= 32; bit <<= 1) {
            if ((mediaType & bit) != 0 && GetEnvironmentIndexForBit(bit, nullptr) == 0) ++others;
        }
        if (others == 0) {
            site.ShowMessage(148, {insDrv});
            return Fail(ErrMediaType);
        }
        DWORD wanted = 0;
        // The mask must parse, stay within the MEDIATYPE bits and leave out the running
        // environment's bit. Example: media type 0x6 with running bit 0x2 passes 0x4 but refuses
        // 0x2 and 0x8.
        if (!parseMask(mask, wanted) || (wanted & ~mediaType) != 0 || (wanted & site.GetRunningEnvironmentBit()) != 0) {
            return refuse(147, ErrPdlMismatch);
        }
    }
    INT validated = 0;
    const INT limit = site.GetMaxShareNameLength(&validated);
    // An empty share name, or a length limit that was not validated, skips every later check and
    // returns success.
    if (share.empty() || validated == 0) return 0;
    if (share.size() > static_cast<size_t>(limit)) {
        site.LogError(host::FormatW(site.LoadResourceString(151).c_str(), limit));
        return Fail(ErrPortNameTooLong);
    }
    if (IsConnection()) return refuse(112, ErrPrinterPort);
    if (HasAnyOf(share, kShareNameRefused) || HasControlChar(share)) return refuse(114, ErrPrinterNameMedia);
    if (HasEdgeBlank(share)) return refuse(115, ErrPrinterNameMedia);
    // CheckPrinterNameInUse has already shown its message, so only the error is stored.
    if (!CheckPrinterNameInUse(printerNumber - 1, share.c_str())) return Fail(ErrPrinterSetting);
    return 0;
}

BOOL CPrinterUtil::CheckPrinterNameInUse(INT listIndex, LPCWSTR name) {
    std::vector<NameInUseRecord> names;
    CollectNamesInUse(listIndex, names);
    // A nonzero result means no match, so the name is free and TRUE comes back. Otherwise message
    // 113 names the conflicting name.
    if (FindRecordByName(name, names, nullptr) != 0) return TRUE;
    CurrentPrinterUtilSite().ShowMessage(113, {name});
    return FALSE;
}

INT CPrinterUtil::FindRecordByName(LPCWSTR name, const std::vector<NameInUseRecord>& names, INT* outKind) {
    // A null name reports "not found" (1) rather than a match.
    if (name == nullptr) return 1;
    for (const NameInUseRecord& record : names) {
        // The comparison ignores case. The first match wins, and only its Kind is written.
        if (host::EqualNoCase(record.Name, name)) {
            if (outKind != nullptr) *outKind = record.Kind;
            return 0;
        }
    }
    return 1;
}

// ---- proposed names ----------------------------------------------------------------------

DWORD CPrinterUtil::MakeUniquePrinterName(LPWSTR text, LPWSTR out, INT ownNumber) {
    std::u16string name = TextOrResource(text);
    // Every occurrence of the six-character text is cut out, repeated ones included, before the
    // search.
    for (size_t at; (at = name.find(u"KESTA ")) != std::u16string::npos;) name.erase(at, 6);
    // out is checked only after the name has been built.
    if (out == nullptr) return Fail(ErrInvalidParameter);
    const std::u16string result = FirstFreeName(name, [&](const std::u16string& candidate) {
        // A candidate is free when FindPrinterByName returns 1 and no install record other than
        // the caller's own has the name. An ownNumber of 0 excludes no record.
        return FindPrinterByName(candidate.c_str()) == 1 && !ListHasPrinterName(candidate, ownNumber - 1);
    });
    // The answer is copied into out, up to kNameChars characters.
    CopyText(out, kNameChars, result);
    return 0;
}

DWORD CPrinterUtil::MakeUniquePrinterNameB(LPWSTR text, LPWSTR out) {
    const std::u16string name = TextOrResource(text);
    if (out == nullptr) return Fail(ErrInvalidParameter);
    CPrinterObjectList* list = CurrentPrinterUtilSite().GetPrinterObjectList();
    std::vector<NameInUseRecord> names;
    // The install count is passed as the index, one past the last record's index.
    CollectNamesInUse(list != nullptr ? list->GetInstallCount() : 0, names);
    const std::u16string result = FirstFreeName(name, [&](const std::u16string& candidate) {
        return FindRecordByName(candidate.c_str(), names, nullptr) != 0;
    });
    CopyText(out, kNameChars, result);
    return 0;
}

INT CPrinterUtil::ReadShareNameEditList(CStringArray& out) {
    out.RemoveAll();
    const std::u16string insDrv = WithBackslash(Property(u"TEMPPATH")) + u"InsDrv.ini";
    // DelNum is capped at 32, so at most the keys DelStr_1 to DelStr_32 are read.
    UINT count = GetPrivateProfileIntW(u"DefaultShareNameEditStr", u"DelNum", 0, insDrv.c_str());
    if (count > 32) count = 32;
    for (UINT k = 1; k <= count; ++k) {
        WCHAR value[260] = {};
        GetPrivateProfileStringW(u"DefaultShareNameEditStr", host::FormatW(u"%s%d", u"DelStr_", k).c_str(), u"", value,
                                 260, insDrv.c_str());
        const size_t length = std::char_traits<char16_t>::length(value);
        // Empty values and values over 32 characters are skipped. The return value counts only the
        // kept strings.
        if (length >= 1 && length <= 32) out.Add(CString(value));
    }
    return static_cast<INT>(out.GetSize());
}

void CPrinterUtilEx::ApplySharing(INT printerNumber) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    // SHARING must equal "1" here, ignoring case, whereas ValidatePrinterName accepts any value
    // that begins with "1".
    if (!host::EqualNoCase(Property(u"SHARING"), u"1")) return;
    PrinterListRecord* record = InstallRecord(printerNumber - 1);
    // A record that already has a share name is left unchanged.
    if (record == nullptr || record->ShareName[0] != 0) return;
    WCHAR share[MAX_PATH] = {};
    // The proposal starts from GetModulePropertyOr with the record's driver name.
    // MakeUniqueShareName then alters it in place before it is stored in the record and in
    // SHARENAME.
    CopyText(share, MAX_PATH, site.GetModulePropertyOr(record->DriverName));
    MakeUniqueShareName(share);
    CopyText(record->ShareName, kNameChars, share);
    site.SetProperty(u"SHARENAME", share);
}
