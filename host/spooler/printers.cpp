// Printers: handles, information levels, enumeration, adding and deleting,
// the default printer, connections and printer data.
#include <cstdio>
#include <cstring>

#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/fs/env.h"
#include "host/net/netstate.h"
#include "host/registry/registry.h"
#include "host/services/pack.h"
#include "host/system/identity.h"
#include "host/system/security.h"
#include "host/spooler/handle.h"
#include "host/spooler/model.h"
#include "host/spooler/winspool.h"

using namespace host;
using namespace host::spooler;

namespace {

// The three providers at the top of the browse list, which EnumPrintersW also matches without case
// as names to walk into.
constexpr char16_t kNetworkProvider[] = u"Microsoft Windows Network";
constexpr char16_t kLocalProvider[] = u"Local Print Providor";
constexpr char16_t kInternetProvider[] = u"Internet Provider";

// One printer as the information levels show it.
struct PrinterEntry {
    std::u16string server, name, share, port, driver, comment, location;
    std::u16string printProcessor, datatype, sepFile, parameters, guid;
    Blob devMode, security;
    DWORD attributes = 0, priority = 1, defaultPriority = 0, startTime = 0, untilTime = 0, status = 0;
    DWORD dnsTimeout = 15000, txTimeout = 45000, action = DSPRINT_UNPUBLISH;
    DWORD jobs = 0;
    // Level 1 of the network walk.
    DWORD flags = PRINTER_ENUM_ICON8;
    // Level 1's description: "name,driver,location" for a local printer, e.g. "P1,Laser,Hall".
    std::u16string description;
};

// The stored attributes never carry PRINTER_ATTRIBUTE_DEFAULT; it is added here when the name
// matches the default printer without case.
PrinterEntry EntryOf(const Printer& p, const std::u16string& defaultName) {
    PrinterEntry e;
    e.name = p.name;
    e.share = p.share;
    e.port = p.port;
    e.driver = p.driver;
    e.comment = p.comment;
    e.location = p.location;
    e.printProcessor = p.printProcessor;
    e.datatype = p.datatype;
    e.sepFile = p.sepFile;
    e.parameters = p.parameters;
    e.guid = p.guid;
    e.devMode = p.devMode;
    e.security = p.security;
    e.attributes = p.attributes | (EqualNoCase(p.name, defaultName) ? PRINTER_ATTRIBUTE_DEFAULT : 0);
    e.priority = p.priority;
    e.defaultPriority = p.defaultPriority;
    e.startTime = p.startTime;
    e.untilTime = p.untilTime;
    e.status = p.status;
    e.dnsTimeout = p.dnsTimeout;
    e.txTimeout = p.txTimeout;
    e.action = p.action;
    e.jobs = p.jobs;
    e.description = p.name + u"," + p.driver + u"," + p.location;
    return e;
}

// A remote share: its name is "\\SERVER\share", its port the share, its driver empty, and devmode
// and security the defaults.
PrinterEntry EntryOf(const RemotePrinter& r) {
    PrinterEntry e;
    e.server = r.server;
    e.name = r.server + u"\\" + r.share;
    e.share = r.share;
    e.port = r.share;
    e.comment = r.remark;
    e.attributes = PRINTER_ATTRIBUTE_NETWORK | PRINTER_ATTRIBUTE_SHARED;
    e.devMode = DefaultDevMode(e.name);
    e.security = DefaultSecurity();
    // E.g. "\\S\lab" with remark "2nd floor" gives "\\S\lab,,2nd floor".
    e.description = e.name + u",," + r.remark;
    return e;
}

// A container row of the browse list: expandable, with the given icon; every other field keeps its
// default.
PrinterEntry Container(DWORD icon, const std::u16string& name, const std::u16string& description,
                       const std::u16string& comment) {
    PrinterEntry e;
    e.flags = PRINTER_ENUM_EXPAND | PRINTER_ENUM_CONTAINER | icon;
    e.name = name;
    e.description = description;
    e.comment = comment;
    return e;
}

// Copies the devmode bytes into the output and points the record at that copy.
LPDEVMODEW DevModeIn(pack::Packer& p, const Blob& dm) {
    return reinterpret_cast<LPDEVMODEW>(p.Bytes(dm.data(), dm.size()));
}

// Lays out printers at one level; false (last error set) for a level the call does not have.
bool PackLevel(DWORD level, const std::vector<PrinterEntry>& list, LPBYTE buffer, DWORD cb, pack::Result& r) {
    // Empty strings become null pointers instead of empty strings; used for the server name and
    // the GUID.
    auto opt = [](pack::Packer& p, const std::u16string& s) { return s.empty() ? nullptr : p.Str(s); };
    // Levels 1 to 5, 7, 8 and 9; level 9 shares level 8's single-devmode layout, and any other
    // level sets ERROR_INVALID_LEVEL.
    switch (level) {
        case 1:
            r = pack::Records<PRINTER_INFO_1W>(list.size(), buffer, cb, [&](size_t i, PRINTER_INFO_1W& o, pack::Packer& p) {
                o.Flags = list[i].flags;
                o.pDescription = p.Str(list[i].description);
                o.pName = p.Str(list[i].name);
                o.pComment = p.Str(list[i].comment);
            });
            return true;
        case 2:
            r = pack::Records<PRINTER_INFO_2W>(list.size(), buffer, cb, [&](size_t i, PRINTER_INFO_2W& o, pack::Packer& p) {
                const PrinterEntry& e = list[i];
                o.pServerName = opt(p, e.server);
                o.pPrinterName = p.Str(e.name);
                o.pShareName = p.Str(e.share);
                o.pPortName = p.Str(e.port);
                o.pDriverName = p.Str(e.driver);
                o.pComment = p.Str(e.comment);
                o.pLocation = p.Str(e.location);
                o.pDevMode = DevModeIn(p, e.devMode);
                o.pSepFile = p.Str(e.sepFile);
                o.pPrintProcessor = p.Str(e.printProcessor);
                o.pDatatype = p.Str(e.datatype);
                o.pParameters = p.Str(e.parameters);
                // The security descriptor is packed as raw bytes, as SecurityBytes kept them.
                o.pSecurityDescriptor = p.Bytes(e.security.data(), e.security.size());
                o.Attributes = e.attributes;
                o.Priority = e.priority;
                o.DefaultPriority = e.defaultPriority;
                o.StartTime = e.startTime;
                o.UntilTime = e.untilTime;
                o.Status = e.status;
                o.cJobs = e.jobs;
            });
            return true;
        case 3:
            r = pack::Records<PRINTER_INFO_3>(list.size(), buffer, cb, [&](size_t i, PRINTER_INFO_3& o, pack::Packer& p) {
                o.pSecurityDescriptor = p.Bytes(list[i].security.data(), list[i].security.size());
            });
            return true;
        case 4:
            r = pack::Records<PRINTER_INFO_4W>(list.size(), buffer, cb, [&](size_t i, PRINTER_INFO_4W& o, pack::Packer& p) {
                o.pPrinterName = p.Str(list[i].name);
                o.pServerName = opt(p, list[i].server);
                o.Attributes = list[i].attributes;
            });
            return true;
        case 5:
            r = pack::Records<PRINTER_INFO_5W>(list.size(), buffer, cb, [&](size_t i, PRINTER_INFO_5W& o, pack::Packer& p) {
                o.pPrinterName = p.Str(list[i].name);
                o.pPortName = p.Str(list[i].port);
                o.Attributes = list[i].attributes;
                o.DeviceNotSelectedTimeout = list[i].dnsTimeout;
                o.TransmissionRetryTimeout = list[i].txTimeout;
            });
            return true;
        case 7:
            r = pack::Records<PRINTER_INFO_7W>(list.size(), buffer, cb, [&](size_t i, PRINTER_INFO_7W& o, pack::Packer& p) {
                o.pszObjectGUID = opt(p, list[i].guid);
                o.dwAction = list[i].action;
            });
            return true;
        case 8:
        case 9:
            r = pack::Records<PRINTER_INFO_8W>(list.size(), buffer, cb, [&](size_t i, PRINTER_INFO_8W& o, pack::Packer& p) {
                o.pDevMode = DevModeIn(p, list[i].devMode);
            });
            return true;
        default:
            SetLastError(ERROR_INVALID_LEVEL);
            return false;
    }
}

// A server name needs two leading backslashes and must name this computer; "\\" alone or a bare
// name is not one.
bool IsThisServer(std::u16string_view name) { return name.size() > 2 && name.substr(0, 2) == u"\\\\" && net::IsThisComputer(name); }

// Copies dmSize plus dmDriverExtra bytes, a zero dmSize counting as a whole DEVMODEW; e.g. dmSize
// 220 with 100 extra bytes keeps 320.
Blob DevModeBytes(const DEVMODEW* dm) {
    // A null devmode gives an empty blob.
    if (!dm) return {};
    size_t size = dm->dmSize ? dm->dmSize : sizeof(DEVMODEW);
    size += dm->dmDriverExtra;
    Blob b(size);
    std::memcpy(b.data(), dm, size);
    return b;
}

// The bytes of a security descriptor: as long as the security functions say
// for one they made (from a descriptor text), else the furthest part of a
// self-relative descriptor laid out as Windows lays it out.
Blob SecurityBytes(const void* sd) {
    if (!sd) return {};
    const BYTE* b = static_cast<const BYTE*>(sd);
    // A nonzero length from GetSecurityDescriptorLength decides the size.
    if (DWORD size = GetSecurityDescriptorLength(const_cast<void*>(sd))) return Blob(b, b + size);
    // Otherwise the four 32-bit offsets of owner, group, SACL and DACL are read from byte 4, and
    // the 20-byte header is the minimum.
    DWORD offsets[4];
    std::memcpy(offsets, b + 4, sizeof offsets);
    size_t end = 20;
    for (int i = 0; i < 4; ++i) {
        // A zero offset means that part is absent.
        if (!offsets[i]) continue;
        size_t partSize = 0;
        if (i < 2) {
            // A SID's size is 8 plus 4 per sub-authority, whose count is its second byte; e.g. 2
            // sub-authorities make 16 bytes.
            partSize = 8 + 4 * static_cast<size_t>(b[offsets[i] + 1]);  // a SID
        } else {
            WORD aclSize;
            // An ACL's size is the 16-bit value at its byte 2.
            std::memcpy(&aclSize, b + offsets[i] + 2, 2);
            partSize = aclSize;
        }
        // The furthest end counts; e.g. a DACL at offset 48 of 28 bytes makes 76.
        end = std::max(end, static_cast<size_t>(offsets[i]) + partSize);
    }
    return Blob(b, b + end);
}

std::optional<Printer> PrinterOf(const PrinterHandle& h) {
    auto p = FindPrinter(h.name);
    // A printer deleted or renamed since the handle was opened gives ERROR_INVALID_PRINTER_NAME.
    if (!p) SetLastError(ERROR_INVALID_PRINTER_NAME);
    return p;
}

// The print server's own values (GetPrinterData on the server's handle), as a
// Windows of the machine's identity reports them.
std::optional<reg::Value> ServerValue(std::u16string_view name) {
    // OSVersion and OSVersionEx are GetVersionExW's structure filled at the short or the extended
    // size, and handed back as those bytes.
    auto version = [](DWORD size) {
        OSVERSIONINFOEXW v{};
        v.dwOSVersionInfoSize = size;
        GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&v));
        const auto* bytes = reinterpret_cast<const BYTE*>(&v);
        return Blob(bytes, bytes + size);
    };
    const std::u16string system = fs::MachineFolder("System");
    // The DNS machine name is machine.ini [User] ComputerName.
    const std::u16string computer = U16(Machine::Current().Ini().Get("User", "ComputerName"));
    struct Entry {
        const char16_t* name;
        DWORD type;
        Blob data;
    };
    const Entry entries[] = {
        {u"DefaultSpoolDirectory", REG_SZ, reg::Sz(system + u"\\spool\\PRINTERS")},
        {u"PortThreadPriorityDefault", REG_DWORD, reg::Dword(0)},
        {u"PortThreadPriority", REG_DWORD, reg::Dword(0)},
        {u"SchedulerThreadPriorityDefault", REG_DWORD, reg::Dword(0)},
        {u"SchedulerThreadPriority", REG_DWORD, reg::Dword(0)},
        {u"BeepEnabled", REG_DWORD, reg::Dword(0)},
        {u"NetPopup", REG_DWORD, reg::Dword(0)},
        {u"RetryPopup", REG_DWORD, reg::Dword(0)},
        {u"NetPopupToComputer", REG_DWORD, reg::Dword(0)},
        {u"EventLog", REG_DWORD, reg::Dword(1)},
        {u"MajorVersion", REG_DWORD, reg::Dword(3)},
        {u"MinorVersion", REG_DWORD, reg::Dword(0)},
        {u"Architecture", REG_SZ, reg::Sz(NativeEnvironment().name)},
        {u"OSVersion", REG_BINARY, version(sizeof(OSVERSIONINFOW))},
        {u"OSVersionEx", REG_BINARY, version(sizeof(OSVERSIONINFOEXW))},
        {u"DsPresent", REG_DWORD, reg::Dword(0)},
        {u"DNSMachineName", REG_SZ, reg::Sz(computer)},
    };
    // Names match without case; an unknown name gives nullopt, which GetPrinterDataExW reports as
    // ERROR_FILE_NOT_FOUND.
    for (const auto& e : entries)
        if (EqualNoCase(name, e.name)) return reg::Value{e.name, e.type, e.data};
    return std::nullopt;
}

bool IsServerHandle(HANDLE printer) {
    // A handle of another kind, or none, is not a server handle.
    auto h = std::dynamic_pointer_cast<PrinterHandle>(LookupHandle(printer));
    return h && h->type == PrinterHandle::Type::Server;
}

// Hands a value to a caller as the printer data calls do: the size always, the
// data when the buffer holds it, else ERROR_MORE_DATA.
DWORD ReturnData(const reg::Value& v, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed) {
    *needed = static_cast<DWORD>(v.data.size());
    if (type) *type = v.type;
    // A null or short buffer gives ERROR_MORE_DATA with needed already set; an empty value copies
    // nothing.
    if (!data || size < v.data.size()) return ERROR_MORE_DATA;
    if (!v.data.empty()) std::memcpy(data, v.data.data(), v.data.size());
    return ERROR_SUCCESS;
}

// The printer a handle names, for the printer data calls: its key, or an error.
DWORD DataKey(HANDLE printer, LPCWSTR keyName, std::u16string& key) {
    // Errors are returned, not set as last error, because the printer data calls return their
    // status.
    if (!SpoolerUp()) return RPC_S_SERVER_UNAVAILABLE;
    auto h = LookupPrinter(printer);
    if (!h) return ERROR_INVALID_HANDLE;
    // Server, Xcv, remote and HTTP handles have no printer key.
    if (h->type != PrinterHandle::Type::Printer) return ERROR_INVALID_HANDLE;
    auto p = FindPrinter(h->name);
    if (!p) return ERROR_INVALID_PRINTER_NAME;
    key = PrinterKey(p->name);
    // E.g. printer "P1" with "PrinterDriverData" gives PrinterKey("P1") followed by
    // "\PrinterDriverData".
    if (keyName && *keyName) key += u"\\" + std::u16string(keyName);
    return ERROR_SUCCESS;
}

}  // namespace

// ---- handles -------------------------------------------------------------------------

BOOL OpenPrinterW(LPWSTR printerName, LPHANDLE printer, LPPRINTER_DEFAULTSW defaults) {
    // *printer is nulled before the other checks, so every later failure leaves null.
    if (!printer) return Fail(ERROR_INVALID_PARAMETER);
    *printer = nullptr;
    if (!SpoolerUp()) return FALSE;
    // Without defaults the handle asks only PRINTER_ACCESS_USE.
    DWORD access = defaults ? defaults->DesiredAccess : PRINTER_ACCESS_USE;
    std::u16string name = Text(printerName);
    using T = PrinterHandle::Type;
    T type = T::Printer;
    std::u16string target = name;
    std::u16string httpDriver;
    // An empty but non-null name is refused; a null name opens the server.
    if (printerName && name.empty()) return Fail(ERROR_INVALID_PRINTER_NAME);
    // Name forms are tried in order: null or this server, ",XcvMonitor ", ",XcvPort ", http or
    // https, a "\\" name kept as a printer, "\\server\name", then a plain name.
    if (!printerName || IsThisServer(name)) {
        type = T::Server;
        if ((access & SERVER_ACCESS_ADMINISTER) && !UserIsAdministrator()) return Fail(ERROR_ACCESS_DENIED);
    } else if (name.starts_with(u",XcvMonitor ")) {
        type = T::XcvMonitor;
        // 12 is the length of ",XcvMonitor ", so ",XcvMonitor Local Port" names "Local Port"; the
        // port form below drops the 9 characters of ",XcvPort ".
        target = name.substr(12);
        if (!FindMonitor(target)) return Fail(ERROR_INVALID_PRINTER_NAME);
    } else if (name.starts_with(u",XcvPort ")) {
        type = T::XcvPort;
        target = name.substr(9);
        if (!FindPort(target)) return Fail(ERROR_INVALID_PRINTER_NAME);
    } else if (name.size() >= 7 && (EqualNoCase(name.substr(0, 7), u"http://") ||
                                    (name.size() >= 8 && EqualNoCase(name.substr(0, 8), u"https://")))) {
        type = T::Http;
        // The injection is keyed by the whole URL; with none queued the open fails with
        // RPC_S_INVALID_NET_ADDR.
        auto answer = TakeInjection("http", name);
        // "open" or "open:DRIVER" (the driver its level 2 reports), else an error number.
        if (!answer || answer->rfind("open", 0) != 0) {
            DWORD code = answer ? static_cast<DWORD>(std::stoul(*answer)) : RPC_S_INVALID_NET_ADDR;
            return Fail(code);
        }
        // "open:DRV" records driver "DRV"; plain "open" records none, and GetPrinterW then refuses
        // the handle.
        if (answer->size() > 5 && (*answer)[4] == ':') httpDriver = U16(answer->substr(5));
    } else if (auto kept = name.starts_with(u"\\\\") ? FindPrinter(name) : std::nullopt; kept) {
        target = kept->name;  // a print provider's printer kept here (an Internet printer)
    } else if (name.starts_with(u"\\\\")) {
        // "\\SRV\P1" splits at the third backslash into server "\\SRV" and name "P1".
        size_t cut = name.find(u'\\', 2);
        std::u16string server = name.substr(0, cut);
        if (cut != std::u16string::npos && net::IsThisComputer(server)) {
            std::u16string local = name.substr(cut + 1);
            std::optional<Printer> p = FindPrinter(local);
            // On this computer the printer name is tried first, then share names; the loop keeps
            // the last printer whose share matches.
            if (!p) {
                for (auto& q : Printers())
                    if (!q.share.empty() && EqualNoCase(q.share, local)) p = q;
            }
            if (!p) return Fail(ERROR_INVALID_PRINTER_NAME);
            target = p->name;
        } else {
            auto r = FindRemotePrinter(name);
            if (!r) return Fail(ERROR_INVALID_PRINTER_NAME);
            type = T::Remote;
            // A remote handle is named "\\server\share" as the remote record spells it.
            target = r->server + u"\\" + r->share;
        }
    } else {
        auto p = FindPrinter(name);
        if (!p) return Fail(ERROR_INVALID_PRINTER_NAME);
        target = p->name;
    }
    // The open injection and the administer check apply only to printer and remote handles, keyed
    // by the resolved name, so opening share "lab" of printer "P1" takes an injection for "P1".
    if (type == T::Printer || type == T::Remote) {
        if (auto code = TakeInjection("open", target)) return Fail(code->empty() ? ERROR_ACCESS_DENIED : std::stoul(*code));
        if ((access & PRINTER_ACCESS_ADMINISTER) && !UserIsAdministrator()) return Fail(ERROR_ACCESS_DENIED);
    }
    auto handle = std::make_shared<PrinterHandle>(type, target, access);
    // The driver is empty for every handle but an HTTP one.
    handle->driver = httpDriver;
    *printer = AddHandle(handle);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
    // An unknown handle fails without removing anything.
    if (!LookupPrinter(printer)) return FALSE;
    RemoveHandle(printer);
    return TRUE;
}

// ---- information ------------------------------------------------------------------------

BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed) {
    if (!SpoolerUp()) return FALSE;
    auto h = LookupPrinter(printer);
    if (!h) return FALSE;
    // The handle is checked before needed.
    if (!needed) return Fail(ERROR_INVALID_PARAMETER);
    PrinterEntry e;
    // A printer handle reads the model again on each call, so changes since opening show.
    if (h->type == PrinterHandle::Type::Printer) {
        auto p = PrinterOf(*h);
        if (!p) return FALSE;
        e = EntryOf(*p, DefaultPrinter());
    } else if (h->type == PrinterHandle::Type::Remote) {
        auto r = FindRemotePrinter(h->name);
        if (!r) return Fail(ERROR_INVALID_PRINTER_NAME);
        e = EntryOf(*r);
    } else if (h->type == PrinterHandle::Type::Http && !h->driver.empty()) {
        // What the printer's server reports; one that reports no driver refuses the read.
        e.name = h->name;
        e.port = h->name;
        e.driver = h->driver;
        e.attributes = PRINTER_ATTRIBUTE_NETWORK;
    } else if (h->type == PrinterHandle::Type::Http) {
        return Fail(ERROR_ACCESS_DENIED);
    } else {
        // Server and Xcv handles have no printer information.
        return Fail(ERROR_INVALID_HANDLE);
    }
    pack::Result r;
    // PackLevel sets ERROR_INVALID_LEVEL itself, and needed is left untouched then.
    if (!PackLevel(level, {e}, buffer, cbBuf, r)) return FALSE;
    *needed = r.needed;
    if (!r.fits) return Fail(ERROR_INSUFFICIENT_BUFFER);
    return TRUE;
}

BOOL SetPrinterW(HANDLE printer, DWORD level, LPBYTE info, DWORD command) {
    if (!SpoolerUp()) return FALSE;
    auto h = LookupPrinter(printer);
    if (!h) return FALSE;
    if (h->type != PrinterHandle::Type::Printer) return Fail(ERROR_INVALID_HANDLE);
    auto cur = PrinterOf(*h);
    if (!cur) return FALSE;
    if (level == 0) {
        // The accepted commands change nothing in the model.
        if (command > 4) return Fail(ERROR_INVALID_PARAMETER);  // pause, resume, purge, set status
        return TRUE;
    }
    if (!info) return Fail(ERROR_INVALID_PARAMETER);
    // The set injection applies only at non-zero levels with information, keyed by the stored
    // name.
    if (auto code = TakeInjection("set", cur->name)) return Fail(code->empty() ? ERROR_ACCESS_DENIED : std::stoul(*code));
    // The level's fields replace those of a copy of the stored printer, so others keep their
    // values.
    Printer p = *cur;
    switch (level) {
        case 2: {
            auto* i = reinterpret_cast<PRINTER_INFO_2W*>(info);
            // Level 2 keeps the name on an empty one and keeps the port, driver, print processor
            // and datatype on null; the share, comment, location, separator file and parameters
            // are always replaced.
            if (i->pPrinterName && *i->pPrinterName) p.name = i->pPrinterName;
            p.share = Text(i->pShareName);
            if (i->pPortName) p.port = i->pPortName;
            if (i->pDriverName) p.driver = i->pDriverName;
            p.comment = Text(i->pComment);
            p.location = Text(i->pLocation);
            if (i->pDevMode) p.devMode = DevModeBytes(i->pDevMode);
            p.sepFile = Text(i->pSepFile);
            if (i->pPrintProcessor) p.printProcessor = i->pPrintProcessor;
            if (i->pDatatype) p.datatype = i->pDatatype;
            p.parameters = Text(i->pParameters);
            if (i->pSecurityDescriptor) p.security = SecurityBytes(i->pSecurityDescriptor);
            // Attributes and the priorities are replaced whole, zero included.
            p.attributes = i->Attributes;
            p.priority = i->Priority;
            p.defaultPriority = i->DefaultPriority;
            p.startTime = i->StartTime;
            p.untilTime = i->UntilTime;
            break;
        }
        case 3: {
            auto* i = reinterpret_cast<PRINTER_INFO_3*>(info);
            if (!i->pSecurityDescriptor) return Fail(ERROR_INVALID_PARAMETER);
            p.security = SecurityBytes(i->pSecurityDescriptor);
            break;
        }
        case 4: {
            auto* i = reinterpret_cast<PRINTER_INFO_4W*>(info);
            if (i->pPrinterName && *i->pPrinterName) p.name = i->pPrinterName;
            p.attributes = i->Attributes;
            break;
        }
        case 5: {
            auto* i = reinterpret_cast<PRINTER_INFO_5W*>(info);
            if (i->pPrinterName && *i->pPrinterName) p.name = i->pPrinterName;
            if (i->pPortName) p.port = i->pPortName;
            p.attributes = i->Attributes;
            p.dnsTimeout = i->DeviceNotSelectedTimeout;
            p.txTimeout = i->TransmissionRetryTimeout;
            break;
        }
        case 7: {
            auto* i = reinterpret_cast<PRINTER_INFO_7W*>(info);
            // Publish, update and republish all end published; the GUID is made once and kept
            // across later publishes.
            if (i->dwAction & (DSPRINT_PUBLISH | DSPRINT_UPDATE | DSPRINT_REPUBLISH)) {
                p.action = DSPRINT_PUBLISH;
                if (p.guid.empty()) {
                    // A 64-bit FNV-1a hash of the name's UTF-16 units: its top 32 bits fill the
                    // first group and its low 48 bits the last, so one name always yields the same
                    // GUID.
                    std::uint64_t hash = 1469598103934665603ULL;
                    for (char16_t c : p.name) hash = (hash ^ c) * 1099511628211ULL;
                    char text[48];
                    std::snprintf(text, sizeof text, "{%08X-0000-4000-8000-%012llX}", static_cast<unsigned>(hash >> 32),
                                  static_cast<unsigned long long>(hash & 0xFFFFFFFFFFFFULL));
                    p.guid = U16(text);
                }
                p.attributes |= PRINTER_ATTRIBUTE_PUBLISHED;
            } else if (i->dwAction & DSPRINT_UNPUBLISH) {
                p.action = DSPRINT_UNPUBLISH;
                p.guid.clear();
                p.attributes &= ~PRINTER_ATTRIBUTE_PUBLISHED;
            } else {
                return Fail(ERROR_INVALID_PARAMETER);
            }
            break;
        }
        case 8:
        case 9: {
            auto* i = reinterpret_cast<PRINTER_INFO_8W*>(info);
            if (!i->pDevMode) return Fail(ERROR_INVALID_PARAMETER);
            p.devMode = DevModeBytes(i->pDevMode);
            break;
        }
        default:
            return Fail(ERROR_INVALID_LEVEL);
    }
    // UpdatePrinter gets the stored name so a rename can be applied; on success the handle follows
    // the new name, so later calls still find it.
    if (DWORD rc = UpdatePrinter(cur->name, p)) return Fail(rc);
    h->name = p.name;
    return TRUE;
}

BOOL EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed, LPDWORD returned) {
    if (!needed || !returned) return Fail(ERROR_INVALID_PARAMETER);
    *returned = 0;
    *needed = 0;
    if (!SpoolerUp()) return FALSE;
    // Only levels 1, 2, 4 and 5 enumerate, so PackLevel below always succeeds.
    if (level != 1 && level != 2 && level != 4 && level != 5) return Fail(ERROR_INVALID_LEVEL);
    std::vector<PrinterEntry> list;
    std::u16string def = DefaultPrinter();
    std::u16string n = Text(name);
    auto addLocal = [&] {
        for (const auto& p : Printers()) list.push_back(EntryOf(p, def));
    };
    // Walks the browse tree: an empty name at level 1 gives the three providers; an empty name at
    // other levels or this server gives local printers; the network provider gives domains; a
    // "\\server" gives its shares; any other name is taken as a domain.
    if (flags & PRINTER_ENUM_NAME) {
        if (n.empty() && level == 1) {
            list.push_back(Container(PRINTER_ENUM_ICON1, kNetworkProvider, u"Windows NT Remote Printers", u""));
            list.push_back(Container(PRINTER_ENUM_ICON1, kLocalProvider, kLocalProvider, u""));
            list.push_back(Container(PRINTER_ENUM_ICON1, kInternetProvider, kInternetProvider, u""));
        } else if (n.empty() || IsThisServer(n)) {
            addLocal();
        } else if (EqualNoCase(n, kNetworkProvider)) {
            // Domains are kept once each, without case, in order of first appearance, and empty
            // ones are skipped.
            std::vector<std::u16string> domains;
            for (const auto& s : net::Servers()) {
                bool seen = false;
                for (const auto& d : domains) seen = seen || EqualNoCase(d, s.domain);
                if (!seen && !s.domain.empty()) domains.push_back(s.domain);
            }
            for (const auto& d : domains) list.push_back(Container(PRINTER_ENUM_ICON2, d, d, u""));
        } else if (EqualNoCase(n, kLocalProvider) || EqualNoCase(n, kInternetProvider)) {
            // Nothing below these providers in the browse list.
        } else if (n.starts_with(u"\\\\")) {
            bool known = false;
            for (const auto& s : net::Servers()) known = known || EqualNoCase(u"\\\\" + s.name, n) || EqualNoCase(s.name, n);
            // A server the network does not know is ERROR_INVALID_NAME.
            if (!known) return Fail(ERROR_INVALID_NAME);
            for (const auto& r : RemotePrinters(n)) list.push_back(EntryOf(r));
        } else {
            bool domain = false;
            for (const auto& s : net::Servers()) {
                // This computer is left out of its own domain's servers; each row's description is
                // "\\S,comment".
                if (!EqualNoCase(s.domain, n) || net::IsThisComputer(s.name)) continue;
                domain = true;
                std::u16string server = u"\\\\" + s.name;
                list.push_back(Container(PRINTER_ENUM_ICON3, server, server + u"," + s.comment, s.comment));
            }
            // A domain holding only this computer succeeds with no rows; a name that no server's
            // domain matches is ERROR_INVALID_NAME.
            if (!domain) {
                for (const auto& s : net::Servers()) domain = domain || EqualNoCase(s.domain, n);
                if (!domain) return Fail(ERROR_INVALID_NAME);
            }
        }
    } else {
        // Without PRINTER_ENUM_NAME the name must be empty or this server.
        if (!n.empty() && !IsThisServer(n)) return Fail(ERROR_INVALID_NAME);
        if (flags & PRINTER_ENUM_LOCAL) addLocal();
        // The default printer is added alone only when the local list is not already included; a
        // default that is not a local printer adds nothing.
        if (flags & PRINTER_ENUM_DEFAULT && !(flags & PRINTER_ENUM_LOCAL)) {
            if (auto p = FindPrinter(def)) list.push_back(EntryOf(*p, def));
        }
        if (flags & PRINTER_ENUM_CONNECTIONS) {
            for (const auto& c : Connections()) {
                PrinterEntry e;
                // A connection to a known remote share gets its full entry; any other gets a
                // minimal network entry, e.g. "\\S\P" has server "\\S".
                if (auto r = FindRemotePrinter(c)) {
                    e = EntryOf(*r);
                } else {
                    e.name = c;
                    e.server = c.substr(0, c.find(u'\\', 2));
                    e.attributes = PRINTER_ATTRIBUTE_NETWORK;
                    e.description = c + u",,";
                }
                list.push_back(e);
            }
        }
    }
    pack::Result r;
    PackLevel(level, list, buffer, cbBuf, r);
    *needed = r.needed;
    // On a short buffer returned stays 0 while needed carries the size.
    if (!r.fits) return Fail(ERROR_INSUFFICIENT_BUFFER);
    *returned = static_cast<DWORD>(list.size());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// ---- adding and deleting ---------------------------------------------------------------

HANDLE AddPrinterW(LPWSTR serverName, DWORD level, LPBYTE info) {
    if (!SpoolerUp()) return nullptr;
    // A null or empty server name means this machine.
    if (serverName && *serverName && !IsThisServer(serverName)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return nullptr;
    }
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Administrator rights are checked before the information is read.
    if (!UserIsAdministrator()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto* i = reinterpret_cast<PRINTER_INFO_2W*>(info);
    // The add injection is keyed by the requested printer name.
    if (auto code = TakeInjection("add", Text(i->pPrinterName))) {
        SetLastError(code->empty() ? ERROR_ACCESS_DENIED : static_cast<DWORD>(std::stoul(*code)));
        return nullptr;
    }
    Printer p;
    p.name = Text(i->pPrinterName);
    p.share = Text(i->pShareName);
    p.port = Text(i->pPortName);
    p.driver = Text(i->pDriverName);
    p.comment = Text(i->pComment);
    p.location = Text(i->pLocation);
    p.devMode = DevModeBytes(i->pDevMode);
    p.sepFile = Text(i->pSepFile);
    p.printProcessor = Text(i->pPrintProcessor);
    p.datatype = Text(i->pDatatype);
    p.parameters = Text(i->pParameters);
    p.security = SecurityBytes(i->pSecurityDescriptor);
    p.attributes = i->Attributes;
    // A zero priority is stored as 1.
    p.priority = i->Priority ? i->Priority : 1;
    p.defaultPriority = i->DefaultPriority;
    p.startTime = i->StartTime;
    p.untilTime = i->UntilTime;
    if (!p.devMode.empty() && p.devMode.size() >= 64) std::memset(p.devMode.data(), 0, 64);  // the device name follows the printer
    // At most CCHDEVICENAME - 1 characters of the name go into the zeroed first 64 bytes, keeping
    // a null after them; e.g. a 40-character name keeps its first 31.
    if (!p.devMode.empty() && p.devMode.size() >= 64) {
        size_t n = std::min<size_t>(p.name.size(), CCHDEVICENAME - 1);
        std::memcpy(p.devMode.data(), p.name.data(), n * sizeof(WCHAR));
    }
    // AddPrinter's code becomes the last error, and the new printer is not made default here.
    if (DWORD rc = AddPrinter(p, false)) {
        SetLastError(rc);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    // The returned handle has all access and carries the stored name.
    return AddHandle(std::make_shared<PrinterHandle>(PrinterHandle::Type::Printer, p.name, PRINTER_ALL_ACCESS));
}

BOOL DeletePrinter(HANDLE printer) {
    if (!SpoolerUp()) return FALSE;
    auto h = LookupPrinter(printer);
    if (!h) return FALSE;
    if (h->type != PrinterHandle::Type::Printer) return Fail(ERROR_INVALID_HANDLE);
    // The qualified name reaches the model's delete by name rather than this handle overload.
    if (DWORD rc = host::spooler::DeletePrinter(h->name)) return Fail(rc);
    return TRUE;
}

// ---- the default printer and connections ------------------------------------------------

BOOL GetDefaultPrinterW(LPWSTR buffer, LPDWORD size) {
    // No spooler check here, so the default printer can be read while the Spooler is stopped.
    if (!size) return Fail(ERROR_INVALID_PARAMETER);
    std::u16string name = DefaultPrinter();
    if (name.empty()) return Fail(ERROR_FILE_NOT_FOUND);
    DWORD have = *size;
    *size = static_cast<DWORD>(name.size() + 1);
    if (!buffer || have < name.size() + 1) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    return TRUE;
}

BOOL SetDefaultPrinterW(LPCWSTR printerName) {
    if (!SpoolerUp()) return FALSE;
    std::optional<Printer> p;
    // A null or empty name picks the first printer Printers() returns; with no printers it is
    // ERROR_INVALID_PRINTER_NAME.
    if (!printerName || !*printerName) {
        auto all = Printers();
        if (all.empty()) return Fail(ERROR_INVALID_PRINTER_NAME);
        p = all.front();
    } else {
        p = FindPrinter(printerName);
    }
    // A name that is no local printer may still match a connection, which becomes default with
    // port "Ne00:"; the loop keeps the last match.
    if (!p && printerName) {
        for (const auto& c : Connections())
            if (EqualNoCase(c, printerName)) {
                Printer q;
                q.name = c;
                q.port = u"Ne00:";
                p = q;
            }
    }
    if (!p) return Fail(ERROR_INVALID_PRINTER_NAME);
    SetDefault(*p);
    Journal("spooler", "default printer \"" + U8(p->name) + "\"");
    return TRUE;
}

BOOL AddPrinterConnectionW(LPWSTR name) {
    if (!SpoolerUp()) return FALSE;
    // A null name or a connection AddConnection refuses gives ERROR_INVALID_PRINTER_NAME.
    if (!name || !AddConnection(name)) return Fail(ERROR_INVALID_PRINTER_NAME);
    return TRUE;
}

BOOL DeletePrinterConnectionW(LPWSTR name) {
    if (!SpoolerUp()) return FALSE;
    // A null name or a connection DeleteConnection refuses gives ERROR_INVALID_PRINTER_NAME.
    if (!name || !DeleteConnection(name)) return Fail(ERROR_INVALID_PRINTER_NAME);
    return TRUE;
}

// ---- printer data ------------------------------------------------------------------------

DWORD GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, LPDWORD type, LPBYTE data, DWORD size,
                        LPDWORD needed) {
    // A server handle answers from ServerValue before any key check, so keyName is ignored for it.
    if (IsServerHandle(printer)) {  // the server's values; the key does not matter
        if (!SpoolerUp()) return RPC_S_SERVER_UNAVAILABLE;
        if (!needed) return ERROR_INVALID_PARAMETER;
        auto v = ServerValue(valueName ? valueName : u"");
        return v ? ReturnData(*v, type, data, size, needed) : ERROR_FILE_NOT_FOUND;
    }
    std::u16string key;
    // An empty key name is refused before the handle is looked at.
    if (!keyName || !*keyName) return ERROR_INVALID_PARAMETER;
    if (DWORD rc = DataKey(printer, keyName, key)) return rc;
    // needed is checked only after the handle resolves.
    if (!needed) return ERROR_INVALID_PARAMETER;
    // A missing key and a missing value both give ERROR_FILE_NOT_FOUND.
    if (!reg::KeyExists(HKEY_LOCAL_MACHINE, key)) return ERROR_FILE_NOT_FOUND;
    auto v = reg::Get(HKEY_LOCAL_MACHINE, key, valueName ? valueName : u"");
    if (!v) return ERROR_FILE_NOT_FOUND;
    return ReturnData(*v, type, data, size, needed);
}

DWORD SetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, DWORD type, LPBYTE data, DWORD size) {
    std::u16string key;
    if (!keyName || !*keyName) return ERROR_INVALID_PARAMETER;
    if (DWORD rc = DataKey(printer, keyName, key)) return rc;
    Blob bytes;
    // Null data or a zero size writes an empty value.
    if (data && size) bytes.assign(data, data + size);
    // The registry's status is returned as the call's result.
    return static_cast<DWORD>(reg::Put(HKEY_LOCAL_MACHINE, key, valueName ? valueName : u"", type, bytes));
}

DWORD GetPrinterDataW(HANDLE printer, LPWSTR valueName, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed) {
    // The plain data calls use the printer's PrinterDriverData subkey.
    return GetPrinterDataExW(printer, u"PrinterDriverData", valueName, type, data, size, needed);
}

DWORD SetPrinterDataW(HANDLE printer, LPWSTR valueName, DWORD type, LPBYTE data, DWORD size) {
    return SetPrinterDataExW(printer, u"PrinterDriverData", valueName, type, data, size);
}

DWORD EnumPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPBYTE buffer, DWORD cbBuf, LPDWORD needed, LPDWORD returned) {
    std::u16string key;
    if (!keyName || !*keyName) return ERROR_INVALID_PARAMETER;
    if (DWORD rc = DataKey(printer, keyName, key)) return rc;
    if (!needed || !returned) return ERROR_INVALID_PARAMETER;
    *returned = 0;
    if (!reg::KeyExists(HKEY_LOCAL_MACHINE, key)) return ERROR_FILE_NOT_FOUND;
    auto values = reg::Values(HKEY_LOCAL_MACHINE, key);
    auto r = pack::Records<PRINTER_ENUM_VALUESW>(values.size(), buffer, cbBuf,
                                                  [&](size_t i, PRINTER_ENUM_VALUESW& o, pack::Packer& p) {
                                                      o.pValueName = p.Str(values[i].name);
                                                      // The value name's size is in bytes with the null,
                                                      // e.g. "Color" gives 12.
                                                      o.cbValueName = static_cast<DWORD>((values[i].name.size() + 1) * 2);
                                                      o.dwType = values[i].type;
                                                      o.pData = p.Bytes(values[i].data.data(), values[i].data.size());
                                                      o.cbData = static_cast<DWORD>(values[i].data.size());
                                                  });
    *needed = r.needed;
    // A short buffer gives ERROR_MORE_DATA with needed set and returned left at 0.
    if (!r.fits) return ERROR_MORE_DATA;
    *returned = static_cast<DWORD>(values.size());
    return ERROR_SUCCESS;
}

DWORD DeletePrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName) {
    std::u16string key;
    if (!keyName || !*keyName) return ERROR_INVALID_PARAMETER;
    if (DWORD rc = DataKey(printer, keyName, key)) return rc;
    // A missing value gives ERROR_FILE_NOT_FOUND before any deletion is tried.
    if (!reg::Get(HKEY_LOCAL_MACHINE, key, valueName ? valueName : u"")) return ERROR_FILE_NOT_FOUND;
    return static_cast<DWORD>(reg::DeleteValue(HKEY_LOCAL_MACHINE, key, valueName ? valueName : u""));
}

DWORD DeletePrinterKeyW(HANDLE printer, LPCWSTR keyName) {
    std::u16string key;
    if (!keyName || !*keyName) return ERROR_INVALID_PARAMETER;
    if (DWORD rc = DataKey(printer, keyName, key)) return rc;
    if (!reg::KeyExists(HKEY_LOCAL_MACHINE, key)) return ERROR_FILE_NOT_FOUND;
    // Deletes the subkey with everything under it; an empty key name was refused earlier, so the
    // printer's own key is never deleted this way.
    return static_cast<DWORD>(reg::DeleteTree(HKEY_LOCAL_MACHINE, key));
}
