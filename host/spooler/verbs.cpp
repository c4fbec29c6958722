// The spooler's `machine` verbs: what is installed, fixtures that exist before
// a program runs, and the injected refusals. They work on the model directly,
// so they also work while the Spooler service is stopped.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>

#include "host/base/formatmessage.h"
#include "host/base/utf.h"
#include "host/fs/path.h"
#include "host/machine/cli.h"
#include "host/machine/machine.h"
#include "host/spooler/model.h"
#include "host/spooler/winspool.h"

namespace host::spooler {
namespace {

// Returns 1 so that every verb can report a failure and hand back its exit status in one
// statement.
int Complain(const std::string& verb, const std::string& what) {
    std::cerr << "machine " << verb << ": " << what << "\n";
    return 1;
}

// An environment by its name ("Windows x64") or its driver folder ("x64",
// "W32X86"), without regard to case.
std::optional<Environment> EnvironmentNamed(const std::string& text) {
    // The name is converted to UTF-16 once. The first environment, in the order Environments()
    // gives, whose name or folder matches is returned.
    const std::u16string name = U16(text);
    for (const auto& e : Environments()) {
        if (EqualNoCase(e.name, name) || EqualNoCase(e.dir, name)) return e;
    }
    return std::nullopt;
}

int UnknownEnvironment(const std::string& verb, const std::string& text) {
    std::string known;
    // This builds the hint list, for example "Windows x64 or x64, Windows NT x86 or W32X86". The
    // separator is left off before the first entry.
    for (const auto& e : Environments()) known += (known.empty() ? "" : ", ") + U8(e.name) + " or " + U8(e.dir);
    return Complain(verb, "unknown environment " + text + " (" + known + ")");
}

// Takes no arguments. It prints one tab-separated line per printer, then one per connection. The
// share and jobs fields appear only when they are set.
int VerbPrinters(const std::vector<std::string>& args) {
    if (!args.empty()) return cli::Usage("printers");
    // The default printer is read once, before the loop. A printer is marked when its name matches
    // it without regard to case.
    std::u16string def = DefaultPrinter();
    bool shown = false;
    for (const auto& p : Printers()) {
        shown = true;
        std::cout << U8(p.name) << "\tdriver=" << U8(p.driver) << "\tport=" << U8(p.port);
        if (!p.share.empty()) std::cout << "\tshare=" << U8(p.share);
        if (p.jobs != 0) std::cout << "\tjobs=" << p.jobs;
        if (EqualNoCase(p.name, def)) std::cout << "\tdefault";
        std::cout << "\n";
    }
    for (const auto& c : Connections()) {
        std::cout << U8(c) << "\tconnection\n";
        shown = true;
    }
    // EndListing is told whether any printer or connection line was printed.
    cli::EndListing(shown);
    return 0;
}

int VerbDrivers(const std::vector<std::string>& args) {
    // Takes zero or one argument; with none, the drivers of every environment are listed.
    if (args.size() > 1) return cli::Usage("drivers");
    std::vector<Environment> envs;
    if (args.empty()) {
        envs = Environments();
    } else {
        auto env = EnvironmentNamed(args[0]);
        if (!env) return UnknownEnvironment("drivers", args[0]);
        envs.push_back(*env);
    }
    bool shown = false;
    for (const auto& e : envs) {
        for (const auto& d : Drivers(e)) {
            shown = true;
            // Each line holds the driver name, the environment name, the version and the driver
            // file resolved by DriverFilePath. Each dependent file follows with a "+" prefix.
            std::cout << U8(d.name) << "\t" << U8(e.name) << "\tversion=" << d.version << "\t"
                      << U8(DriverFilePath(d, d.driverPath));
            for (const auto& f : d.dependentFiles) std::cout << "\t+" << U8(f);
            std::cout << "\n";
        }
    }
    cli::EndListing(shown);
    return 0;
}

int VerbPorts(const std::vector<std::string>& args) {
    if (!args.empty()) return cli::Usage("ports");
    // The list is kept so that the emptiness passed to EndListing is the one that was printed.
    const auto ports = Ports();
    for (const auto& p : ports) std::cout << U8(p.name) << "\t" << U8(p.monitor) << "\t" << U8(p.description) << "\n";
    cli::EndListing(!ports.empty());
    return 0;
}

// `port add NAME --monitor M`: a port of an installed monitor, as its own dialog would add it.
int VerbPort(const std::vector<std::string>& argsIn) {
    // Works on a copy because the options are taken out of the vector. Afterwards only the
    // positional arguments remain to be counted.
    auto args = argsIn;
    if (args.size() < 2 || args[0] != "add") return cli::Usage("port");
    args.erase(args.begin());
    const std::u16string monitor = U16(cli::TakeOption(args, "--monitor"));
    // After "add" and --monitor are removed, exactly the name must remain. For example, "add COM9
    // --monitor M" leaves ["COM9"].
    if (args.size() != 1 || monitor.empty()) return cli::Usage("port");
    auto m = FindMonitor(monitor);
    if (!m) return Complain("port", "no monitor " + U8(monitor));
    const std::u16string name = U16(args[0]);
    // A port name that already exists is refused before CreatePort is tried.
    if (FindPort(name)) return Complain("port", "the port " + args[0] + " exists");
    if (!CreatePort(m->name, name)) return Complain("port", "cannot add " + args[0]);
    return 0;
}

int VerbMonitors(const std::vector<std::string>& args) {
    if (!args.empty()) return cli::Usage("monitors");
    const auto monitors = Monitors();
    for (const auto& m : monitors) std::cout << U8(m.name) << "\t" << U8(m.dll) << "\n";
    cli::EndListing(!monitors.empty());
    return 0;
}

int VerbPrinter(const std::vector<std::string>& argsIn) {
    auto args = argsIn;
    // Every subcommand needs at least one argument after it.
    if (args.size() < 2) return cli::Usage("printer");
    std::string sub = args[0];
    args.erase(args.begin());
    if (sub == "add") {
        Printer p;
        p.driver = U16(cli::TakeOption(args, "--driver"));
        p.port = U16(cli::TakeOption(args, "--port"));
        p.share = U16(cli::TakeOption(args, "--share"));
        p.comment = U16(cli::TakeOption(args, "--comment"));
        bool makeDefault = cli::TakeFlag(args, "--default");
        // Driver and port are required. Share and comment stay empty when they are not given.
        if (args.size() != 1 || p.driver.empty() || p.port.empty()) return cli::Usage("printer");
        p.name = U16(args[0]);
        // Giving a share name is what marks the printer as shared.
        if (!p.share.empty()) p.attributes |= PRINTER_ATTRIBUTE_SHARED;
        // AddPrinter returns a nonzero error code on failure, and ErrorText turns that code into
        // the message.
        if (DWORD rc = AddPrinter(p, makeDefault)) return Complain("printer", "cannot add " + args[0] + ": " + ErrorText(rc));
        return 0;
    }
    if (sub == "delete" && args.size() == 1) {
        if (DWORD rc = DeletePrinter(U16(args[0]))) return Complain("printer", "cannot delete " + args[0] + ": " + ErrorText(rc));
        return 0;
    }
    if (sub == "jobs" && args.size() == 2) {
        // COUNT is parsed with an upper bound of 999999999, so the cast to DWORD cannot overflow.
        const auto count = static_cast<DWORD>(cli::Unsigned(args[1], "COUNT", 999999999));
        if (DWORD rc = SetQueuedJobs(U16(args[0]), count))
            return Complain("printer", "cannot queue jobs on " + args[0] + ": error " + std::to_string(rc));
        return 0;
    }
    return cli::Usage("printer");
}

// `driver add NAME --env ENV [--version N] [--file F ...]`: the first file is
// the driver itself (also its data and configuration file), the others its
// dependent files. Files are made empty in the driver folder when missing.
int VerbDriver(const std::vector<std::string>& argsIn) {
    auto args = argsIn;
    if (args.size() < 2 || args[0] != "add") return cli::Usage("driver");
    args.erase(args.begin());
    std::string envName = cli::TakeOption(args, "--env");
    std::string version = cli::TakeOption(args, "--version");
    std::vector<std::u16string> files;
    // Each --file is taken in order until none is left. For example, "--file A.DLL --file B.DLL"
    // gives [A.DLL, B.DLL].
    for (std::string f; !(f = cli::TakeOption(args, "--file")).empty();) files.push_back(U16(f));
    if (args.size() != 1) return cli::Usage("driver");
    // Without --env the native environment is used; a name that matches no environment is
    // reported.
    auto env = envName.empty() ? std::optional<Environment>(NativeEnvironment()) : EnvironmentNamed(envName);
    if (!env) return UnknownEnvironment("driver", envName);
    Driver d;
    d.name = U16(args[0]);
    d.env = *env;
    // "Windows 4.0" always gets version 0, whatever --version says. Otherwise the default is 3,
    // and any given value may be at most 3. For example, --env x64 --version 2 gives 2.
    d.version = EqualNoCase(env->name, u"Windows 4.0") ? 0 : version.empty() ? 3 : static_cast<DWORD>(cli::Unsigned(version, "--version", 3));
    // When no file is given, UNIDRV.DLL becomes the only driver file.
    if (files.empty()) files.push_back(u"UNIDRV.DLL");
    d.driverPath = d.dataFile = d.configFile = files[0];
    // Every file after the first becomes a dependent file, in the order given.
    d.dependentFiles.assign(files.begin() + 1, files.end());
    d.manufacturer = u"Ordal";
    d.provider = u"Ordal";
    // Each file is resolved in the driver folder of this environment and version, then mapped to a
    // host path. Paths with no mapping, and files that already exist, are left alone.
    for (const auto& f : files) {
        auto linux = fs::ToLinux(DriverFilePath(d, f));
        if (linux.empty() || std::filesystem::exists(linux)) continue;
        std::error_code ec;
        // Errors are caught in ec and not reported. If the folder cannot be made, the empty file
        // simply is not created.
        std::filesystem::create_directories(linux.parent_path(), ec);
        // The temporary stream creates an empty file and closes it at once.
        std::ofstream(linux, std::ios::binary);
    }
    // The driver is written only after its files have been put in place.
    if (!WriteDriver(d)) return Complain("driver", "cannot add " + args[0]);
    return 0;
}

int VerbSpooler(const std::vector<std::string>& argsIn) {
    auto args = argsIn;
    if (args.empty()) return cli::Usage("spooler");
    if (args[0] == "clear" && args.size() == 1) {
        ClearInjections();
        return 0;
    }
    if (args[0] == "inject") {
        // Options come out first, with the defaults -1 for count and 0 for skip. That leaves
        // "inject KIND NAME [VALUE]".
        std::string count = cli::TakeOption(args, "--count", "-1");
        std::string skip = cli::TakeOption(args, "--skip", "0");
        if (args.size() != 3 && args.size() != 4) return cli::Usage("spooler");
        // Count may be -1 or any value up to INT32_MAX; skip may be anything from 0 up to
        // INT32_MAX.
        const auto times = static_cast<int>(cli::Signed(count, "--count", -1, INT32_MAX));
        const auto passing = static_cast<int>(cli::Signed(skip, "--skip", 0, INT32_MAX));
        // When VALUE is absent, an empty string is passed in its place.
        Inject(args[1], args[2], args.size() == 4 ? args[3] : "", times, passing);
        return 0;
    }
    return cli::Usage("spooler");
}

// Each global pairs a verb name with its help line and its handler, and is built when the program
// starts.
cli::VerbRegistrar g_printers("printers", "printers                     the printers and connections", VerbPrinters);
cli::VerbRegistrar g_drivers("drivers", "drivers [ENV]                the printer drivers", VerbDrivers);
cli::VerbRegistrar g_ports("ports", "ports                        the printer ports", VerbPorts);
cli::VerbRegistrar g_port("port", "port add NAME --monitor M      a port of an installed monitor", VerbPort);
cli::VerbRegistrar g_monitors("monitors", "monitors                     the port monitors", VerbMonitors);
cli::VerbRegistrar g_printer("printer",
                             "printer add NAME --driver D --port P [--share S] [--comment C] [--default] | printer delete NAME | "
                             "printer jobs NAME COUNT (jobs queued on it)",
                             VerbPrinter);
cli::VerbRegistrar g_driver("driver",
                            "driver add NAME --env ENV [--version N] [--file F ...]   ENV: \"Windows x64\" or x64, "
                            "\"Windows NT x86\" or W32X86 ...",
                            VerbDriver);
// The help text lists, for each refusal kind, what its NAME and VALUE take.
cli::VerbRegistrar g_spooler("spooler",
                             "spooler inject KIND NAME [VALUE] [--count N] [--skip N] | spooler clear   refusals: open PRINTER [ERROR], set PRINTER [ERROR], add PRINTER [ERROR], "
                             "xcv-addport PORT|* [STATUS], addport MONITOR|* port:NAME[,ADDRESS]|cancel|error:N, http URL|* open[:DRIVER]|ERROR",
                             VerbSpooler);

}  // namespace
}  // namespace host::spooler
