/*
 * Parses the `machine` tool's command line and dispatches to verbs kept in one process-wide map.
 * Each VerbRegistrar, a static object, adds a verb's usage text and function to that map as the
 * program loads. Main moves `--machine` into HOST_MACHINE, looks up the first word as the verb and
 * runs it with the words after it. Verbs pull their options from copies of their arguments with
 * TakeOption and TakeFlag, then hand any leftovers to Usage. BadArgument from the number readers
 * ends with exit code 2; any other exception ends with 1.
 */
#include "host/machine/cli.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>

#include "host/machine/machine.h"

namespace host::cli {
namespace {

struct VerbEntry {
    std::string usage;
    VerbFn fn;
};

// The map is built on first use and never freed, so registrars in other files can add to it during
// static initialization whatever order the files are initialized in.
std::map<std::string, VerbEntry>& Verbs() {
    static auto* verbs = new std::map<std::string, VerbEntry>;
    return *verbs;
}

void PrintHelp() {
    std::cout << "usage: machine [--machine DIR] VERB [ARGS]\n"
                 "The machine folder is DIR, else $HOST_MACHINE (either must hold a machine: \"machine init DIR\"\n"
                 "makes one), else "
              << Machine::DefaultFolder().string() << " (made on first use).\nVerbs:\n";
    // The map is ordered by name, so help lists verbs alphabetically.
    for (const auto& [name, v] : Verbs()) std::cout << "  " << v.usage << "\n";
}

int VerbInit(const std::vector<std::string>& argsIn) {
    // A copy, because TakeOption erases the words it takes.
    auto args = argsIn;
    std::string preset = TakeOption(args, "--preset", kDefaultPreset);
    if (args.size() > 1) return Usage("init");
    const char* env = std::getenv("HOST_MACHINE");
    // A positional DIR wins, then a non-empty HOST_MACHINE (which Main sets from `--machine`),
    // then the default folder.
    std::filesystem::path folder = !args.empty() ? std::filesystem::path(args[0])
                                   : (env && *env) ? std::filesystem::path(env)
                                                   : Machine::DefaultFolder();
    std::string err = CreateMachine(folder, preset);
    if (!err.empty()) {
        std::cerr << "machine init: " << err << "\n";
        return 1;
    }
    std::cout << "created " << std::filesystem::absolute(folder).string() << " (" << preset << ")\n";
    return 0;
}

int VerbPresets(const std::vector<std::string>&) {
    for (const auto& p : Presets()) std::cout << p.name << "\t" << p.description << "\n";
    return 0;
}

int VerbShow(const std::vector<std::string>& args) {
    if (!args.empty()) return Usage("show");
    Machine& m = Machine::Current();
    auto& ini = m.Ini();
    std::cout << "machine   " << m.Folder().string() << "\n"
              << "preset    " << ini.Get("Machine", "Preset") << ": " << ini.Get("Machine", "Description") << "\n"
              << "windows   " << ini.Get("Windows", "MajorVersion") << "." << ini.Get("Windows", "MinorVersion") << "."
              << ini.Get("Windows", "BuildNumber") << " " << ini.Get("Windows", "CSDVersion") << ", product type "
              << ini.Get("Windows", "ProductType") << (ini.GetBool("Windows", "ServerCore") ? ", Server Core" : "") << "\n"
              << "processor " << ini.Get("Processor", "NativeArchitecture") << "\n"
              << "user      " << ini.Get("User", "Name") << " (administrator: " << ini.Get("User", "Administrator")
              << ")\n";
    // One line per area recorded in schema_versions, sorted by area.
    for (const auto& row : m.State().Query("SELECT area, version FROM schema_versions ORDER BY area"))
        std::cout << "state     " << row[0].Text() << " v" << row[1].Int() << "\n";
    auto journal = m.State().QueryOne("SELECT COUNT(*) FROM journal");
    // If QueryOne yields no row, the count is shown as 0.
    std::cout << "journal   " << (journal ? (*journal)[0].Int() : 0) << " entries\n";
    return 0;
}

int VerbJournal(const std::vector<std::string>& argsIn) {
    auto args = argsIn;
    std::string kind = TakeOption(args, "--kind");
    std::string after = TakeOption(args, "--after", "0");
    if (!args.empty()) return Usage("journal");
    // A given `--kind` must be one of kJournalKinds; the error lists all of them, joined by ", ".
    if (!kind.empty() && std::find(std::begin(kJournalKinds), std::end(kJournalKinds), kind) == std::end(kJournalKinds)) {
        std::string kinds;
        for (const char* k : kJournalKinds) kinds += (kinds.empty() ? "" : ", ") + std::string(k);
        throw BadArgument("--kind '" + kind + "' is no kind of entry (" + kinds + ")");
    }
    bool shown = false;
    // `--after` must be from 0 to INT64_MAX; ReadJournal takes that bound, and the kind filter is
    // applied here, entry by entry.
    for (const auto& e : ReadJournal(Signed(after, "--after", 0, INT64_MAX))) {
        if (!kind.empty() && e.kind != kind) continue;
        std::cout << e.id << "\t" << e.kind << "\t" << e.text << "\n";
        shown = true;
    }
    EndListing(shown);
    return 0;
}

VerbRegistrar g_init("init", "init [--preset NAME] [DIR]   create a fresh machine (replaces an existing one)", VerbInit);
VerbRegistrar g_presets("presets", "presets                      list the machine presets", VerbPresets);
VerbRegistrar g_show("show", "show                         the machine's identity and a summary of its state", VerbShow);
VerbRegistrar g_journal("journal", "journal [--kind K] [--after ID]   what a person saw or a peer received", VerbJournal);

}  // namespace

VerbRegistrar::VerbRegistrar(const char* verb, const char* usage, VerbFn fn) { Verbs()[verb] = VerbEntry{usage, fn}; }

// Accepts "--name value" and "--name=value" and removes the first match, e.g. {"--preset","x","d"}
// returns "x" and leaves {"d"}. A trailing "--name" with no value is not taken, so the caller's
// leftover check catches it.
std::string TakeOption(std::vector<std::string>& args, const std::string& name, const std::string& def) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name && i + 1 < args.size()) {
            std::string v = args[i + 1];
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
            return v;
        }
        if (args[i].rfind(name + "=", 0) == 0) {
            std::string v = args[i].substr(name.size() + 1);
            args.erase(args.begin() + static_cast<long>(i));
            return v;
        }
    }
    return def;
}

bool TakeFlag(std::vector<std::string>& args, const std::string& name) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            args.erase(args.begin() + static_cast<long>(i));
            return true;
        }
    }
    return false;
}

int Usage(const char* verb) {
    auto it = Verbs().find(verb);
    // A verb with no registered entry prints just its name.
    std::cerr << "usage: machine " << (it != Verbs().end() ? it->second.usage : verb) << "\n";
    return 2;
}

void EndListing(bool shownAny) {
    if (!shownAny) std::cout << "(none)\n";
}

namespace {

[[noreturn]] void Refuse(const std::string& text, const std::string& what, const std::string& expected) {
    throw BadArgument(what + " '" + text + "' is not " + expected);
}

// The digits of a whole number without its sign: false when there are none,
// when anything else follows them or when the value passes `max`.
bool ReadMagnitude(const std::string& text, size_t at, unsigned long long max, unsigned long long& value) {
    unsigned base = 10;
    if (text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0) {
        base = 16;
        at += 2;
    }
    // A bare "0x" or an empty string has no digits and fails.
    if (at >= text.size()) return false;
    value = 0;
    for (; at < text.size(); ++at) {
        char c = text[at];
        // Any character that is not a digit of the base maps to `base` itself, so the check below
        // rejects it.
        unsigned digit = c >= '0' && c <= '9' ? static_cast<unsigned>(c - '0')
                         : base == 16 && c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                         : base == 16 && c >= 'A' && c <= 'F' ? static_cast<unsigned>(c - 'A' + 10)
                                                              : base;
        // value*base+digit stays within max exactly when value <= (max-digit)/base, which is
        // tested without overflowing. With max 255, value 25 and digit 6: (255-6)/10 = 24 < 25, so
        // 256 is refused; with digit 5: 250/10 = 25, so 255 is accepted.
        if (digit >= base || value > (max - digit) / base) return false;
        value = value * base + digit;
    }
    return true;
}

}  // namespace

unsigned long long Unsigned(const std::string& text, const std::string& what, unsigned long long max) {
    unsigned long long value = 0;
    if (!ReadMagnitude(text, 0, max, value)) Refuse(text, what, "a number from 0 to " + std::to_string(max));
    return value;
}

long long Signed(const std::string& text, const std::string& what, long long min, long long max) {
    const bool negative = !text.empty() && text[0] == '-';
    // The negative limit is min's magnitude computed in unsigned arithmetic, so INT64_MIN's
    // magnitude 2^63 fits; with min -10 the limit is 10.
    const unsigned long long limit = negative ? 0ULL - static_cast<unsigned long long>(min) : static_cast<unsigned long long>(max);
    unsigned long long magnitude = 0;
    // A leading '-' is refused outright when min is not below 0, even for "-0".
    if ((negative && min >= 0) || !ReadMagnitude(text, negative ? 1 : 0, limit, magnitude))
        Refuse(text, what, "a number from " + std::to_string(min) + " to " + std::to_string(max));
    // Negating in unsigned arithmetic and converting back gives INT64_MIN for a magnitude of 2^63
    // without signed overflow.
    return negative ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
}

double Decimal(const std::string& text, const std::string& what) {
    size_t used = 0;
    double value = -1;
    try {
        // std::stod throws when nothing converts or the value is out of range; `value` then stays
        // -1 and `used` stays 0, so the text is refused.
        value = std::stod(text, &used);
    } catch (const std::exception&) {
    }
    // Trailing characters leave used short of the size; !(value >= 0) also rejects NaN, and
    // isfinite rejects "inf".
    if (used != text.size() || !(value >= 0) || !std::isfinite(value)) Refuse(text, what, "a number not below 0");
    return value;
}

bool HasVerb(const std::string& verb) { return Verbs().count(verb) != 0; }

int Main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string folder = TakeOption(args, "--machine");
    // Passed through the environment, so VerbInit and the check below see the same folder as a set
    // HOST_MACHINE.
    if (!folder.empty()) setenv("HOST_MACHINE", folder.c_str(), 1);
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        PrintHelp();
        // Bare `machine` is a usage error (2); asking for help succeeds (0).
        return args.empty() ? 2 : 0;
    }
    auto it = Verbs().find(args[0]);
    if (it == Verbs().end()) {
        std::cerr << "machine: unknown verb '" << args[0] << "' (machine help lists them)\n";
        return 2;
    }
    // A folder named for the machine must hold one (a mistyped name would
    // otherwise get a fresh machine); the default folder is made on first use.
    const char* named = std::getenv("HOST_MACHINE");
    // init makes the machine and presets needs none, so only the other verbs require machine.ini
    // in a named folder.
    if (args[0] != "init" && args[0] != "presets" && named != nullptr && *named != 0 &&
        !std::filesystem::exists(std::filesystem::path(named) / "machine.ini")) {
        std::cerr << "machine: " << NoMachineIn(named) << "\n";
        return 1;
    }
    // The verb's function never sees the verb's own name.
    std::vector<std::string> rest(args.begin() + 1, args.end());
    try {
        return it->second.fn(rest);
    } catch (const BadArgument& e) {
        std::cerr << "machine " << args[0] << ": " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "machine " << args[0] << ": " << e.what() << "\n";
        return 1;
    }
}

}  // namespace host::cli
