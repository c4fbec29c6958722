// NetServerGetInfo, NetShareEnum and the WNet enumeration over the simulated network.
#include <gtest/gtest.h>

#include <vector>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/net/netapi.h"
#include "host/spooler/winspool.h"
#include "tests/support/temp_machine.h"

namespace net_netapi_test {

using namespace testsupport;

// Runs a machine tool command and fails the test if the exit code is not 0, printing the tool's
// error output. The fatal assertion returns only from this helper, so the calling test goes on
// after a failure.
void Tool(const std::vector<std::string>& args) {
    auto r = MachineTool(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

// Lists the local machine's share names at level 0. It calls NetShareEnum again with the same
// resume handle for as long as the call reports ERROR_MORE_DATA, and stores the number of calls in
// *calls when that pointer is given.
std::vector<std::string> ShareNames(DWORD preferred, int* calls = nullptr) {
    std::vector<std::string> names;
    // Starting at 0 makes the first call begin at the first share. Each call moves the handle past
    // the entries it returned.
    DWORD resume = 0;
    NET_API_STATUS status;
    int n = 0;
    do {
        LPBYTE buf = nullptr;
        DWORD read = 0, total = 0;
        // `preferred` caps the bytes the server puts in one buffer. The test at 81 shows that a
        // value of 1 still returns one entry per call.
        status = NetShareEnum(nullptr, 0, &buf, preferred, &read, &total, &resume);
        EXPECT_TRUE(status == NERR_Success || status == ERROR_MORE_DATA) << status;
        for (DWORD i = 0; i < read; ++i) names.push_back(host::U8(reinterpret_cast<SHARE_INFO_0*>(buf)[i].shi0_netname));
        // Each round's buffer is freed before the next call overwrites `buf`.
        NetApiBufferFree(buf);
        ++n;
    } while (status == ERROR_MORE_DATA && n < 100);
    if (calls) *calls = n;
    return names;
}

// Each row starts a fresh machine from a preset, applies Network overrides from its ini, and
// expects the exact server type bits. The last row shows that an explicit ServerType value is
// reported unchanged.
TEST(NetServerInfo, TypeBitsFollowTheMachine) {
    struct Case {
        const char* preset;
        std::vector<std::pair<std::string, std::string>> ini;
        DWORD type;
    };
    const Case cases[] = {
        {"win7-x64", {}, 0x1003},
        {"2003r2-x64", {}, 0x9003},
        {"2003r2-x64", {{"TerminalServer", "yes"}}, 0x2009003},
        {"2008r2-core", {{"BackupDomainController", "yes"}}, 0x9013},
        {"win7-x64", {{"ServerType", "0x800b"}}, 0x800b},
    };
    for (const auto& c : cases) {
        TempMachine m(c.preset);
        // Each override is written before NetServerGetInfo runs, so the call sees it.
        for (const auto& [k, v] : c.ini) m.SetIni("Network", k, v);
        LPBYTE buf = nullptr;
        // A null server name means the local machine. Level 101 fills a SERVER_INFO_101.
        ASSERT_EQ(NetServerGetInfo(nullptr, 101, &buf), NERR_Success);
        auto* info = reinterpret_cast<SERVER_INFO_101*>(buf);
        EXPECT_EQ(info->sv101_type, c.type) << c.preset;
        EXPECT_EQ(info->sv101_platform_id, PLATFORM_ID_NT);
        EXPECT_FALSE(host::U8(info->sv101_name).empty());
        NetApiBufferFree(buf);
    }
    // Changes ProductType in the Windows section. Only the two bits named at 68 are checked, and
    // the mask hides every other bit.
    TempMachine dc("2003r2-x64");
    dc.SetIni("Windows", "ProductType", "2");
    LPBYTE buf = nullptr;
    ASSERT_EQ(NetServerGetInfo(nullptr, 101, &buf), NERR_Success);
    EXPECT_EQ(reinterpret_cast<SERVER_INFO_101*>(buf)->sv101_type & (SV_TYPE_DOMAIN_CTRL | SV_TYPE_SERVER_NT),
              SV_TYPE_DOMAIN_CTRL | SV_TYPE_SERVER_NT);
    NetApiBufferFree(buf);
    // Only level 101 is tried with success here. Level 102 is refused with ERROR_INVALID_LEVEL.
    EXPECT_EQ(NetServerGetInfo(nullptr, 102, &buf), ERROR_INVALID_LEVEL);
    // A server name the simulated network does not know gives ERROR_BAD_NETPATH, not an empty
    // result.
    EXPECT_EQ(NetServerGetInfo(const_cast<LMSTR>(u"\\\\NOSUCH"), 101, &buf), ERROR_BAD_NETPATH);
}

TEST_F(MachineTest, ShareEnumerationWholeAndInPieces) {
    // "." names this computer. The new printer share comes after the four built-in shares in every
    // listing below.
    Tool({"net", "share", "add", ".", "LP100", "--printer", "--remark", "Ordal LP-100"});
    const std::vector<std::string> all = {"ADMIN$", "C$", "IPC$", "print$", "LP100"};
    int calls = 0;
    // With no size cap, the whole list comes back in one call.
    EXPECT_EQ(ShareNames(MAX_PREFERRED_LENGTH, &calls), all);
    EXPECT_EQ(calls, 1);
    // A 1-byte cap still yields one entry per call: 5 shares take 5 calls, and only the last one
    // returns NERR_Success.
    EXPECT_EQ(ShareNames(1, &calls), all);  // one entry per call
    EXPECT_EQ(calls, 5);
    // How many entries fit in 60 bytes depends on the entry sizes, so the test checks only that
    // more than one call was needed.
    EXPECT_EQ(ShareNames(60, &calls), all);
    EXPECT_GT(calls, 1);

    LPBYTE buf = nullptr;
    DWORD read = 0, total = 0, resume = 0;
    // Level 2 with a resume handle and no size cap returns everything, so `read` equals `total`.
    ASSERT_EQ(NetShareEnum(nullptr, 2, &buf, MAX_PREFERRED_LENGTH, &read, &total, &resume), NERR_Success);
    ASSERT_EQ(read, 5u);
    EXPECT_EQ(total, 5u);
    auto* shares = reinterpret_cast<SHARE_INFO_2*>(buf);
    // Index 4 is LP100, the share added last. --printer makes it a print queue.
    EXPECT_EQ(shares[4].shi2_type, STYPE_PRINTQ);
    NetApiBufferFree(buf);
    // An unsupported level is refused with ERROR_INVALID_LEVEL. A null resume pointer is accepted.
    EXPECT_EQ(NetShareEnum(nullptr, 7, &buf, MAX_PREFERRED_LENGTH, &read, &total, nullptr), ERROR_INVALID_LEVEL);
}

TEST_F(MachineTest, ShareEnumerationFailsWhileTheServerServiceIsDown) {
    // Makes the next two NetShareEnum calls fail with the given status. The third call succeeds
    // again.
    Tool({"net", "fail", "NetShareEnum", "2114", "--times", "2"});
    LPBYTE buf = nullptr;
    DWORD read = 0, total = 0;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(NetShareEnum(nullptr, 0, &buf, MAX_PREFERRED_LENGTH, &read, &total, nullptr), NERR_ServerNotStarted);
    // No buffer is handed out on failure, so there is nothing to free.
    EXPECT_EQ(buf, nullptr);
    ASSERT_EQ(NetShareEnum(nullptr, 0, &buf, MAX_PREFERRED_LENGTH, &read, &total, nullptr), NERR_Success);
    NetApiBufferFree(buf);

    // Without --times the failure stays until the code is set to 0, as at 110.
    Tool({"net", "fail", "NetShareEnum", "2114"});  // until cleared
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(NetShareEnum(nullptr, 0, &buf, MAX_PREFERRED_LENGTH, &read, &total, nullptr), NERR_ServerNotStarted);
    Tool({"net", "fail", "NetShareEnum", "0"});
    ASSERT_EQ(NetShareEnum(nullptr, 0, &buf, MAX_PREFERRED_LENGTH, &read, &total, nullptr), NERR_Success);
    NetApiBufferFree(buf);
}

// The NETRESOURCEW fields the tests compare, with strings in UTF-8. The defaulted == lets whole
// vectors of entries be compared at once.
struct Item {
    std::string remote;
    DWORD type;
    DWORD display;
    DWORD usage;
    std::string comment;
    bool operator==(const Item&) const = default;
};

// Every resource under `parent`, read through a buffer of `bufferBytes`.
std::vector<Item> Enumerate(NETRESOURCEW* parent, DWORD type = RESOURCETYPE_ANY, DWORD bufferBytes = 16384) {
    HANDLE e = nullptr;
    // Scope RESOURCE_GLOBALNET, usage 0. A null parent opens the top level, where the providers
    // are listed.
    EXPECT_EQ(WNetOpenEnumW(RESOURCE_GLOBALNET, type, 0, parent, &e), NO_ERROR);
    std::vector<Item> out;
    std::vector<BYTE> buf(bufferBytes);
    // Rounds continue until ERROR_NO_MORE_ITEMS. The cap of 100 rounds ends a walk that never
    // finishes.
    for (int guard = 0; guard < 100; ++guard) {
        // A count of 0xFFFFFFFF asks for as many entries as fit. `size` is reset every round
        // because the call writes back to it (see 200-201).
        DWORD count = 0xFFFFFFFF, size = bufferBytes;
        DWORD r = WNetEnumResourceW(e, &count, buf.data(), &size);
        // ERROR_NO_MORE_ITEMS is the normal end. Any other error is recorded and stops the walk.
        if (r == ERROR_NO_MORE_ITEMS) break;
        EXPECT_EQ(r, NO_ERROR);
        if (r != NO_ERROR) break;
        // The returned entries are read as an array at the start of the buffer.
        auto* res = reinterpret_cast<NETRESOURCEW*>(buf.data());
        for (DWORD i = 0; i < count; ++i) {
            EXPECT_EQ(host::U8(res[i].lpProvider), "Microsoft Windows Network");
            // A null comment becomes "", so entries without a comment equal Items written with "".
            out.push_back({host::U8(res[i].lpRemoteName), res[i].dwType, res[i].dwDisplayType, res[i].dwUsage,
                           res[i].lpComment ? host::U8(res[i].lpComment) : ""});
        }
    }
    // The handle is closed after a failed round too.
    EXPECT_EQ(WNetCloseEnum(e), NO_ERROR);
    return out;
}

// Builds a parent for WNetOpenEnumW: global scope, container usage, the given display type, and
// zero in every other field. The struct keeps the pointer to `remote`, so the string must outlive
// the struct.
NETRESOURCEW Container(const char16_t* remote, DWORD display) {
    NETRESOURCEW r{};
    r.dwScope = RESOURCE_GLOBALNET;
    r.dwDisplayType = display;
    r.dwUsage = RESOURCEUSAGE_CONTAINER;
    r.lpRemoteName = const_cast<LPWSTR>(remote);
    return r;
}

TEST_F(MachineTest, WNetWalksProvidersDomainsServersAndShares) {
    // PRNSRV1 joins the default workgroup. OFFICE-SRV goes into its own OFFICE domain.
    Tool({"net", "server", "add", "PRNSRV1", "--comment", "Print server"});
    Tool({"net", "server", "add", "OFFICE-SRV", "--domain", "OFFICE"});
    // Written in lower case, yet the share is listed under \\PRNSRV1 at 185, so server names match
    // regardless of case.
    Tool({"net", "share", "add", "prnsrv1", "LP100", "--printer", "--remark", "Ordal LP-100"});
    Tool({"net", "share", "add", "PRNSRV1", "Docs"});
    Tool({"net", "share", "add", "PRNSRV1", "Hidden$"});
    Tool({"net", "share", "add", "PRNSRV1", "LP200", "--printer"});

    // The top level holds a single provider entry, and it has no comment.
    const auto top = Enumerate(nullptr);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0], (Item{"Microsoft Windows Network", RESOURCETYPE_ANY, RESOURCEDISPLAYTYPE_NETWORK,
                            RESOURCEUSAGE_CONTAINER, ""}));

    auto network = Container(u"Microsoft Windows Network", RESOURCEDISPLAYTYPE_NETWORK);
    // The workgroup comes first, then the domain created by the --domain option.
    const auto domains = Enumerate(&network);
    ASSERT_EQ(domains.size(), 2u);
    EXPECT_EQ(domains[0].remote, "WORKGROUP");
    EXPECT_EQ(domains[1].remote, "OFFICE");
    EXPECT_EQ(domains[1].display, RESOURCEDISPLAYTYPE_DOMAIN);

    auto workgroup = Container(u"WORKGROUP", RESOURCEDISPLAYTYPE_DOMAIN);
    const std::vector<Item> servers = {
        {"\\\\ORDAL-PC", RESOURCETYPE_ANY, RESOURCEDISPLAYTYPE_SERVER, RESOURCEUSAGE_CONTAINER, ""},
        {"\\\\PRNSRV1", RESOURCETYPE_ANY, RESOURCEDISPLAYTYPE_SERVER, RESOURCEUSAGE_CONTAINER, "Print server"},
    };
    // OFFICE-SRV belongs to OFFICE and so is not listed here. This computer is listed with an
    // empty comment.
    EXPECT_EQ(Enumerate(&workgroup), servers);

    auto server = Container(u"\\\\PRNSRV1", RESOURCEDISPLAYTYPE_SERVER);
    const std::vector<Item> printers = {
        {"\\\\PRNSRV1\\LP100", RESOURCETYPE_PRINT, RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE,
         "Ordal LP-100"},
        {"\\\\PRNSRV1\\LP200", RESOURCETYPE_PRINT, RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE, ""},
    };
    // The print filter keeps LP100 and LP200. Each share's remark becomes its comment, and LP200
    // has none.
    EXPECT_EQ(Enumerate(&server, RESOURCETYPE_PRINT), printers);
    // The three are LP100, LP200 and Docs.
    EXPECT_EQ(Enumerate(&server).size(), 3u);  // and Docs; hidden shares are not browsed
    // A buffer that holds one entry at a time gives the same list.
    EXPECT_EQ(Enumerate(&server, RESOURCETYPE_PRINT, sizeof(NETRESOURCEW) + 120), printers);
}

TEST_F(MachineTest, WNetBufferAndHandleErrors) {
    HANDLE e = nullptr;
    ASSERT_EQ(WNetOpenEnumW(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0, nullptr, &e), NO_ERROR);
    BYTE small[16];
    DWORD count = 1, size = sizeof small;
    // Sixteen bytes cannot hold one entry. The call reports ERROR_MORE_DATA and writes the needed
    // size back into `size`.
    EXPECT_EQ(WNetEnumResourceW(e, &count, small, &size), ERROR_MORE_DATA);
    // The needed size is more than the struct, because the entry's strings need room in the same
    // buffer.
    EXPECT_GT(size, sizeof(NETRESOURCEW));
    std::vector<BYTE> buf(size);
    count = 1;
    // A buffer of exactly the reported size takes the one entry.
    EXPECT_EQ(WNetEnumResourceW(e, &count, buf.data(), &size), NO_ERROR);
    EXPECT_EQ(count, 1u);
    // The top level has only one entry, so the next call finds nothing more.
    EXPECT_EQ(WNetEnumResourceW(e, &count, buf.data(), &size), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(WNetCloseEnum(e), NO_ERROR);
    // Once closed, the handle is invalid, and a second close is refused.
    EXPECT_EQ(WNetCloseEnum(e), ERROR_INVALID_HANDLE);

    auto unknown = Container(u"\\\\NOSUCH", RESOURCEDISPLAYTYPE_SERVER);
    // An unknown server is rejected when the enumeration is opened, not on the first read.
    EXPECT_EQ(WNetOpenEnumW(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0, &unknown, &e), ERROR_BAD_NETPATH);
    auto share = Container(u"\\\\ORDAL-PC\\print$", RESOURCEDISPLAYTYPE_SHARE);
    share.dwUsage = RESOURCEUSAGE_CONNECTABLE;
    // A share is connectable, not a container, so it cannot be opened as a parent.
    EXPECT_EQ(WNetOpenEnumW(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0, &share, &e), ERROR_NOT_CONTAINER);
}

// This computer shares each shared printer as a print queue under its share
// name, for as long as the printer is there and shared; a share name in use
// is refused to a printer and to a new share alike.
TEST_F(MachineTest, SharedPrintersAreShares) {
    Tool({"driver", "add", "Other Maker PS", "--env", "x64"});
    // Shared under the name LAB, with a comment. Front at 224 stays unshared.
    Tool({"printer", "add", "Lab Laser", "--driver", "Other Maker PS", "--port", "LPT1:", "--share", "LAB",
          "--comment", "Second floor"});
    Tool({"printer", "add", "Front", "--driver", "Other Maker PS", "--port", "LPT2:"});
    struct Share {
        std::string name;
        DWORD type;
        std::string remark, path;
        bool operator==(const Share&) const = default;
    };
    // Reads every local share at level 2 in one call and returns the fields that are compared.
    auto shares = [] {
        std::vector<Share> out;
        LPBYTE buf = nullptr;
        DWORD read = 0, total = 0;
        EXPECT_EQ(NetShareEnum(nullptr, 2, &buf, MAX_PREFERRED_LENGTH, &read, &total, nullptr), NERR_Success);
        for (DWORD i = 0; i < read; ++i) {
            const SHARE_INFO_2& s = reinterpret_cast<SHARE_INFO_2*>(buf)[i];
            out.push_back({host::U8(s.shi2_netname), s.shi2_type, host::U8(s.shi2_remark), host::U8(s.shi2_path)});
        }
        NetApiBufferFree(buf);
        return out;
    };
    // For a printer share, the path is the printer's name followed by ",LocalsplOnly", and the
    // remark is the printer's comment.
    const Share lab{"LAB", STYPE_PRINTQ, "Second floor", "Lab Laser,LocalsplOnly"};
    EXPECT_EQ(shares().back(), lab);
    // Four built-in shares plus LAB make five. Front is not shared and so is not listed.
    EXPECT_EQ(shares().size(), 5u);
    EXPECT_EQ(ShareNames(1), (std::vector<std::string>{"ADMIN$", "C$", "IPC$", "print$", "LAB"}));
    // Browsed on the network as this computer's printer.
    auto self = Container(u"\\\\ORDAL-PC", RESOURCEDISPLAYTYPE_SERVER);
    // This computer browses as a server that offers LAB as a print share.
    EXPECT_EQ(Enumerate(&self, RESOURCETYPE_PRINT),
              (std::vector<Item>{{"\\\\ORDAL-PC\\LAB", RESOURCETYPE_PRINT, RESOURCEDISPLAYTYPE_SHARE,
                                  RESOURCEUSAGE_CONNECTABLE, "Second floor"}}));

    // Changes a printer's share name and shared bit through SetPrinterW at level 2. It returns 0
    // on success or the error code from the set.
    auto setShare = [](const char16_t* printer, const char16_t* share, bool shared) {
        HANDLE h = nullptr;
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer), &h, &all));
        DWORD needed = 0;
        // The first call, with no buffer, only reports the needed size in `needed`. The second
        // call fills the block.
        GetPrinterW(h, 2, nullptr, 0, &needed);
        std::vector<BYTE> block(needed);
        EXPECT_TRUE(GetPrinterW(h, 2, block.data(), needed, &needed));
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
        info->pShareName = const_cast<LPWSTR>(share);
        // Only the shared bit changes. All other attributes are written back as they were read.
        info->Attributes = shared ? info->Attributes | PRINTER_ATTRIBUTE_SHARED : info->Attributes & ~PRINTER_ATTRIBUTE_SHARED;
        // Command 0 writes the whole PRINTER_INFO_2W back.
        const BOOL ok = SetPrinterW(h, 2, block.data(), 0);
        // The error is saved before ClosePrinter, so the code returned is the one from
        // SetPrinterW.
        const DWORD error = GetLastError();
        ClosePrinter(h);
        return ok ? 0 : error;
    };
    // A name in use by a share is refused to another printer and to a new share.
    EXPECT_EQ(setShare(u"Front", u"lab", true), ERROR_INVALID_SHARENAME);
    // print$ is a built-in share, so its name is refused to a printer as well.
    EXPECT_EQ(setShare(u"Front", u"print$", true), ERROR_INVALID_SHARENAME);
    Tool({"net", "share", "add", ".", "Docs"});
    // Docs was added as a share just before. A different case of its name is still refused.
    EXPECT_EQ(setShare(u"Front", u"DOCS", true), ERROR_INVALID_SHARENAME);
    // The tool exits with 1 when the share name is taken by the LAB printer, even written as
    // "Lab".
    EXPECT_EQ(MachineTool({"net", "share", "add", ".", "Lab"}).exitCode, 1);
    // The printer keeps its own share name when it is changed otherwise.
    EXPECT_EQ(setShare(u"Lab Laser", u"LAB", true), 0u);

    // Unshared, the share is gone; shared again under another name, it is there.
    EXPECT_EQ(setShare(u"Lab Laser", u"LAB", false), 0u);
    // LAB is gone, and Docs, added at 272, fills the fifth place.
    EXPECT_EQ(shares().size(), 5u);  // Docs came
    EXPECT_EQ(shares().back().name, "Docs");
    // LAB is free again, so Front can take it. Front has no comment, so the remark is empty, and
    // the path names Front.
    EXPECT_EQ(setShare(u"Front", u"LAB", true), 0u);
    EXPECT_EQ(shares().back(), (Share{"LAB", STYPE_PRINTQ, "", "Front,LocalsplOnly"}));
    // Deleted, its share goes with it.
    Tool({"printer", "delete", "Front"});
    // Deleting Front removes its LAB share, which leaves the built-in shares and Docs.
    EXPECT_EQ(ShareNames(MAX_PREFERRED_LENGTH), (std::vector<std::string>{"ADMIN$", "C$", "IPC$", "print$", "Docs"}));
}

TEST_F(MachineTest, NetVerbListsTheNetwork) {
    Tool({"net", "host", "add", "printer1", "127.0.0.5", "--snmp-port", "40161"});
    Tool({"net", "server", "add", "PRNSRV1"});
    Tool({"net", "share", "add", "PRNSRV1", "LP100", "--printer"});
    // Each listed line is tab-separated. A host line gives the name, the address and its SNMP
    // port. A share line gives the name and the word "printer".
    auto list = MachineTool({"net", "list"});
    ASSERT_EQ(list.exitCode, 0);
    EXPECT_NE(list.out.find("printer1\t127.0.0.5\tsnmp-port 40161"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("LP100\tprinter"), std::string::npos) << list.out;
    // A share on a server the network does not know is refused with exit code 1.
    EXPECT_EQ(MachineTool({"net", "share", "add", "NOSUCH", "X"}).exitCode, 1);
    // The name is given in a different case and is still removed, so the host list is empty
    // afterwards.
    Tool({"net", "host", "remove", "PRINTER1"});
    EXPECT_EQ(MachineTool({"net", "host", "list"}).out, "");
}

// A host's address is four decimal numbers from 0 to 255; it is kept in the
// form the network compares (no leading zeros), and anything else is refused.
TEST_F(MachineTest, NetHostAddressesAreDottedAddresses) {
    const struct {
        const char* address;
        const char* kept;  // null: refused
    } cases[] = {
        {"127.0.0.5", "127.0.0.5"},       {"127.000.000.010", "127.0.0.10"}, {"0.0.0.0", "0.0.0.0"},
        {"192.168.10.300", nullptr},      {"192.168..20", nullptr},          {"192.168.10.20.1", nullptr},
        {"192.168.10", nullptr},          {"192.168.10.", nullptr},          {"a.b.c.d", nullptr},
        {"1234.1.1.1", nullptr},          {"", nullptr},                     {"-1.0.0.0", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // Each row adds the host through the tool. Refused addresses must exit with 1 and leave
        // nothing behind.
        const RunResult added = MachineTool({"net", "host", "add", "printer1", c.address});
        EXPECT_EQ(added.exitCode, c.kept ? 0 : 1);
        EXPECT_EQ(MachineTool({"net", "host", "list"}).out, c.kept ? std::string("printer1\t") + c.kept + "\n" : "");
        if (!c.kept) {
            EXPECT_NE(added.err.find("is not an IPv4 address"), std::string::npos) << added.err;
        }
        // Clears the table so the next row starts empty. The result is ignored because refused
        // rows added nothing.
        MachineTool({"net", "host", "remove", "printer1"});
    }
}

}  // namespace net_netapi_test
