/*
 * Implements the Net server and share queries and the WNet browse enumeration on top of the
 * simulated network state (Servers, Shares, TakeFault) and the machine's ini. NetServerGetInfo and
 * NetShareEnum each calloc one block that holds the fixed-size records first and their strings
 * after them, laid out by Packer, so a single NetApiBufferFree releases everything. WNetOpenEnumW
 * computes the complete result list up front into a NetEnum handle object. WNetEnumResourceW then
 * copies entries from that object's cursor into the caller's buffer, and WNetCloseEnum removes the
 * handle. NetServerGetInfo, NetShareEnum and WNetOpenEnumW first ask TakeFault whether a
 * configured error code should be returned instead.
 */
#include "host/net/netapi.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/net/netstate.h"

namespace host::net {
namespace {

// Fixed-size records first, their strings packed after them.
class Packer {
public:
    // text_ starts right after the recordBytes reserved for records. The caller must size block
    // for those records plus the TextBytes of every string it will Put.
    Packer(BYTE* block, size_t recordBytes) : block_(block), text_(block + recordBytes) {}
    // Copies s with a terminating zero at the text cursor and returns where it landed; Put(u"AB")
    // uses 6 bytes and advances text_ by 6.
    LPWSTR Put(std::u16string_view s) {
        auto* out = reinterpret_cast<LPWSTR>(text_);
        std::memcpy(out, s.data(), s.size() * sizeof(WCHAR));
        out[s.size()] = 0;
        text_ += (s.size() + 1) * sizeof(WCHAR);
        return out;
    }
    BYTE* Block() const { return block_; }

private:
    BYTE* block_;
    BYTE* text_;
};

// Bytes a string takes in a packed block, counting its terminating zero: 3 characters take 8
// bytes.
size_t TextBytes(std::u16string_view s) { return (s.size() + 1) * sizeof(WCHAR); }

// Remote servers always report the workstation, server and NT bits. For this computer, an ini
// [Network] ServerType replaces the whole value. Otherwise ProductType and two [Network] flags add
// bits: ProductType 3 with neither flag gives 0x1|0x2|0x1000|0x8000 = 0x9003.
DWORD ServerType(Machine& m, bool local) {
    DWORD type = SV_TYPE_WORKSTATION | SV_TYPE_SERVER | SV_TYPE_NT;
    if (!local) return type;
    auto& ini = m.Ini();
    if (ini.Has("Network", "ServerType")) return static_cast<DWORD>(ini.GetInt("Network", "ServerType"));
    // A missing ProductType counts as 1, which adds nothing to the base bits.
    const long long product = ini.GetInt("Windows", "ProductType", 1);
    if (product == 2) type |= SV_TYPE_DOMAIN_CTRL | SV_TYPE_SERVER_NT;
    if (product == 3) type |= SV_TYPE_SERVER_NT;
    if (ini.GetBool("Network", "BackupDomainController")) type |= SV_TYPE_DOMAIN_BAKCTRL | SV_TYPE_SERVER_NT;
    if (ini.GetBool("Network", "TerminalServer")) type |= SV_TYPE_TERMINALSERVER;
    return type;
}

// Any level other than 0 and 1 is sized as level 2; NetShareEnum rejects other levels before
// calling this.
size_t ShareRecordBytes(DWORD level) {
    return level == 0 ? sizeof(SHARE_INFO_0) : level == 1 ? sizeof(SHARE_INFO_1) : sizeof(SHARE_INFO_2);
}

// Record plus strings for one share at a level, matching what NetShareEnum later Puts: the name
// always, the remark from level 1 up, the path only at level 2.
size_t ShareBytes(DWORD level, const Share& s) {
    size_t n = ShareRecordBytes(level) + TextBytes(s.name);
    if (level >= 1) n += TextBytes(s.remark);
    if (level == 2) n += TextBytes(s.path);
    return n;
}

// ---- WNet enumeration -----------------------------------------------------------

struct Resource {
    DWORD type;
    DWORD displayType;
    DWORD usage;
    // Stored without the provider; the provider string is added to every entry only when it is
    // copied out.
    std::u16string remote;
    // An empty comment is returned as a null lpComment and takes no text bytes.
    std::u16string comment;
};

// Handle object holding the full result list computed by WNetOpenEnumW; next is the index of the
// first entry WNetEnumResourceW has not yet returned.
class NetEnum : public KernelObject {
public:
    NetEnum() : KernelObject(ObjectKind::Other) {}
    std::vector<Resource> items;
    size_t next = 0;
};

// Total bytes one entry takes in the caller's buffer: its record, the remote name, the comment if
// non-empty and the provider name, mirroring the Puts in WNetEnumResourceW.
size_t ResourceBytes(const Resource& r) {
    return sizeof(NETRESOURCEW) + TextBytes(r.remote) + (r.comment.empty() ? 0 : TextBytes(r.comment)) +
           TextBytes(kWindowsNetworkProvider);
}

// Drops every leading backslash, so \\SRV and SRV give the same name.
std::u16string StripSlashes(std::u16string_view s) {
    while (!s.empty() && s.front() == u'\\') s.remove_prefix(1);
    return std::u16string(s);
}

}  // namespace
}  // namespace host::net

using namespace host;
using namespace host::net;

// Returns zeroed memory; a zero count still allocates one byte, so success always yields a
// non-null pointer.
NET_API_STATUS NetApiBufferAllocate(DWORD byteCount, LPVOID* buffer) {
    if (!buffer) return ERROR_INVALID_PARAMETER;
    *buffer = std::calloc(1, byteCount ? byteCount : 1);
    return *buffer ? NERR_Success : ERROR_NOT_ENOUGH_MEMORY;
}

// Also frees the blocks that NetServerGetInfo and NetShareEnum return, since those come from
// calloc too; freeing null does nothing.
NET_API_STATUS NetApiBufferFree(LPVOID buffer) {
    std::free(buffer);
    return NERR_Success;
}

NET_API_STATUS NetServerGetInfo(LMSTR serverName, DWORD level, LPBYTE* buffer) {
    if (!buffer) return ERROR_INVALID_PARAMETER;
    *buffer = nullptr;
    // Checked before the level, so a configured fault wins even for an unsupported level;
    // NetShareEnum checks the level first.
    if (DWORD fault = TakeFault("NetServerGetInfo")) return fault;
    if (level != 100 && level != 101) return ERROR_INVALID_LEVEL;
    Machine& m = Machine::Current();
    // A null or empty name, ".", and this computer's name (with or without leading backslashes)
    // all mean the local machine.
    const bool local = !serverName || IsThisComputer(serverName);
    std::u16string name = U16(ComputerName()), comment;
    if (!local) {
        bool found = false;
        // Case-insensitive match on the name without backslashes. The loop does not stop at a
        // match, so the last matching server supplies the name and comment.
        for (const auto& s : Servers())
            if (EqualNoCase(s.name, StripSlashes(serverName))) {
                name = s.name;
                comment = s.comment;
                found = true;
            }
        if (!found) return ERROR_BAD_NETPATH;
    }
    // Local results keep an empty comment, which is still packed as a lone terminating zero.
    const size_t record = level == 100 ? sizeof(SERVER_INFO_100) : sizeof(SERVER_INFO_101);
    auto* block = static_cast<BYTE*>(std::calloc(1, record + TextBytes(name) + TextBytes(comment)));
    Packer pack(block, record);
    if (level == 100) {
        auto* info = reinterpret_cast<SERVER_INFO_100*>(block);
        info->sv100_platform_id = PLATFORM_ID_NT;
        info->sv100_name = pack.Put(name);
    } else {
        auto* info = reinterpret_cast<SERVER_INFO_101*>(block);
        info->sv101_platform_id = PLATFORM_ID_NT;
        info->sv101_name = pack.Put(name);
        // The version falls back to 6.1 when the ini lacks these keys.
        info->sv101_version_major = static_cast<DWORD>(m.Ini().GetInt("Windows", "MajorVersion", 6));
        info->sv101_version_minor = static_cast<DWORD>(m.Ini().GetInt("Windows", "MinorVersion", 1));
        info->sv101_type = ServerType(m, local);
        info->sv101_comment = pack.Put(comment);
    }
    *buffer = block;
    return NERR_Success;
}

// Hands out the entries from the resume position that fit in the preferred
// length (always at least one, so a caller's loop advances); ERROR_MORE_DATA
// with the resume position moved when more remain.
NET_API_STATUS NetShareEnum(LMSTR serverName, DWORD level, LPBYTE* buffer, DWORD preferredMaximumLength,
                            LPDWORD entriesRead, LPDWORD totalEntries, LPDWORD resumeHandle) {
    if (!buffer || !entriesRead || !totalEntries) return ERROR_INVALID_PARAMETER;
    *buffer = nullptr;
    *entriesRead = *totalEntries = 0;
    if (level != 0 && level != 1 && level != 2) return ERROR_INVALID_LEVEL;
    if (DWORD fault = TakeFault("NetShareEnum")) return fault;
    // An empty view means this computer; an unknown remote server gives nullopt and
    // ERROR_BAD_NETPATH.
    auto shares = Shares(serverName ? std::u16string_view(serverName) : std::u16string_view());
    if (!shares) return ERROR_BAD_NETPATH;
    // The resume handle is an index into the share list. A start at or past the end returns
    // success with nothing read and no buffer.
    const size_t start = resumeHandle ? *resumeHandle : 0;
    if (start >= shares->size()) return NERR_Success;

    size_t count = 0, bytes = 0;
    // Sizes entries greedily: the first is always taken, and later ones only while the running
    // total stays within the preferred length. With 60-byte entries and a limit of 100, the first
    // fits (60) and the second would make 120, so count is 1.
    for (size_t i = start; i < shares->size(); ++i) {
        size_t more = ShareBytes(level, (*shares)[i]);
        if (count > 0 && preferredMaximumLength != MAX_PREFERRED_LENGTH && bytes + more > preferredMaximumLength)
            break;
        bytes += more;
        ++count;
    }
    auto* block = static_cast<BYTE*>(std::calloc(1, bytes));
    // The records for all count entries sit together at the start, with every string after them;
    // bytes already covers both parts.
    Packer pack(block, ShareRecordBytes(level) * count);
    for (size_t k = 0; k < count; ++k) {
        const Share& s = (*shares)[start + k];
        if (level == 0) {
            reinterpret_cast<SHARE_INFO_0*>(block)[k].shi0_netname = pack.Put(s.name);
        } else if (level == 1) {
            auto& r = reinterpret_cast<SHARE_INFO_1*>(block)[k];
            r.shi1_netname = pack.Put(s.name);
            r.shi1_type = s.type;
            r.shi1_remark = pack.Put(s.remark);
        } else {
            auto& r = reinterpret_cast<SHARE_INFO_2*>(block)[k];
            r.shi2_netname = pack.Put(s.name);
            r.shi2_type = s.type;
            r.shi2_remark = pack.Put(s.remark);
            r.shi2_permissions = 0;
            r.shi2_max_uses = 0xFFFFFFFF;
            r.shi2_current_uses = 0;
            r.shi2_path = pack.Put(s.path);
            r.shi2_passwd = nullptr;
        }
    }
    *buffer = block;
    *entriesRead = static_cast<DWORD>(count);
    *totalEntries = static_cast<DWORD>(shares->size() - start);
    const bool more = start + count < shares->size();
    // The handle resets to 0 once the list is exhausted, so a caller's next enumeration loop
    // starts from the beginning.
    if (resumeHandle) *resumeHandle = more ? static_cast<DWORD>(start + count) : 0;
    return more ? ERROR_MORE_DATA : NERR_Success;
}

DWORD WNetOpenEnumW(DWORD scope, DWORD type, DWORD usage, LPNETRESOURCEW netResource, LPHANDLE enumHandle) {
    // Sets the thread's last error and returns the same code; every failure path below goes
    // through it.
    auto fail = [](DWORD code) {
        SetLastError(code);
        return code;
    };
    if (!enumHandle) return fail(ERROR_INVALID_PARAMETER);
    *enumHandle = nullptr;
    if (scope != RESOURCE_CONNECTED && scope != RESOURCE_GLOBALNET && scope != RESOURCE_REMEMBERED &&
        scope != RESOURCE_CONTEXT)
        return fail(ERROR_INVALID_PARAMETER);
    if (type > RESOURCETYPE_PRINT) return fail(ERROR_INVALID_PARAMETER);
    if (DWORD fault = TakeFault("WNetOpenEnumW")) return fail(fault);
    auto e = std::make_shared<NetEnum>();
    // A usage of 0 asks for both containers and connectable shares; otherwise each flag selects
    // its own kind.
    const bool containers = usage == 0 || (usage & RESOURCEUSAGE_CONTAINER);
    const bool connectables = usage == 0 || (usage & RESOURCEUSAGE_CONNECTABLE);

    auto servers = Servers();
    // Adds one container entry, named with a double backslash before the server name, for each
    // server whose domain matches case-insensitively. Servers() lists this computer first, so this
    // computer appears in its own domain.
    auto addServers = [&](std::u16string_view domain) {
        for (const auto& s : servers)
            if (EqualNoCase(s.domain, domain) && containers)
                e->items.push_back({RESOURCETYPE_ANY, RESOURCEDISPLAYTYPE_SERVER, RESOURCEUSAGE_CONTAINER,
                                    u"\\\\" + s.name, s.comment});
    };
    // Connected and remembered scopes yield an open handle with no entries, so the first
    // WNetEnumResourceW call returns ERROR_NO_MORE_ITEMS.
    if (scope == RESOURCE_CONNECTED || scope == RESOURCE_REMEMBERED) {
        // No connections are made on the simulated network.
    } else if (scope == RESOURCE_CONTEXT) {
        // Context scope lists the servers in this computer's domain, taken from [User] Domain.
        addServers(U16(DomainName()));
    } else if (!netResource) {
        // Global scope with no starting resource returns the single provider entry as the root of
        // the browse tree.
        if (containers)
            e->items.push_back({RESOURCETYPE_ANY, RESOURCEDISPLAYTYPE_NETWORK, RESOURCEUSAGE_CONTAINER,
                                kWindowsNetworkProvider, u""});
    } else {
        // The starting resource must be a container or carry no usage at all.
        if (netResource->dwUsage != 0 && !(netResource->dwUsage & RESOURCEUSAGE_CONTAINER))
            return fail(ERROR_NOT_CONTAINER);
        std::u16string remote = netResource->lpRemoteName ? netResource->lpRemoteName : u"";
        DWORD display = netResource->dwDisplayType;
        // A generic display type is inferred from the remote name. An empty name or the provider
        // name means the whole network, a leading double backslash means a server, and anything
        // else a domain, so "WORKGROUP" is treated as a domain.
        if (display == RESOURCEDISPLAYTYPE_GENERIC)
            display = remote.empty() || EqualNoCase(remote, kWindowsNetworkProvider) ? RESOURCEDISPLAYTYPE_NETWORK
                      : remote.rfind(u"\\\\", 0) == 0 ? RESOURCEDISPLAYTYPE_SERVER
                                                      : RESOURCEDISPLAYTYPE_DOMAIN;
        if (display == RESOURCEDISPLAYTYPE_NETWORK) {
            // Collects distinct domains in server order, compared case-insensitively and kept in
            // the spelling first seen.
            std::vector<std::u16string> domains;
            for (const auto& s : servers) {
                bool seen = false;
                for (const auto& d : domains) seen = seen || EqualNoCase(d, s.domain);
                if (!seen) domains.push_back(s.domain);
            }
            if (containers)
                for (const auto& d : domains)
                    e->items.push_back({RESOURCETYPE_ANY, RESOURCEDISPLAYTYPE_DOMAIN, RESOURCEUSAGE_CONTAINER, d, u""});
        } else if (display == RESOURCEDISPLAYTYPE_DOMAIN) {
            bool known = false;
            for (const auto& s : servers) known = known || EqualNoCase(s.domain, remote);
            // A domain that no server belongs to is rejected rather than returned as an empty
            // list.
            if (!known) return fail(ERROR_BAD_NETPATH);
            addServers(remote);
        } else if (display == RESOURCEDISPLAYTYPE_SERVER) {
            std::u16string server = StripSlashes(remote);
            auto shares = Shares(server);
            if (!shares) return fail(ERROR_BAD_NETPATH);
            for (const auto& s : *shares) {
                const DWORD base = s.type & 0xFF;
                // Hidden from browsing: shares flagged special, names ending in $, and the IPC and
                // device types, judged on the low byte of type. This keeps the seeded ADMIN$, C$,
                // IPC$ and print$ out of the list.
                if ((s.type & STYPE_SPECIAL) || (!s.name.empty() && s.name.back() == u'$') || base == STYPE_IPC || base == STYPE_DEVICE) continue;
                const DWORD rtype = base == STYPE_PRINTQ ? RESOURCETYPE_PRINT : RESOURCETYPE_DISK;
                // Print queues are listed as printer resources and everything else as disk. The
                // type argument filters them, and a usage without connectables drops all shares.
                if ((type != RESOURCETYPE_ANY && type != rtype) || !connectables) continue;
                e->items.push_back({rtype, RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE,
                                    u"\\\\" + server + u"\\" + s.name, s.remark});
            }
        } else {
            // Share and other display types cannot be opened as containers.
            return fail(ERROR_NOT_CONTAINER);
        }
    }
    *enumHandle = AddHandle(e);
    SetLastError(NO_ERROR);
    return NO_ERROR;
}

DWORD WNetEnumResourceW(HANDLE enumHandle, LPDWORD count, LPVOID buffer, LPDWORD bufferSize) {
    auto fail = [](DWORD code) {
        SetLastError(code);
        return code;
    };
    auto e = std::dynamic_pointer_cast<NetEnum>(LookupHandle(enumHandle));
    if (!e) return fail(ERROR_INVALID_HANDLE);
    // A null buffer is allowed only with a size of zero, which is how a caller asks for the size
    // it needs.
    if (!count || !bufferSize || (!buffer && *bufferSize)) return fail(ERROR_INVALID_PARAMETER);
    // Once every entry has been returned, each further call fails with ERROR_NO_MORE_ITEMS and
    // count 0.
    if (e->next >= e->items.size()) {
        *count = 0;
        return fail(ERROR_NO_MORE_ITEMS);
    }
    // How many fit.
    const DWORD wanted = *count == 0 ? 0xFFFFFFFF : *count;
    size_t n = 0, records = 0, texts = 0;
    for (size_t i = e->next; i < e->items.size() && n < wanted; ++i) {
        size_t rb = sizeof(NETRESOURCEW), tb = ResourceBytes(e->items[i]) - sizeof(NETRESOURCEW);
        // Records are laid out before all text, so the fit test adds the new record and its
        // strings to both running totals. Entries are taken whole or not at all.
        if (records + rb + texts + tb > *bufferSize) break;
        records += rb;
        texts += tb;
        ++n;
    }
    if (n == 0) {
        *bufferSize = static_cast<DWORD>(ResourceBytes(e->items[e->next]));
        return fail(ERROR_MORE_DATA);
    }
    auto* block = static_cast<BYTE*>(buffer);
    // Only the part of the caller's buffer that gets filled is cleared.
    std::memset(block, 0, records + texts);
    Packer pack(block, records);
    auto* out = reinterpret_cast<NETRESOURCEW*>(block);
    for (size_t k = 0; k < n; ++k) {
        const Resource& r = e->items[e->next + k];
        // Every entry reports global scope and no local name, whatever scope the enumeration was
        // opened with.
        out[k].dwScope = RESOURCE_GLOBALNET;
        out[k].dwType = r.type;
        out[k].dwDisplayType = r.displayType;
        out[k].dwUsage = r.usage;
        out[k].lpLocalName = nullptr;
        out[k].lpRemoteName = pack.Put(r.remote);
        out[k].lpComment = r.comment.empty() ? nullptr : pack.Put(r.comment);
        out[k].lpProvider = pack.Put(kWindowsNetworkProvider);
    }
    // The cursor advances only after a successful copy, so a failed call can be retried from the
    // same entry.
    e->next += n;
    *count = static_cast<DWORD>(n);
    SetLastError(NO_ERROR);
    return NO_ERROR;
}

// Only handles holding a NetEnum are closed; a handle of another kind passed here is left open and
// reported invalid.
DWORD WNetCloseEnum(HANDLE enumHandle) {
    if (!std::dynamic_pointer_cast<NetEnum>(LookupHandle(enumHandle))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR_INVALID_HANDLE;
    }
    RemoveHandle(enumHandle);
    SetLastError(NO_ERROR);
    return NO_ERROR;
}

namespace {
// Each SystemExport pairs a DLL name and an export name with one of the functions above.
SystemExport g_export_NetServerGetInfo("netapi32.dll", "NetServerGetInfo", AsProc(&NetServerGetInfo));
SystemExport g_export_NetShareEnum("netapi32.dll", "NetShareEnum", AsProc(&NetShareEnum));
SystemExport g_export_NetApiBufferAllocate("netapi32.dll", "NetApiBufferAllocate", AsProc(&NetApiBufferAllocate));
SystemExport g_export_NetApiBufferFree("netapi32.dll", "NetApiBufferFree", AsProc(&NetApiBufferFree));
SystemExport g_export_WNetOpenEnumW("mpr.dll", "WNetOpenEnumW", AsProc(&WNetOpenEnumW));
SystemExport g_export_WNetEnumResourceW("mpr.dll", "WNetEnumResourceW", AsProc(&WNetEnumResourceW));
SystemExport g_export_WNetCloseEnum("mpr.dll", "WNetCloseEnum", AsProc(&WNetCloseEnum));
}  // namespace
