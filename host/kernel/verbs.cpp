// `machine mutex`, `machine mapping` and `machine process`: kernel objects and
// programs of the machine as another installer (or a person) would make them.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "host/base/clock.h"
#include "host/base/formatmessage.h"
#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/kernel/mapping.h"
#include "host/kernel/objects.h"
#include "host/kernel/process.h"
#include "host/kernel/sync.h"
#include "host/machine/cli.h"
#include "host/machine/machine.h"

namespace host::kernel {
namespace {

// Turns a user-given name into the key stored in kernel_names the same way the kernel calls do, so
// rows written here match what CreateMutexW and the mapping calls look up; an invalid name throws.
std::string KeyOf(const std::string& name) {
    std::u16string key;
    DWORD error = 0;
    if (!ObjectKey(U16(name), key, error)) throw std::runtime_error("invalid object name '" + name + "'");
    return U8(key);
}

std::string TakeOptionSeconds(std::vector<std::string>& args) { return cli::TakeOption(args, "--seconds"); }

void Hold(const std::string& seconds) {
    // Flushes first, so a parent reading the output sees the holding line before this command
    // blocks.
    std::fflush(stdout);
    if (seconds.empty()) Sleep(INFINITE);
    // Seconds are virtual; the product is capped at 4294967294 ms so the cast to DWORD cannot
    // overflow, e.g. 2.5 gives 2500.
    Sleep(static_cast<DWORD>(std::min(cli::Decimal(seconds, "--seconds") * 1000, 4294967294.0)));
}

void ListNames(const char* kind) {
    Db& db = Machine::Current().State();
    Db::Transaction tx(db);
    // The first pass runs CollectName over every name of the kind in one transaction, before the
    // listing is read.
    for (const auto& row : db.Query("SELECT name FROM kernel_names WHERE kind = ?", std::string(kind))) CollectName(db, row[0].Text());
    tx.Commit();
    const auto rows = db.Query("SELECT name, denied, size, owner_pid FROM kernel_names WHERE kind = ? ORDER BY name",
                               std::string(kind));
    cli::EndListing(!rows.empty());
    for (const auto& row : rows) {
        std::string holders;
        for (const auto& h : db.Query("SELECT pid FROM kernel_holders WHERE name = ? ORDER BY pid", row[0].Text()))
            holders += (holders.empty() ? "" : ",") + (h[0].Int() == 0 ? std::string("machine") : std::to_string(h[0].Int()));
        std::cout << row[0].Text();
        if (std::string(kind) == "mapping") std::cout << "\tsize=" << row[2].Int();
        // A denied value of 2 prints as denied-with-handle, 1 as denied.
        if (row[1].Int()) std::cout << "\tdenied" << (row[1].Int() == 2 ? "-with-handle" : "");
        if (!row[3].IsNull()) std::cout << "\towner=" << row[3].Int();
        std::cout << "\tholders=" << holders << "\n";
    }
}

int VerbMutex(const std::vector<std::string>& argsIn) {
    auto args = argsIn;
    // Options are taken out first, so they may appear anywhere among the words.
    std::string seconds = TakeOptionSeconds(args);
    bool denied = cli::TakeFlag(args, "--denied");
    bool deniedWithHandle = cli::TakeFlag(args, "--denied-with-handle");
    if (args.size() == 1 && args[0] == "list") {
        ListNames("mutex");
        return 0;
    }
    if (args.size() != 2 || args[0] != "hold") return cli::Usage("mutex");
    // The denied forms write the row directly, with no mutex object behind it, so CreateMutexW and
    // OpenMutexW in other processes meet the refusal. A name that already exists is left alone and
    // reported as an error.
    if (denied || deniedWithHandle) {
        std::string key = KeyOf(args[1]);
        Db& db = Machine::Current().State();
        Db::Transaction tx(db);
        CollectName(db, key);
        if (db.QueryOne("SELECT 1 FROM kernel_names WHERE name = ?", key)) {
            std::cerr << "machine mutex: " << args[1] << " exists already\n";
            return 1;
        }
        db.Run("INSERT INTO kernel_names(name, kind, denied) VALUES(?, 'mutex', ?)", key, deniedWithHandle ? 2 : 1);
        // Adds this process as a holder of the name, as NamedMutex does for a real mutex.
        AddHolder(db, key, Self());
        tx.Commit();
        std::cout << "holding " << args[1] << " (access denied)\n";
    } else {
        // Asks for initial ownership, but CreateMutexCore takes it only when the name is new, so
        // an existing mutex is held by handle only.
        HANDLE h = CreateMutexW(nullptr, TRUE, U16(args[1]).c_str());
        DWORD error = GetLastError();
        if (!h) {
            std::cerr << "machine mutex: cannot create " << args[1] << ": " << ErrorText(error) << "\n";
            return 1;
        }
        std::cout << "holding " << args[1] << (error == ERROR_ALREADY_EXISTS ? " (existed)" : " (new)") << "\n";
    }
    Hold(seconds);
    return 0;
}

int VerbMapping(const std::vector<std::string>& argsIn) {
    auto args = argsIn;
    std::string hold = cli::TakeOption(args, "--hold");
    bool hex = cli::TakeFlag(args, "--hex");
    if (args.size() == 1 && args[0] == "list") {
        ListNames("mapping");
        return 0;
    }
    if (args.size() < 2) return cli::Usage("mapping");
    const std::string& verb = args[0];
    std::u16string name = U16(args[1]);
    if (verb == "create" && args.size() == 3) {
        std::uint64_t size = cli::Unsigned(args[2], "SIZE");
        // The 64-bit size is split into high and low halves, e.g. 0x100000010 gives 1 and 0x10.
        HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                      static_cast<DWORD>(size), name.c_str());
        DWORD error = GetLastError();
        if (!h) {
            std::cerr << "machine mapping: cannot create " << args[1] << ": " << ErrorText(error) << "\n";
            return 1;
        }
        std::cout << (error == ERROR_ALREADY_EXISTS ? "exists " : "created ") << args[1] << "\n";
        if (!hold.empty()) {
            // With --hold, only this command's handle keeps the mapping, for the given virtual
            // seconds.
            Hold(hold);
            return 0;
        }
        Db& db = Machine::Current().State();
        Db::Transaction tx(db);
        // Without --hold, a holder row with pid 0 keeps the name after this command exits; OR
        // IGNORE makes a repeated create harmless.
        db.Run("INSERT OR IGNORE INTO kernel_holders(name, pid, start, refs) VALUES(?, 0, 0, 1)", KeyOf(args[1]));
        tx.Commit();
        return 0;
    }
    if (verb == "delete" && args.size() == 2) {
        std::string key = KeyOf(args[1]);
        Db& db = Machine::Current().State();
        Db::Transaction tx(db);
        // Removes only the machine's hold, then runs CollectName on the name with whatever holders
        // remain.
        db.Run("DELETE FROM kernel_holders WHERE name = ? AND pid = 0", key);
        CollectName(db, key);
        tx.Commit();
        return 0;
    }
    if ((verb == "write" && args.size() == 4) || (verb == "dump" && (args.size() == 2 || args.size() == 4))) {
        HANDLE h = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
        if (!h) {
            std::cerr << "machine mapping: cannot open " << args[1] << ": " << ErrorText(GetLastError()) << "\n";
            return 1;
        }
        // A length of 0 maps the whole mapping; its size is then read from kernel_names to bound
        // offsets.
        auto* view = static_cast<BYTE*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        if (!view) {
            std::cerr << "machine mapping: cannot map " << args[1] << ": " << ErrorText(GetLastError()) << "\n";
            return 1;
        }
        const auto row = Machine::Current().State().QueryOne("SELECT size FROM kernel_names WHERE name = ?",
                                                             KeyOf(args[1]));
        const std::uint64_t size = row ? static_cast<std::uint64_t>((*row)[0].Int()) : 0;
        std::uint64_t offset = args.size() >= 3 ? cli::Unsigned(args[2], "OFFSET") : 0;
        int rc = 0;
        if (verb == "write") {
            std::string bytes;
            if (args[3] == "-") {
                bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
            } else {
                std::ifstream f(args[3], std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
            }
            // Checked without computing offset plus length, so large values cannot wrap; e.g. size
            // 16, offset 10 and 8 bytes fail because 8 > 6.
            if (offset > size || bytes.size() > size - offset) {
                std::cerr << "machine mapping: " << bytes.size() << " bytes at " << offset << " do not fit in " << size << "\n";
                rc = 1;
            } else {
                std::copy(bytes.begin(), bytes.end(), view + offset);
                FlushViewOfFile(view, 0);
            }
        } else {
            std::uint64_t length = args.size() == 4 ? cli::Unsigned(args[3], "LENGTH") : size;
            // Dump clamps instead of failing, e.g. size 16 with offset 20 gives an empty dump, and
            // offset 10 with length 100 gives 6 bytes.
            if (offset > size) offset = size;
            length = std::min<std::uint64_t>(length, size - offset);
            if (hex) {
                // A newline follows every sixteenth byte and the last one; spaces separate the
                // rest.
                for (std::uint64_t i = 0; i < length; ++i)
                    std::printf("%02x%s", view[offset + i], (i % 16 == 15 || i + 1 == length) ? "\n" : " ");
            } else {
                std::fwrite(view + offset, 1, length, stdout);
            }
        }
        UnmapViewOfFile(view);
        CloseHandle(h);
        return rc;
    }
    return cli::Usage("mapping");
}

int VerbProcess(const std::vector<std::string>& args) {
    if (args.size() == 1 && args[0] == "list") {
        const auto processes = ListProcesses();
        // One tab-separated line per process: pid, parent pid, name.
        for (const auto& p : processes) std::cout << p.pid << "\t" << p.parentPid << "\t" << U8(p.name) << "\n";
        cli::EndListing(!processes.empty());
        return 0;
    }
    if (args.size() == 2 && args[0] == "add") {
        // Prints the value AddSimulatedProcess returns.
        std::cout << AddSimulatedProcess(U16(args[1])) << "\n";
        return 0;
    }
    if (args.size() == 2 && args[0] == "remove") {
        // Fails with status 1 when no running program matches the name.
        if (RemoveSimulatedProcess(U16(args[1]))) return 0;
        std::cerr << "machine process: " << args[1] << " is not running\n";
        return 1;
    }
    return cli::Usage("process");
}

// Registered during static initialization; each registrar pairs a verb name with its help text and
// handler.
cli::VerbRegistrar g_mutex("mutex",
                           "mutex hold NAME [--denied | --denied-with-handle] [--seconds N] | mutex list\n"
                           "      hold: own the named mutex (\"Global\\X\" or a local name) while the command runs, for N\n"
                           "      virtual seconds or until killed; --denied: creating or opening it answers access\n"
                           "      denied (5), with no handle or (--denied-with-handle) with one for CreateMutexW",
                           VerbMutex);
cli::VerbRegistrar g_mapping("mapping",
                             "mapping create NAME SIZE [--hold SECONDS] | write NAME OFFSET FILE|- | dump NAME [OFFSET LENGTH] [--hex]\n"
                             "      | delete NAME | list\n"
                             "      create: a named mapping held by the machine itself until `mapping delete` or a reboot\n"
                             "      (with --hold: held by this command only, for SECONDS virtual seconds); dump: the raw\n"
                             "      bytes to stdout (--hex: 16 hex bytes a line)",
                             VerbMapping);
cli::VerbRegistrar g_process("process",
                             "process list | add NAME | remove NAME   the machine's running programs (pid, parent, name)",
                             VerbProcess);

}  // namespace
}  // namespace host::kernel
