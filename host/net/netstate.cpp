/*
 * Keeps the simulated network in the machine's state database: named hosts with addresses, remote
 * servers with domains, shares per server, and injectable faults per function name. A "machine
 * net" command line edits these tables, and a seeder gives a fresh machine its default local
 * shares. Exported lookups (Servers, Shares, FindHostByName, FindHostByAddress, Hosts, TakeFault)
 * serve the API functions. Names are stored both as typed and as an upper-case key, so lookups
 * through Key ignore case. This computer comes from the ini's [User] section rather than from
 * net_servers, and its shares use the empty server key.
 */
#include "host/net/netstate.h"

#include <cstdint>
#include <iostream>

#include "host/base/formatmessage.h"
#include "host/base/utf.h"
#include "host/machine/cli.h"
#include "host/machine/machine.h"
#include "host/spooler/model.h"
#include "host/spooler/winspool.h"

namespace host::net {
namespace {

// Applied as the "net" schema through SchemaRegistrar.
const std::vector<std::string> kMigrations = {
    R"sql(
CREATE TABLE net_hosts(
    key TEXT PRIMARY KEY,          -- the name in upper case
    name TEXT NOT NULL,
    address TEXT NOT NULL,
    snmp_port INTEGER NOT NULL DEFAULT 0);
CREATE TABLE net_servers(
    key TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    domain TEXT NOT NULL,
    comment TEXT NOT NULL DEFAULT '');
CREATE TABLE net_shares(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    server_key TEXT NOT NULL,      -- '' is this computer
    key TEXT NOT NULL,
    name TEXT NOT NULL,
    type INTEGER NOT NULL,
    remark TEXT NOT NULL DEFAULT '',
    path TEXT NOT NULL DEFAULT '',
    UNIQUE(server_key, key));
CREATE TABLE net_faults(
    function TEXT PRIMARY KEY,
    code INTEGER NOT NULL,
    remaining INTEGER NOT NULL);   -- -1: every call
)sql",
};
SchemaRegistrar g_schema("net", kMigrations);

// Upper-cases through UTF-16, so "srv1" and "Srv1" both give "SRV1".
std::string Key(std::string_view text) { return U8(ToUpper(U16(text))); }

// INSERT OR REPLACE on the unique (server_key, key) pair. Adding a share again, even in different
// case, replaces the old row, and the new row gets a fresh id, which moves it to the end of the
// ORDER BY id listing.
void AddShare(Db& db, const std::string& serverKey, const std::string& name, DWORD type, const std::string& remark,
              const std::string& path) {
    db.Run("INSERT OR REPLACE INTO net_shares(server_key, key, name, type, remark, path) VALUES(?, ?, ?, ?, ?, ?)",
           serverKey, Key(name), name, static_cast<std::int64_t>(type), remark, path);
}

// A fresh machine shares what Windows shares by default.
void Seed(Machine& m) {
    // Paths come from the machine's [Folders] section, falling back to C:\Windows and its
    // system32.
    const std::string win = m.Ini().Get("Folders", "Windows", "C:\\Windows");
    const std::string sys = m.Ini().Get("Folders", "System", win + "\\system32");
    // The administrative and IPC shares are flagged special, so WNet browsing hides them while
    // NetShareEnum still lists them.
    AddShare(m.State(), "", "ADMIN$", STYPE_DISKTREE | STYPE_SPECIAL, "Remote Admin", win);
    AddShare(m.State(), "", "C$", STYPE_DISKTREE | STYPE_SPECIAL, "Default share", "C:\\");
    AddShare(m.State(), "", "IPC$", STYPE_IPC | STYPE_SPECIAL, "Remote IPC", "");
    // print$ is not flagged special, but its name ends in $, and that alone hides it from WNet
    // browsing.
    AddShare(m.State(), "", "print$", STYPE_DISKTREE, "Printer Drivers", sys + "\\spool\\drivers");
}
SeederRegistrar g_seed(400, "net", Seed);

// The server key of a name: '' for this computer, NAME in upper case else.
std::string ServerKey(std::u16string_view server) {
    // Checked before stripping, so "", "." and the computer name in any case all map to ''.
    if (IsThisComputer(server)) return "";
    while (!server.empty() && server.front() == u'\\') server.remove_prefix(1);
    return U8(ToUpper(server));
}

// ---- machine net ... -----------------------------------------------------------

// A host's address in the form the simulated network compares: four decimal
// numbers from 0 to 255 separated by dots, without leading zeros; "" for a
// text that is not one (a number above 255, a part missing or too many).
std::string DottedAddress(const std::string& text) {
    std::string out;
    size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        // The last part runs to the end of the text, so extra dots land inside it and fail the
        // digit test: "1.2.3.4.5" leaves "4.5" as the fourth part.
        const size_t end = part < 3 ? text.find('.', start) : text.size();
        if (end == std::string::npos) return "";
        const std::string number = text.substr(start, end - start);
        if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string::npos)
            return "";
        const int value = std::stoi(number);
        if (value > 255) return "";
        out += (part ? "." : "") + std::to_string(value);
        start = end + 1;
    }
    return out;
}

// machine net host. add replaces any host with the same upper-case name and stores the address in
// normalized form; remove reports failure when no row was deleted.
int HostVerb(std::vector<std::string> args) {
    Db& db = Machine::Current().State();
    const std::string op = args.empty() ? "" : args[0];
    if (op == "add") {
        // Options are taken out of args first, so the count check below sees only the positional
        // arguments.
        std::string port = cli::TakeOption(args, "--snmp-port", "0");
        if (args.size() != 3) return cli::Usage("net");
        const std::string address = DottedAddress(args[2]);
        if (address.empty()) {
            std::cerr << "machine net: " << args[2]
                      << " is not an IPv4 address (four numbers from 0 to 255 separated by dots)\n";
            return 1;
        }
        Db::Transaction tx(db);
        db.Run("INSERT OR REPLACE INTO net_hosts(key, name, address, snmp_port) VALUES(?, ?, ?, ?)", Key(args[1]),
               args[1], address, cli::Signed(port, "--snmp-port", 0, 65535));
        tx.Commit();
        return 0;
    }
    if (op == "remove" && args.size() == 2) {
        Db::Transaction tx(db);
        db.Run("DELETE FROM net_hosts WHERE key = ?", Key(args[1]));
        bool gone = db.Changes() > 0;
        tx.Commit();
        if (!gone) std::cerr << "machine net: no host " << args[1] << "\n";
        return gone ? 0 : 1;
    }
    if (op == "list" && args.size() == 1) {
        for (const auto& r : db.Query("SELECT name, address, snmp_port FROM net_hosts ORDER BY key"))
            std::cout << r[0].Text() << "\t" << r[1].Text()
                      << (r[2].Int() ? "\tsnmp-port " + std::to_string(r[2].Int()) : "") << "\n";
        return 0;
    }
    return cli::Usage("net");
}

// Removing a server also deletes its shares in the same transaction; removing an unknown name
// still succeeds.
int ServerVerb(std::vector<std::string> args) {
    Db& db = Machine::Current().State();
    const std::string op = args.empty() ? "" : args[0];
    if (op == "add") {
        std::string domain = cli::TakeOption(args, "--domain", "WORKGROUP");
        std::string comment = cli::TakeOption(args, "--comment");
        if (args.size() != 2) return cli::Usage("net");
        Db::Transaction tx(db);
        db.Run("INSERT OR REPLACE INTO net_servers(key, name, domain, comment) VALUES(?, ?, ?, ?)", Key(args[1]),
               args[1], domain, comment);
        tx.Commit();
        return 0;
    }
    if (op == "remove" && args.size() == 2) {
        Db::Transaction tx(db);
        db.Run("DELETE FROM net_servers WHERE key = ?", Key(args[1]));
        db.Run("DELETE FROM net_shares WHERE server_key = ?", Key(args[1]));
        tx.Commit();
        return 0;
    }
    return cli::Usage("net");
}

int ShareVerb(std::vector<std::string> args) {
    Db& db = Machine::Current().State();
    const std::string op = args.empty() ? "" : args[0];
    if (op == "add") {
        bool printer = cli::TakeFlag(args, "--printer");
        std::string remark = cli::TakeOption(args, "--remark");
        std::string path = cli::TakeOption(args, "--path");
        if (args.size() != 3) return cli::Usage("net");
        // SERVER "." or this computer's name adds a local share; any other server must already
        // exist in net_servers.
        std::string server = ServerKey(U16(args[1]));
        if (!server.empty() && !db.QueryOne("SELECT 1 FROM net_servers WHERE key = ?", server)) {
            std::cerr << "machine net: no server " << args[1] << " (machine net server add)\n";
            return 1;
        }
        Db::Transaction tx(db);
        // A local share may not take the name under which a shared printer is published, because
        // Shares lists those printers next to the stored rows.
        for (const auto& share : server.empty() ? *Shares(u"") : std::vector<Share>{}) {
            if (share.printer.empty() || !EqualNoCase(share.name, U16(args[2]))) continue;
            std::cerr << "machine net: the printer " << U8(share.printer) << " is shared as " << U8(share.name) << "\n";
            return 1;
        }
        // --printer records a print-queue share and anything else a disk share, neither with the
        // special flag.
        AddShare(db, server, args[2], printer ? STYPE_PRINTQ : STYPE_DISKTREE, remark, path);
        tx.Commit();
        return 0;
    }
    if (op == "remove" && args.size() == 3) {
        Db::Transaction tx(db);
        db.Run("DELETE FROM net_shares WHERE server_key = ? AND key = ?", ServerKey(U16(args[1])), Key(args[2]));
        tx.Commit();
        return 0;
    }
    return cli::Usage("net");
}

// machine net fail FUNCTION CODE. A nonzero code is stored with a remaining count (default -1,
// meaning every call); code 0 removes the entry instead.
int FailVerb(std::vector<std::string> args) {
    std::string times = cli::TakeOption(args, "--times", "-1");
    if (args.size() != 2) return cli::Usage("net");
    Db& db = Machine::Current().State();
    Db::Transaction tx(db);
    long long code = cli::Signed(args[1], "CODE", INT32_MIN, INT32_MAX);
    if (code == 0) db.Run("DELETE FROM net_faults WHERE function = ?", args[0]);
    else
        db.Run("INSERT OR REPLACE INTO net_faults(function, code, remaining) VALUES(?, ?, ?)", args[0], code,
               cli::Signed(times, "--times", -1, INT32_MAX));
    tx.Commit();
    return 0;
}

// Lists servers through Servers() and Shares(), so this computer and its shared printers appear
// along with the stored rows.
int ListVerb() {
    Db& db = Machine::Current().State();
    std::cout << "hosts:\n";
    for (const auto& r : db.Query("SELECT name, address, snmp_port FROM net_hosts ORDER BY key"))
        std::cout << "  " << r[0].Text() << "\t" << r[1].Text()
                  << (r[2].Int() ? "\tsnmp-port " + std::to_string(r[2].Int()) : "") << "\n";
    std::cout << "servers:\n";
    for (const auto& s : Servers()) {
        std::cout << "  \\\\" << U8(s.name) << "\t" << U8(s.domain) << (s.comment.empty() ? "" : "\t" + U8(s.comment))
                  << "\n";
        const auto shares = Shares(s.name);
        for (const auto& share : shares.value_or(std::vector<Share>{}))
            std::cout << "    " << U8(share.name) << "\t"
                      << ((share.type & 0xFF) == STYPE_PRINTQ ? "printer" : (share.type & 0xFF) == STYPE_IPC ? "ipc" : "disk")
                      << (share.remark.empty() ? "" : "\t" + U8(share.remark)) << "\n";
    }
    std::cout << "faults:\n";
    for (const auto& r : db.Query("SELECT function, code, remaining FROM net_faults ORDER BY function"))
        std::cout << "  " << r[0].Text() << "\t" << r[1].Int() << "\t"
                  << (r[2].Int() < 0 ? std::string("always") : std::to_string(r[2].Int()) + " more") << "\n";
    return 0;
}

// Dispatches on the first word and passes the rest on; unknown or malformed commands print usage
// through cli::Usage.
int NetVerb(const std::vector<std::string>& argsIn) {
    if (argsIn.empty()) return cli::Usage("net");
    std::vector<std::string> rest(argsIn.begin() + 1, argsIn.end());
    const std::string& what = argsIn[0];
    if (what == "host") return HostVerb(rest);
    if (what == "server") return ServerVerb(rest);
    if (what == "share") return ShareVerb(rest);
    if (what == "fail") return FailVerb(rest);
    if (what == "list" && rest.empty()) return ListVerb();
    return cli::Usage("net");
}

cli::VerbRegistrar g_verb(
    "net",
    "net host add NAME ADDRESS [--snmp-port PORT] | host remove NAME | host list\n"
    "      | server add NAME [--domain WORKGROUP] [--comment TEXT] | server remove NAME\n"
    "      | share add SERVER SHARE [--printer] [--remark TEXT] [--path PATH] | share remove SERVER SHARE\n"
    "      | fail FUNCTION CODE [--times N]  (CODE 0 clears) | list\n"
    "      the simulated network; SERVER \".\" is this computer; --snmp-port is where the host's SNMP\n"
    "      agent really listens (a loopback responder), used for connections to its port 161",
    NetVerb);

}  // namespace

// Looks up by the upper-case key, so the match ignores case.
std::optional<HostEntry> FindHostByName(std::string_view name) {
    auto row = Machine::Current().State().QueryOne("SELECT name, address, snmp_port FROM net_hosts WHERE key = ?",
                                                   Key(name));
    if (!row) return std::nullopt;
    return HostEntry{(*row)[0].Text(), (*row)[1].Text(), static_cast<int>((*row)[2].Int())};
}

// Addresses are stored normalized and compared exactly, so the caller must pass the same dotted
// form. Among hosts that share an address, the row with the lowest rowid wins.
std::optional<HostEntry> FindHostByAddress(std::string_view address) {
    auto row = Machine::Current().State().QueryOne(
        "SELECT name, address, snmp_port FROM net_hosts WHERE address = ? ORDER BY rowid", std::string(address));
    if (!row) return std::nullopt;
    return HostEntry{(*row)[0].Text(), (*row)[1].Text(), static_cast<int>((*row)[2].Int())};
}

std::vector<HostEntry> Hosts() {
    std::vector<HostEntry> hosts;
    for (const auto& r : Machine::Current().State().Query("SELECT name, address, snmp_port FROM net_hosts ORDER BY rowid"))
        hosts.push_back(HostEntry{r[0].Text(), r[1].Text(), static_cast<int>(r[2].Int())});
    return hosts;
}

// The defaults apply when the ini lacks [User] ComputerName or Domain.
std::string ComputerName() { return Machine::Current().Ini().Get("User", "ComputerName", "ORDAL-PC"); }
std::string DomainName() { return Machine::Current().Ini().Get("User", "Domain", "WORKGROUP"); }

// Leading backslashes are ignored; an empty name or "." also means this computer.
bool IsThisComputer(std::u16string_view server) {
    while (!server.empty() && server.front() == u'\\') server.remove_prefix(1);
    return server.empty() || server == u"." || EqualNoCase(server, U16(ComputerName()));
}

// This computer always comes first, with an empty comment. Stored servers follow in key order,
// skipping any stored under this computer's name.
std::vector<Server> Servers() {
    std::vector<Server> out{{U16(ComputerName()), U16(DomainName()), u""}};
    for (const auto& r :
         Machine::Current().State().Query("SELECT name, domain, comment FROM net_servers ORDER BY key"))
        if (!IsThisComputer(r[0].Text16())) out.push_back({r[0].Text16(), r[1].Text16(), r[2].Text16()});
    return out;
}

std::optional<std::vector<Share>> Shares(std::u16string_view server) {
    Db& db = Machine::Current().State();
    std::string key = ServerKey(server);
    // A remote server must exist in net_servers. A known server with no shares still yields an
    // empty list, which is distinct from nullopt.
    if (!key.empty() && !db.QueryOne("SELECT 1 FROM net_servers WHERE key = ?", key)) return std::nullopt;
    std::vector<Share> out;
    for (const auto& r : db.Query("SELECT name, type, remark, path FROM net_shares WHERE server_key = ? ORDER BY id", key))
        out.push_back({r[0].Text16(), static_cast<DWORD>(r[1].Int()), r[2].Text16(), r[3].Text16(), u""});
    // For this computer, each shared printer that has a share name is appended as a print-queue
    // share after the stored rows. It carries the printer name so ShareVerb can detect clashes.
    if (key.empty()) {
        for (const auto& p : spooler::Printers())
            if ((p.attributes & PRINTER_ATTRIBUTE_SHARED) && !p.share.empty())
                out.push_back({p.share, STYPE_PRINTQ, p.comment, p.name + u",LocalsplOnly", p.name});
    }
    return out;
}

// The first query runs without a transaction, so calls with no fault configured stay cheap. The
// row is read again inside the transaction before it is changed.
DWORD TakeFault(const char* function) {
    Db& db = Machine::Current().State();
    if (!db.QueryOne("SELECT 1 FROM net_faults WHERE function = ?", function)) return 0;
    Db::Transaction tx(db);
    auto row = db.QueryOne("SELECT code, remaining FROM net_faults WHERE function = ?", function);
    if (!row) return 0;
    auto code = static_cast<DWORD>((*row)[0].Int());
    std::int64_t remaining = (*row)[1].Int();
    // remaining counts the faults still to deliver. A row with 2 drops to 1 and returns the code;
    // a row with 1 is deleted and returns the code. A row with -1 is left as is and fails every
    // call, and a row with 0 is deleted without failing.
    if (remaining == 1 || remaining == 0) db.Run("DELETE FROM net_faults WHERE function = ?", function);
    else if (remaining > 1) db.Run("UPDATE net_faults SET remaining = remaining - 1 WHERE function = ?", function);
    tx.Commit();
    return remaining == 0 ? 0 : code;
}

}  // namespace host::net
