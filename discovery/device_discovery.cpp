// The silent network discovery: lists, libraries, passes and callbacks.
#include "discovery/device_discovery.h"

#include <algorithm>
#include <cwchar>

#include "core/common_util.h"
#include "core/ip_address.h"
#include "core/status.h"
#include "host/base/clock.h"
#include "host/base/format.h"
#include "host/base/handles.h"
#include "host/base/utf.h"
#include "host/base/lasterror.h"
#include "host/base/wstr.h"
#include "host/fs/env.h"
#include "host/fs/profile.h"
#include "host/kernel/module.h"
#include "host/kernel/sync.h"
#include "host/ui/winuser.h"
#include "printerutil/printer_util.h"
#include "printerutil/printer_util_site.h"
#include "records/printer_object_list.h"

// The object that the library's static callbacks forward to: set by the CDeviceDiscoveryEx
// constructor, cleared by the destructor, and read or written only under CallbackLock.
CDeviceDiscovery* g_DeviceDiscovery = nullptr;

namespace {

// Guards g_DeviceDiscovery against the library's threads.
std::mutex& CallbackLock() {
    // A function-local static is built on first use, so it exists before any constructor or
    // callback locks it, whatever the order of static initialisation.
    static std::mutex lock;
    return lock;
}

constexpr DWORD kSectionChars = 32767;

std::u16string Trimmed(const std::u16string& text) {
    size_t start = 0, end = text.size();
    while (start < end && host::IsSpace(text[start])) ++start;
    while (end > start && host::IsSpace(text[end - 1])) --end;
    return text.substr(start, end - start);
}

// The lines of one section of an INI file, up to the first empty one.
std::vector<std::u16string> SectionLines(LPCWSTR section, const std::u16string& path) {
    std::vector<WCHAR> buffer(kSectionChars, 0);
    // The section comes back as null-terminated lines followed by one more null, and the length
    // excludes that final null; for example "a=1\0b\0\0" gives length 6 and the lines "a=1" and
    // "b".
    const DWORD length = GetPrivateProfileSectionW(section, buffer.data(), kSectionChars, path.c_str());
    std::vector<std::u16string> lines;
    for (DWORD at = 0; at < length && buffer[at] != 0;) {
        std::u16string line(&buffer[at]);
        at += static_cast<DWORD>(line.size()) + 1;
        lines.push_back(std::move(line));
    }
    return lines;
}

// A decimal part of an address: digits only, leading zeros dropped, 0-255.
bool AddressPart(const std::u16string& part, long long& out) {
    // The length cap keeps value * 10 from overflowing before the 255 check; leading zeros pass,
    // so "007" gives 7.
    if (part.empty() || part.size() > 12) return false;
    long long value = 0;
    for (char16_t c : part) {
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + (c - u'0');
    }
    if (value > 255) return false;
    out = value;
    return true;
}

// Four numbers of an IPv4 text from `parts` at `first`, as one number that
// orders addresses ("%03d" four times read as a decimal); false when a part is
// missing or not a number of 0-255.
bool Ipv4Number(const std::vector<std::u16string>& parts, size_t first, long long& out) {
    if (parts.size() < first + 4) return false;
    long long numbers[4];
    for (size_t i = 0; i < 4; ++i)
        if (!AddressPart(parts[first + i], numbers[i])) return false;
    const std::u16string text = host::FormatW(u"%03d%03d%03d%03d", static_cast<int>(numbers[0]),
                                              static_cast<int>(numbers[1]), static_cast<int>(numbers[2]),
                                              static_cast<int>(numbers[3]));
    out = _wtoi64(text.c_str());
    return true;
}

// The text split at every separator of `separators` (empty parts kept).
std::vector<std::u16string> SplitAt(const std::u16string& text, std::u16string_view separators) {
    std::vector<std::u16string> parts;
    std::u16string current;
    for (char16_t c : text) {
        // Adjacent separators yield an empty part ("1..2" gives "1", "", "2"), and an empty text
        // yields one empty part.
        if (separators.find(c) != std::u16string_view::npos) {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);
    return parts;
}

constexpr char16_t kIpv4Separators[] = u"./";
constexpr char16_t kColonRangeSeparator = u'-';
constexpr char16_t kCommentMarker = u';';
// At most 16 colon groups are read, and a normalized text is cut to 127 characters.
constexpr size_t kMaxColonGroups = 16;
constexpr size_t kMaxNormalized = 127;

// An address entry written with IPv4-mapped addresses (::ffff:a.b.c.d, one
// address or a range first-last) as the IPv4 entry it names ("a.b.c.d",
// "first/last"), which the found addresses, plain, are compared with; any
// other entry as it is.
std::u16string Ipv4Entry(const std::u16string& entry) {
    if (entry.find(u':') == std::u16string::npos) return entry;
    // The plain text is kept only when it has no colon left, that is, when it is an IPv4 address;
    // otherwise the result is empty.
    auto ipv4 = [](std::u16string_view text) {
        const std::u16string plain = PlainAddressText(text);
        return plain.find(u':') == std::u16string::npos ? plain : std::u16string();
    };
    if (const std::u16string one = ipv4(entry); !one.empty()) return one;
    const size_t separator = entry.find(kColonRangeSeparator);
    if (separator == std::u16string::npos) return entry;
    const std::u16string first = ipv4(std::u16string_view(entry).substr(0, separator)),
                         last = ipv4(std::u16string_view(entry).substr(separator + 1));
    // If either end is not IPv4, the entry is returned as written, and IsAddressEntry then judges
    // it.
    return first.empty() || last.empty() ? entry : first + u"/" + last;
}

}  // namespace

// ---- records ------------------------------------------------------------------

void DiscoveredDeviceRecord::Set(Field f, const WCHAR* text, size_t length) {
    WCHAR* field = fields[f];
    // The whole field is cleared first, so a shorter text leaves no tail of an earlier one; at
    // most kFieldChars - 1 characters are copied, so the field always ends in a null, and a null
    // text leaves it empty.
    std::fill(field, field + kFieldChars, u'\0');
    if (text == nullptr) return;
    size_t n = 0;
    while (n < length && n < kFieldChars - 1 && text[n] != 0) ++n;
    std::copy(text, text + n, field);
}

// The text stops at the first null or at capacity, so a fixed field the library did not terminate
// still gives at most capacity characters.
std::u16string FieldText(const WCHAR* field, size_t capacity) {
    size_t n = 0;
    while (n < capacity && field[n] != 0) ++n;
    return std::u16string(field, n);
}

std::u16string OidValue(const HovaDeviceInfo& device, const char16_t* key) {
    // The count from the library is clamped, so a negative or oversized count never indexes past
    // oids; the first matching key wins, and a missing key gives "".
    const int count = std::clamp(device.oidCount, 0, kHovaMaxValues);
    for (int i = 0; i < count; ++i)
        if (FieldText(device.oids[i].name, kHovaKeyChars) == key)
            return FieldText(device.oids[i].value, kHovaValueChars);
    return {};
}

DiscoveredDeviceRecord MakeDeviceRecord(const HovaDeviceInfo& device, int addressIndex) {
    DiscoveredDeviceRecord record;
    // Every field is zeroed, including those this function does not set.
    std::fill(&record.fields[0][0], &record.fields[0][0] + sizeof record.fields / sizeof(WCHAR), u'\0');
    auto set = [&](DiscoveredDeviceRecord::Field f, const std::u16string& text) {
        record.Set(f, text.c_str(), text.size());
    };
    const std::u16string model = FieldText(device.modelName, kHovaModelChars);
    std::u16string name = OidValue(device, kOidDeviceName);
    // The model stands in when the device-name value is missing or empty.
    if (name.empty()) name = model;
    set(DiscoveredDeviceRecord::DeviceText, FieldText(device.deviceText, kHovaDeviceTextChars));
    set(DiscoveredDeviceRecord::Address, FieldText(device.addresses[addressIndex].address, kHovaAddressChars));
    set(DiscoveredDeviceRecord::ModelName, model);
    set(DiscoveredDeviceRecord::DeviceType, OidValue(device, kOidDeviceType));
    set(DiscoveredDeviceRecord::DeviceName, CCommonUtil().TrimText(CString(name)).Str());
    set(DiscoveredDeviceRecord::Location, OidValue(device, kOidLocation));
    set(DiscoveredDeviceRecord::MacAddress, FieldText(device.addresses[addressIndex].mac, kHovaValueChars));
    set(DiscoveredDeviceRecord::SystemDescription, OidValue(device, kOidSysDescr));
    return record;
}

// ---- the object ---------------------------------------------------------------

CDeviceDiscovery::CDeviceDiscovery(CPrinterUtil& util) : util_(util) {
    // Kept for OnDevice, which drops addresses with colons when the version number is below 600.
    versionNt_ = CurrentPrinterUtilSite().GetOsFacts().versionNt;
}

CDeviceDiscovery::~CDeviceDiscovery() {
    {
        // Cleared under the lock before anything is freed, so a callback arriving during teardown
        // finds null and does nothing.
        std::lock_guard<std::mutex> guard(CallbackLock());
        if (g_DeviceDiscovery == this) g_DeviceDiscovery = nullptr;
    }
    if (sdkModule_ != nullptr) FreeLibrary(sdkModule_);
    if (discoveryModule_ != nullptr) FreeLibrary(discoveryModule_);
    devices_.clear();
    // Dispatches at most 20 messages still queued; each round takes one message or none.
    for (int i = 0; i < 20; ++i) {
        MSG msg = {};
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Restores the directory Init made current; nothing is done when Init never saved one.
    if (savedDirectory_[0] != 0) SetCurrentDirectoryW(savedDirectory_);
}

CPrinterUtilSite& CDeviceDiscovery::Site() { return CurrentPrinterUtilSite(); }

std::u16string CDeviceDiscovery::Property(LPCWSTR name) {
    WCHAR value[1024] = {};
    // The return code is ignored: the buffer starts zeroed, so a property the site leaves
    // unwritten reads as "".
    Site().GetProperty(name, value);
    return value;
}

bool CDeviceDiscovery::PdlIsPclOrPs() {
    const std::u16string pdl = Property(u"PDL_TYPE");
    return pdl == u"PCL" || pdl == u"PS";
}

// With 0 and no discovery_, Run does not wait, leaves ended false and returns 2.
INT CDeviceDiscovery::StartDiscovery() { return 0; }

// Result codes: Init's 1-3 as they are, Run's plus 10, 40 for an already-installed shared model,
// CreatePorts' plus 20, 30 when nothing is to be installed. Both filters are read before Init,
// because Init returns 3 when both are empty.
INT CDeviceDiscovery::Execute() {
    ReadModelFilter();
    ReadAddressFilter();
    if (INT code = Init(); code >= 1) return code;
    if (INT code = Run(); code >= 1) return code + 10;
    if (!notAsked_.empty()) {
        std::u16string list;
        for (const std::u16string& address : notAsked_) list += (list.empty() ? u"" : u", ") + address;
        Site().Log(host::FormatW(u"The network discovery was stopped before it had asked the printers at %s, so "
                                 u"they are not installed.",
                                 list));
        ReportPrintersNotAsked();
    }
    // Claims are settled before any port is made, so CreatePorts sees only the addresses each
    // printer keeps.
    LeaveOutOthersAddresses();

    // With both properties "1", a found printer whose model equals a name that ApplyPrinterObjects
    // put in known (ignoring case) and that passes the filter ends the run with 40 before any port
    // is made.
    if (Property(u"SHAREINSTALL") == u"1" && Property(u"OLDNETPRT_EXIST") == u"1") {
        CStringArray known;
        util_.ApplyPrinterObjects(known);
        for (const auto& record : devices_) {
            for (INT i = 0; i < known.GetSize(); ++i) {
                if (!host::EqualNoCase(record->Get(DiscoveredDeviceRecord::ModelName), known[i].Str())) continue;
                if (PassesDeviceFilter(*record)) return 40;
            }
        }
    }

    if (INT code = CreatePorts(); code >= 1) return code + 20;
    CPrinterObjectList* list = Site().GetPrinterObjectList();
    return list == nullptr || list->GetInstallCount() == 0 ? 30 : 0;
}

void CDeviceDiscovery::ReadModelFilter() {
    // Model lines are only trimmed: unlike address lines, a line starting with ';' is kept as a
    // model name, and matching is exact and case-sensitive.
    for (const std::u16string& line : SectionLines(kModelSection, Property(u"SILENTPATH")))
        modelFilter_.push_back(Trimmed(line));
}

void CDeviceDiscovery::ReadAddressFilter() {
    const std::u16string silentPath = Property(u"SILENTPATH");
    for (const std::u16string& line : SectionLines(kAddressSection, silentPath)) {
        std::u16string trimmed = CCommonUtil().TrimText(CString(line)).Str();
        if (!trimmed.empty() && trimmed[0] == kCommentMarker) continue;
        trimmed = Ipv4Entry(trimmed);
        // An entry that is not an address is still kept: it matches nothing, but it makes
        // addressFilter_ non-empty, which turns off MatchAddress's accept-all rule for PCL and PS.
        if (!IsAddressEntry(trimmed))
            Site().Log(host::FormatW(u"%s [%s] \"%s\" is no address or range of addresses, so it matches nothing "
                                     u"(an IPv4 range is written first/last, an IPv6 range first-last).",
                                     silentPath, kAddressSection, trimmed));
        addressFilter_.push_back(std::move(trimmed));
    }
}

bool CDeviceDiscovery::IsAddressEntry(const std::u16string& entry) {
    // An entry with both dots and colons, such as a mapped form Ipv4Entry could not convert, is
    // never valid.
    const bool dotted = entry.find(u'.') != std::u16string::npos;
    const bool colons = entry.find(u':') != std::u16string::npos;
    if (dotted && !colons) {  // what IsInIpv4Range compares
        const std::vector<std::u16string> parts = SplitAt(entry, kIpv4Separators);
        long long number = 0;
        if (!Ipv4Number(parts, 0, number)) return false;
        // A single address needs four valid parts; a range "a/b" also needs four more at index 4.
        return entry.find(u'/') == std::u16string::npos || Ipv4Number(parts, 4, number);
    }
    if (colons && !dotted) {  // what MatchColonForm compares
        std::u16string first, last;
        const size_t separator = entry.find(kColonRangeSeparator);
        if (separator == std::u16string::npos) {
            NormalizeAddress(entry.c_str(), first);
            return !first.empty();
        }
        NormalizeAddress(entry.substr(0, separator).c_str(), first);
        NormalizeAddress(entry.substr(separator + 1).c_str(), last);
        return !first.empty() && !last.empty();
    }
    return false;
}

INT CDeviceDiscovery::Init() {
    // Init runs only from state 0 and needs at least one filter line.
    if (state_ != 0) return 2;
    if (modelFilter_.empty() && addressFilter_.empty()) return 3;
    const std::u16string temp = Property(u"TEMPPATH");
    // The directory is saved for the destructor to restore, and the libraries' folder becomes
    // current.
    GetCurrentDirectoryW(MAX_PATH, savedDirectory_);
    const std::u16string folder = host::FormatW(u"%s%s\\", temp, kDiscoveryFolder);
    SetCurrentDirectoryW(folder.c_str());
    // The libraries load by their full path, never a namesake found elsewhere.
    sdkModule_ = LoadLibraryW((folder + kHovaSdkLibrary).c_str());
    // If the second library fails, the first stays loaded until the destructor frees it.
    if (sdkModule_ == nullptr) return 1;
    discoveryModule_ = LoadLibraryW((folder + kDeviceDiscoveryLibrary).c_str());
    if (discoveryModule_ == nullptr) return 1;
    // TEMPPATH becomes MEDIADIR when set; otherwise the existing MEDIADIR is used. InsDrv.ini is
    // appended directly, so base must already end in a separator.
    std::u16string base = temp;
    if (temp.empty()) base = Property(u"MEDIADIR");
    else Site().SetProperty(u"MEDIADIR", temp.c_str());
    insDrvIniPath_ = base + u"InsDrv.ini";
    busy_ = 0;
    state_ = 1;
    return 0;
}

INT CDeviceDiscovery::Run() {
    if (state_ != 1) return 2;
    // When set, the first pass is a wake-up pass whose devices OnDevice ignores; after
    // DYNAMICWAKEUPWAITTIME milliseconds (10000 when unset) the loop runs once more as the real
    // pass.
    wakeUpPass_ = util_.IsDynamicWakeup();
    for (;;) {
        stopping_ = false;
        // A new auto-reset event for each pass; its handle value is the user value StartDiscovery
        // passes on, which OnDone checks.
        runEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        const DWORD started = GetTickCount();
        const INT result = StartDiscovery();
        bool ended = false;
        if (result != 0 || discovery_ != nullptr) {
            // Pump messages until the done signal, for a bounded time; then end
            // the discovery and wait a little more for its done.
            DWORD limit = kPassLimitMs;
            bool terminated = false;
            for (;;) {
                if (WaitForSingleObject(runEvent_, 0) != WAIT_TIMEOUT) {
                    ended = true;
                    break;
                }
                MSG msg = {};
                if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                } else {
                    Sleep(1);
                }
                // DWORD subtraction survives GetTickCount wrapping: started 0xFFFFFF00 and now
                // 0x100 give 0x200 elapsed.
                if (GetTickCount() - started < limit) continue;
                if (terminated) break;
                // The first overrun terminates the discovery and allows kTerminateWaitMs more; a
                // second overrun breaks with ended false, and Run returns 2.
                terminated = true;
                limit += kTerminateWaitMs;
                Site().Log(u"The network discovery did not end in time; it is stopped.");
                // Set before terminate is called, so OnDevice records the addresses the library
                // then reports as not asked.
                stopping_ = true;
                if (auto terminate = reinterpret_cast<TerminateDiscoveryFn>(
                        GetProcAddress(discoveryModule_, kTerminateDiscoveryExport)))
                    terminate(discovery_);
            }
        }
        {
            // Closed under the same lock that OnDoneCallback holds, so OnDone never signals a
            // closed handle, and the null makes a late done do nothing.
            std::lock_guard<std::mutex> guard(CallbackLock());
            CloseHandle(runEvent_);
            runEvent_ = nullptr;
        }
        if (!ended) return 2;
        if (wakeUpPass_ == 0) break;
        std::u16string wait = Property(u"DYNAMICWAKEUPWAITTIME");
        if (wait.empty()) wait = u"10000";
        util_.WaitWithMessagePump(_wtoi(wait.c_str()));
        wakeUpPass_ = 0;
    }
    // CreatePorts requires state 2.
    state_ = 2;
    return 0;
}

bool AnswerOf(const HovaDeviceInfo& device, AnsweringDevice& out) {
    out.address = PlainAddressText(FieldText(device.address, kHovaAddressChars));
    if (out.address.empty() || out.address == u"0.0.0.0") return false;
    BYTE mac[6] = {};
    // An unparsable MAC becomes "", which OnePrinter treats as unknown rather than as a shared MAC
    // address.
    out.mac = ParseMacAddress(std::u16string_view(OidValue(device, kOidMacAddress)), mac) ? MacAddressKey(mac)
                                                                                          : std::u16string();
    out.name.clear();
    // A name is given only when the device returned values.
    if (device.valueCount >= 1) {
        std::u16string name = OidValue(device, kOidDeviceName);
        if (name.empty()) name = FieldText(device.modelName, kHovaModelChars);
        out.name = CCommonUtil().TrimText(CString(name)).Str();
    }
    return true;
}

std::u16string NoPrinterAddressLine(const std::u16string& who, const std::u16string& text, const std::u16string& plain,
                                    const char16_t* consequence) {
    const char16_t* why = NoPrinterAddressReason(plain);
    // A null reason means the address may take a port, so no line is written.
    if (why == nullptr) return {};
    return host::FormatW(u"%s reports \"%s\" as one of its addresses, %s, so %s.", who, text, why, consequence);
}

void CDeviceDiscovery::OnDevice(const HovaDeviceInfo* device) {
    // The whole wake-up pass is ignored, answered_ included.
    if (device == nullptr || wakeUpPass_ != 0) return;
    const std::u16string address = FieldText(device->address, kHovaAddressChars);
    // Whatever else becomes of it, a device that answered owns its address.
    AnsweringDevice answer;
    // Recorded before the value check, so a device that gave no values still owns its address.
    if (AnswerOf(*device, answer)) {
        std::lock_guard<std::mutex> guard(devicesLock_);
        answered_.push_back(answer);
    }
    if (device->valueCount < 1) {
        // After the stop the library names the printers it had not asked to the end.
        if (stopping_ && !PlainAddressText(address).empty()) {
            std::lock_guard<std::mutex> guard(devicesLock_);
            notAsked_.push_back(PlainAddressText(address));
        }
        return;
    }
    const std::u16string model = FieldText(device->modelName, kHovaModelChars);
    const std::u16string answeredAt = PlainAddressText(address);
    if (answeredAt == u"0.0.0.0" || util_.ReadDriverSection(model.c_str()) == 0) return;
    const std::u16string who = host::FormatW(u"The printer at %s (%s)", address, model);
    // One record per address, whatever spelling the printer reports it in
    // ("127.000.097.086" is 127.0.97.86, "FE80:0:0:0:0:0:0:85" is fe80::85),
    // written plain: the port made for it prints to that address.
    std::vector<std::u16string> seen;
    const int count = std::clamp(device->addressCount, 0, kHovaMaxAddresses);
    for (int i = 0; i < count; ++i) {
        const std::u16string key = FieldText(device->addresses[i].address, kHovaAddressChars);
        const std::u16string plain = PlainAddressText(key);
        std::u16string zoned, zone;
        // An address that has no plain form but parses as a zoned IPv6 address gets its own log
        // line.
        if (plain.empty() && ZonedIpv6(key, zoned, zone)) {
            Site().Log(host::FormatW(u"%s reports \"%s\" as one of its addresses, the address %s in its own zone %s, "
                                     u"which names no network of this computer, so no port is made for it.",
                                     who, key, zoned, zone));
            continue;
        }
        if (plain.empty()) {
            Site().Log(host::FormatW(u"%s reports \"%s\" as one of its addresses, which is no IPv4 or IPv6 address, so "
                                     u"no port is made for it.",
                                     who, key));
            continue;
        }
        if (const std::u16string line = NoPrinterAddressLine(who, key, plain, u"no port is made for it");
            !line.empty()) {
            Site().Log(line);
            continue;
        }
        // IPv6 addresses are dropped without a log line when versionNt_ is below 600.
        if (versionNt_ < 600 && plain.find(u':') != std::u16string::npos) continue;
        if (std::find(seen.begin(), seen.end(), plain) != seen.end()) continue;
        seen.push_back(plain);
        auto record = std::make_unique<DiscoveredDeviceRecord>(MakeDeviceRecord(*device, i));
        // Address is overwritten with the plain form; answeredAt and printerMac become this
        // record's claim in LeaveOutOthersAddresses.
        record->Set(DiscoveredDeviceRecord::Address, plain.c_str(), plain.size());
        record->answeredAt = answeredAt;
        record->printerMac = answer.mac;
        std::lock_guard<std::mutex> guard(devicesLock_);
        devices_.push_back(std::move(record));
    }
}

std::u16string ClaimLeftOutLine(const std::u16string& name, const std::u16string& model, const AddressClaim& claim,
                                int verdict, const std::vector<AnsweringDevice>& answered, const char16_t* consequence) {
    if (verdict == kClaimTwice)
        return host::FormatW(u"The printer %s (%s) at %s lists %s among its addresses, which the same printer (one MAC "
                             u"address) holds through another of its devices, so it is taken there once.",
                             name, model, claim.answeredAt, claim.address);
    std::u16string whose = u"which another printer found lists too and none answers at";
    if (verdict != kClaimNobodys) {
        // A verdict of 0 or more indexes answered; a device that gave no name gets the generic
        // wording.
        const std::u16string& owner = answered[static_cast<size_t>(verdict)].name;
        whose = owner.empty() ? std::u16string(u"at which a device answers")
                              : host::FormatW(u"at which the printer %s answers", owner);
    }
    return host::FormatW(u"The printer %s (%s) at %s lists %s among its addresses, %s, so %s.", name, model,
                         claim.answeredAt, claim.address, whose, consequence);
}

void CDeviceDiscovery::LeaveOutOthersAddresses() {
    std::vector<AddressClaim> claims;
    // Claims follow devices_ in order, so owners[i] is the verdict for devices_[i].
    for (const auto& record : devices_)
        claims.push_back({record->Get(DiscoveredDeviceRecord::Address), record->answeredAt, record->printerMac});
    const std::vector<int> owners = OwnersOfClaims(claims, answered_);
    std::vector<std::unique_ptr<DiscoveredDeviceRecord>> kept;
    for (size_t i = 0; i < devices_.size(); ++i) {
        if (owners[i] == kClaimKept) {
            kept.push_back(std::move(devices_[i]));
            continue;
        }
        // The records left out are still in devices_ here, because only kept ones were moved; they
        // are destroyed when devices_ is replaced.
        const DiscoveredDeviceRecord& record = *devices_[i];
        Site().Log(ClaimLeftOutLine(record.Get(DiscoveredDeviceRecord::DeviceName),
                                    record.Get(DiscoveredDeviceRecord::ModelName), claims[i], owners[i], answered_,
                                    u"no port is made for it there"));
    }
    devices_ = std::move(kept);
}

void CDeviceDiscovery::OnDone(DWORD user) {
    // busy_ is cleared for any user value.
    busy_ = 0;
    // Only the current pass's event: a late done of an ended pass signals nothing.
    if (runEvent_ != nullptr && static_cast<DWORD>(reinterpret_cast<UINT_PTR>(runEvent_)) == user) SetEvent(runEvent_);
}

bool CDeviceDiscovery::PassesDeviceFilter(const DiscoveredDeviceRecord& record) {
    // For PCL and PS, both the address and either the model or the device type must match; for
    // other PDLs, either the address or the device type is enough.
    if (PdlIsPclOrPs())
        return MatchAddress(record.Get(DiscoveredDeviceRecord::Address)) &&
               (MatchModel(record.Get(DiscoveredDeviceRecord::ModelName)) ||
                MatchModel(record.Get(DiscoveredDeviceRecord::DeviceType)));
    return MatchAddress(record.Get(DiscoveredDeviceRecord::Address)) ||
           MatchModel(record.Get(DiscoveredDeviceRecord::DeviceType));
}

// ---- filters ------------------------------------------------------------------

INT CDeviceDiscovery::MatchAddress(LPCWSTR address) {
    // PCL or PS with no address lines accepts every address.
    if (PdlIsPclOrPs() && addressFilter_.empty()) return 1;
    const std::u16string a = address ? address : u"";
    // A dot means IPv4 and a colon means the colon form; an address with neither never matches.
    if (!a.empty() && a.find(u'.') != std::u16string::npos) return IsInIpv4Range(address);
    if (a.find(u':') != std::u16string::npos) return MatchColonForm(address);
    return 0;
}

INT CDeviceDiscovery::IsInIpv4Range(LPCWSTR address) {
    if (addressFilter_.empty()) return 0;
    long long device = 0;
    if (!Ipv4Number(SplitAt(address ? address : u"", kIpv4Separators), 0, device)) return 0;
    for (const std::u16string& entry : addressFilter_) {
        if (entry.find(u':') != std::u16string::npos) continue;
        const std::vector<std::u16string> parts = SplitAt(entry, kIpv4Separators);
        long long start = 0, end = 0;
        if (!Ipv4Number(parts, 0, start)) continue;
        if (entry.find(u'/') == std::u16string::npos) {
            if (start == device) return 1;
            continue;
        }
        if (!Ipv4Number(parts, 4, end)) continue;
        // A range written last/first is accepted with its ends swapped.
        if (start > end) std::swap(start, end);
        if (start <= device && device <= end) return 1;
    }
    return 0;
}

// Each colon group becomes four lowercase hex digits, so "FE80::85" gives "fe80", "0000", "0085" =
// "fe8000000085"; a group longer than four characters or holding a non-hex character empties the
// result, which matches nothing.
void CDeviceDiscovery::NormalizeAddress(LPCWSTR text, std::u16string& out) {
    out.clear();
    const std::vector<std::u16string> parts = SplitAt(text ? text : u"", u":");
    for (size_t i = 0; i < parts.size() && i < kMaxColonGroups; ++i) {
        unsigned value = 0;
        if (parts[i].size() > 4) {  // not a group of 16 bits: matches nothing
            out.clear();
            return;
        }
        for (char16_t c : parts[i]) {
            int digit = c >= u'0' && c <= u'9' ? c - u'0'
                        : c >= u'a' && c <= u'f' ? c - u'a' + 10
                        : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                 : -1;
            if (digit < 0) {
                out.clear();
                return;
            }
            value = value * 16 + static_cast<unsigned>(digit);
        }
        out += host::FormatW(u"%04x", value);
        if (out.size() > kMaxNormalized) out.resize(kMaxNormalized);
    }
}

INT CDeviceDiscovery::MatchColonForm(LPCWSTR address) {
    if (addressFilter_.empty()) return 0;
    std::u16string n;
    NormalizeAddress(address, n);
    if (n.empty()) return 0;
    for (const std::u16string& entry : addressFilter_) {
        // Dotted entries are left to IsInIpv4Range.
        if (entry.find(u'.') != std::u16string::npos) continue;
        const size_t separator = entry.find(kColonRangeSeparator);
        if (separator == std::u16string::npos) {
            std::u16string e;
            NormalizeAddress(entry.c_str(), e);
            if (!e.empty() && e == n) return 1;
            continue;
        }
        std::u16string start, end;
        NormalizeAddress(entry.substr(0, separator).c_str(), start);
        NormalizeAddress(entry.substr(separator + 1).c_str(), end);
        if (start.empty() || end.empty()) continue;
        // Ends are compared as normalized strings, in text order, after swapping a reversed range.
        if (start > end) std::swap(start, end);
        if (start <= n && n <= end) return 1;
    }
    return 0;
}

INT CDeviceDiscovery::MatchModel(LPCWSTR model) {
    if (!modelFilter_.empty()) {
        const std::u16string m = model ? model : u"";
        return std::find(modelFilter_.begin(), modelFilter_.end(), m) != modelFilter_.end() ? 1 : 0;
    }
    // An empty model filter accepts every model for PCL and PS, and no model otherwise.
    return PdlIsPclOrPs() ? 1 : 0;
}

// ---- the product class ----------------------------------------------------------

CDeviceDiscoveryEx::CDeviceDiscoveryEx(CPrinterUtil& util) : CDeviceDiscovery(util) {
    std::lock_guard<std::mutex> guard(CallbackLock());
    // Registers this object as the callback target; the base destructor unregisters it.
    g_DeviceDiscovery = this;
}

CDeviceDiscoveryEx::~CDeviceDiscoveryEx() = default;

INT CDeviceDiscoveryEx::StartDiscovery() {
    busy_ = 1;
    discovery_ = nullptr;
    auto start = reinterpret_cast<StartDiscoveryFn>(
        discoveryModule_ != nullptr ? GetProcAddress(discoveryModule_, kStartDiscoveryExport) : nullptr);
    if (start == nullptr) {
        Site().Log(host::FormatW(u"The discovery library has no StartDiscovery entry (error %u).", GetLastError()));
        // A missing entry returns 0 with discovery_ null, so Run does not wait and returns 2.
        return 0;
    }
    // The event handle is cut to a DWORD here, and OnDone applies the same cut when it compares.
    const DWORD user = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(runEvent_));
    discovery_ = start(&CDeviceDiscoveryEx::OnDeviceCallback, &CDeviceDiscoveryEx::OnDoneCallback, user, 0);
    return discovery_ != nullptr ? 1 : 0;
}

void CDeviceDiscoveryEx::OnDeviceCallback(const HovaDeviceInfo* device, DWORD) {
    // Runs on the library's threads; the lock keeps the object alive during the call, and OnDevice
    // then takes devicesLock_ while it is held.
    std::lock_guard<std::mutex> guard(CallbackLock());
    if (g_DeviceDiscovery != nullptr) g_DeviceDiscovery->OnDevice(device);
}

void CDeviceDiscoveryEx::OnDoneCallback(INT, DWORD user) {
    std::lock_guard<std::mutex> guard(CallbackLock());
    if (g_DeviceDiscovery != nullptr) g_DeviceDiscovery->OnDone(user);
}
