#include "tests/support/temp_machine.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "host/base/clock.h"
#include "host/base/utf.h"
#include "host/machine/cli.h"
#include "host/machine/db.h"
#include "host/machine/machine.h"

extern char** environ;

namespace fs = std::filesystem;

namespace testsupport {
namespace {

// Machines are made once per preset and process, then copied for each test.
fs::path Template(const std::string& preset) {
    static std::map<std::string, fs::path> templates;
    auto it = templates.find(preset);
    if (it != templates.end()) return it->second;
    fs::path t = fs::temp_directory_path() / ("host-template-" + std::to_string(getpid()) + "-" + preset);
    // A folder of this name is what a process of the same pid left when it
    // was killed: no process that lives has it.
    fs::remove_all(t);
    std::string err = host::CreateMachine(t, preset);
    if (!err.empty()) throw std::runtime_error(err);
    templates[preset] = t;
    struct Cleanup {
        fs::path p;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    };
    static std::vector<std::unique_ptr<Cleanup>> cleanups;
    cleanups.push_back(std::make_unique<Cleanup>());
    cleanups.back()->p = t;
    return t;
}

std::atomic<int> g_counter = 0;  // runs may be started from several threads

fs::path NewMachineFolder() {
    const fs::path folder = fs::temp_directory_path() /
                            ("host-machine-" + std::to_string(getpid()) + "-" + std::to_string(++g_counter));
    fs::remove_all(folder);
    return folder;
}

// The key the file functions keep a file's attributes under (its Linux path
// in capitals) for a folder of the machine.
std::string AttributeKey(const fs::path& folder) {
    std::string key = folder.string();
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return key;
}

// Copies a folder with its files' and folders' modes and times (the file
// functions compare times, as an update compares the installed files with
// its own); with `link`, the files are hard links to the ones copied where
// the file system has them.
void CopyTree(const fs::path& from, const fs::path& to, bool link) {
    fs::create_directory(to, from);
    for (const auto& entry : fs::directory_iterator(from)) {
        const fs::path target = to / entry.path().filename();
        if (entry.is_directory()) {
            CopyTree(entry.path(), target, link);
            continue;
        }
        if (link) {
            // A copy where the file system has no second links (FAT, exFAT).
            std::error_code ec;
            fs::create_hard_link(entry.path(), target, ec);
            if (!ec) continue;
        }
        fs::copy_file(entry.path(), target);
        struct stat st {};
        if (stat(entry.path().c_str(), &st) == 0) {
            const timespec times[2] = {st.st_atim, st.st_mtim};
            utimensat(AT_FDCWD, target.c_str(), times, 0);
        }
    }
    struct stat st {};
    if (stat(from.c_str(), &st) == 0) {
        const timespec times[2] = {st.st_atim, st.st_mtim};
        utimensat(AT_FDCWD, to.c_str(), times, 0);
    }
}

}  // namespace

TempMachine::TempMachine(const std::string& preset, double scale) {
    folder_ = NewMachineFolder();
    fs::copy(Template(preset), folder_, fs::copy_options::recursive);
    host::MachineIni ini = host::MachineIni::Load(folder_ / "machine.ini");
    char buf[32];
    snprintf(buf, sizeof buf, "%g", scale);
    ini.Set("Clock", "Scale", buf);
    ini.Save(folder_ / "machine.ini");
    Use();
}

std::unique_ptr<TempMachine> TempMachine::Copy(const TempMachine& prepared) {
    std::unique_ptr<TempMachine> copy(new TempMachine(Copying{}));
    copy->folder_ = NewMachineFolder();
    fs::create_directories(copy->folder_);
    for (const auto& entry : fs::directory_iterator(prepared.folder_)) {
        const fs::path name = entry.path().filename();
        // The index of state.db's log is made again from the log by the first
        // connection; copied, it would describe the prepared machine's log.
        if (name == "state.db-shm") continue;
        if (entry.is_directory()) {
            CopyTree(entry.path(), copy->folder_ / name, name == "medium");
        } else {
            fs::copy_file(entry.path(), copy->folder_ / name);
        }
    }
    const std::string from = prepared.folder_.string(), to = copy->folder_.string();
    host::MachineIni ini = host::MachineIni::Load(copy->folder_ / "machine.ini");
    for (const auto& [letter, target] : ini.Section("Drives"))
        if (target.starts_with(from + "/") || target == from) ini.Set("Drives", letter, to + target.substr(from.size()));
    ini.Save(copy->folder_ / "machine.ini");
    {
        // Attributes and held files are kept by their Linux paths.
        host::Db db((copy->folder_ / "state.db").string());
        const std::string oldKey = AttributeKey(prepared.folder_), newKey = AttributeKey(copy->folder_);
        host::Db::Transaction transaction(db);
        for (const char* table : {"fs_attributes", "fs_held"})
            db.Run(std::string("UPDATE ") + table + " SET path = ? || substr(path, ?) WHERE substr(path, 1, ?) = ?", newKey,
                   static_cast<long long>(oldKey.size() + 1), static_cast<long long>(oldKey.size() + 1), oldKey + "/");
        transaction.Commit();
    }
    copy->Use();
    return copy;
}

void TempMachine::Use() const {
    setenv("HOST_MACHINE", folder_.c_str(), 1);
    host::Machine::Use(folder_);
}

TempMachine::~TempMachine() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

fs::path TempMachine::Linux(const std::string& windowsPath) const {
    std::string rel = windowsPath.size() > 3 ? windowsPath.substr(3) : "";
    for (auto& c : rel)
        if (c == '\\') c = '/';
    return folder_ / "drives" / "c" / rel;
}

void TempMachine::StageInsCmn() const {
    fs::path folder = Linux("C:\\Program Files\\Ordal\\InstTemp");
    fs::create_directories(folder);
    fs::copy_file(InsCmnModule(), folder / "InsCmn.dll", fs::copy_options::overwrite_existing);
}

void TempMachine::SetIni(const std::string& section, const std::string& key, const std::string& value) {
    host::MachineIni ini = host::MachineIni::Load(folder_ / "machine.ini");
    ini.Set(section, key, value);
    ini.Save(folder_ / "machine.ini");
    host::Machine::Use(folder_);
}

std::string ProgramOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return "";
}

RunResult Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              const std::string& input, const fs::path& cwd) {
    RunResult result;
    fs::path dir = fs::temp_directory_path();
    std::string stamp = std::to_string(getpid()) + "-" + std::to_string(++g_counter);
    fs::path outPath = dir / ("run-out-" + stamp), errPath = dir / ("run-err-" + stamp), inPath = dir / ("run-in-" + stamp);
    WriteFile(inPath, input);
    // Started with posix_spawn, not fork: a test program's address space is
    // large in the sanitizer build, and a fork copies its page tables and has
    // each page the test writes afterwards fault once more.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (!env.contains(std::string(entry.substr(0, entry.find('='))))) environment.emplace_back(entry);
    }
    for (const auto& [k, v] : env) environment.push_back(k + "=" + v);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        // As a shell reports a program it could not start.
        result.exitCode = 127;
        std::error_code ec;
        fs::remove(outPath, ec);
        fs::remove(errPath, ec);
        fs::remove(inPath, ec);
        return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    // What a sanitizer found in the program fails the test, whether or not
    // the test looks at the program's exit code.
    for (const char* finding : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
        if (result.err.find(finding) == std::string::npos) continue;
        ADD_FAILURE() << argv[0] << " reported:\n" << result.err;
        break;
    }
    std::error_code ec;
    fs::remove(outPath, ec);
    fs::remove(errPath, ec);
    fs::remove(inPath, ec);
    return result;
}

namespace {

fs::path MachineToolPath() {
    const char* tool = std::getenv("MACHINE_TOOL");
    return tool && *tool ? fs::path(tool) : BuildDir() / "tools" / "machine";
}

}  // namespace

RunResult MachineProgram(const std::vector<std::string>& args) {
    std::vector<std::string> argv{MachineToolPath().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
}

namespace {

// The commands that run in this process, by their first words: those that
// only read the machine, and those that write rows of state.db and end (a
// machine a test prepares: values, drivers, printers, services, hosts, shares,
// jobs; most tests give several, and a started tool costs a tenth of a second
// and more, sanitized). A command whose process matters stays a program of
// its own: a lock or a mutex held until it ends, a restart, a file written,
// and every command a test starts with MachineProgram.
bool RunsHere(const std::vector<std::string>& args) {
    static const std::vector<std::vector<std::string>> kHere{
        {"printers"}, {"drivers"}, {"ports"}, {"monitors"}, {"show"}, {"journal"}, {"cat"}, {"ls"},
        {"reg", "query"}, {"reg", "export"}, {"service", "list"}, {"firewall", "list"},
        {"window", "add"}, {"window", "remove"},
        {"reg", "set"}, {"reg", "delete"}, {"driver", "add"}, {"printer", "add"}, {"printer", "delete"},
        {"service", "add"}, {"service", "set"}, {"spooler", "inject"}, {"spooler", "clear"},
        {"net", "host"}, {"net", "share"}, {"net", "server"}, {"port", "add"}};
    for (const auto& words : kHere)
        if (args.size() >= words.size() && std::equal(words.begin(), words.end(), args.begin())) return true;
    return false;
}

// Whether this process uses the machine a started tool would use.
bool UsesTheNamedMachine() {
    const char* named = std::getenv("HOST_MACHINE");
    if (named == nullptr || *named == 0) return false;
    std::error_code ec;
    try {
        return fs::equivalent(fs::path(named), host::Machine::Current().Folder(), ec);
    } catch (const host::MachineError&) {
        return false;  // no machine there: the tool says so
    }
}

}  // namespace

RunResult MachineTool(const std::vector<std::string>& args) {
    if (RunsHere(args) && host::cli::HasVerb(args[0]) && UsesTheNamedMachine()) return MachineVerb(args);
    return MachineProgram(args);
}

RunResult MachineVerb(const std::vector<std::string>& args) {
    // One command at a time: the output streams are the process's.
    static std::mutex running;
    std::lock_guard<std::mutex> guard(running);
    std::vector<std::string> words{"machine"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    struct Captured {
        std::ostream& stream;
        std::streambuf* was;
        ~Captured() { stream.rdbuf(was); }
    } capturedOut{std::cout, std::cout.rdbuf(out.rdbuf())}, capturedErr{std::cerr, std::cerr.rdbuf(err.rdbuf())};
    RunResult result;
    result.exitCode = host::cli::Main(static_cast<int>(words.size()), argv.data());
    result.out = out.str();
    result.err = err.str();
    return result;
}

namespace {

// FNV-1a: a hash that is the same in every process and build.
std::string Hash(const std::string& text) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
    char out[17];
    snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

// A file's or a folder's files' paths, sizes and modification times.
void Stamp(const fs::path& path, std::string& out) {
    std::error_code ec;
    std::vector<fs::path> files;
    if (fs::is_directory(path, ec)) {
        for (auto it = fs::recursive_directory_iterator(path, ec); it != fs::recursive_directory_iterator(); ++it)
            if (it->is_regular_file(ec)) files.push_back(it->path());
        std::sort(files.begin(), files.end());
    } else {
        files.push_back(path);
    }
    for (const fs::path& file : files) {
        struct stat st {};
        stat(file.c_str(), &st);
        out += file.string() + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec) + "\n";
    }
}

// What the file system of `folder` is and can do, as the host learns it:
// its type, files without a name, second links, the exchange of two names,
// modes that are kept, and change times with parts of a second. Asked once
// per process, in a folder of its own that is then removed.
std::string FileSystemTraits(const fs::path& folder) {
    static std::map<fs::path, std::string> known;
    auto it = known.find(folder);
    if (it != known.end()) return it->second;
    std::string traits;
    struct statfs about {};
    char type[32];
    snprintf(type, sizeof type, "%lx", statfs(folder.c_str(), &about) == 0 ? static_cast<unsigned long>(about.f_type) : 0UL);
    traits += std::string("file system ") + type;
    const fs::path probe = folder / ("fs-probe-" + std::to_string(getpid()) + "-" + std::to_string(++g_counter));
    std::error_code ec;
    fs::remove_all(probe, ec);
    if (fs::create_directory(probe, ec)) {
        const fs::path a = probe / "a", b = probe / "b", c = probe / "c";
        const int unnamed = open(probe.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        traits += unnamed >= 0 ? " unnamed" : "";
        if (unnamed >= 0) close(unnamed);
        WriteFile(a, "a");
        WriteFile(b, "b");
        traits += link(a.c_str(), c.c_str()) == 0 ? " links" : "";
        traits += renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? " exchange" : "";
        struct stat st {};
        traits += chmod(a.c_str(), 0444) == 0 && stat(a.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR) ? " modes" : "";
        traits += stat(b.c_str(), &st) == 0 && st.st_ctim.tv_nsec != 0 ? " fine-stamps" : "";
        fs::remove_all(probe, ec);
    }
    traits += "\n";
    known.emplace(folder, traits);
    return traits;
}

}  // namespace

std::optional<std::string> KeptReference(const std::string& name,
                                         const std::function<std::optional<std::string>()>& make) {
    std::vector<std::string> switches;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).starts_with("HOST_") && !std::string_view(*e).starts_with("HOST_MACHINE="))
            switches.emplace_back(*e);
    std::sort(switches.begin(), switches.end());
    std::string environment;
    for (const auto& s : switches) environment += s + "\n";
    // The machines' folder and what its file system can do, which decides
    // how many changes a run makes: the same folder on another file system
    // keeps another text.
    environment += "temp " + fs::temp_directory_path().string() + "\n" + FileSystemTraits(fs::temp_directory_path());
    std::string key = environment;
    Stamp(fs::read_symlink("/proc/self/exe"), key);
    Stamp(BuildDir() / "medium", key);
    Stamp(MachineToolPath(), key);
    const std::string head = "key " + Hash(key) + "\n";

    const fs::path folder = BuildDir() / "test-references";
    fs::create_directories(folder);
    const fs::path file = folder / (name + "-" + Hash(environment) + ".txt");
    // One process at a time looks and makes: the others wait for its text.
    const int lock = open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0) throw std::runtime_error("cannot open " + file.string() + ".lock");
    struct Unlock {
        int fd;
        ~Unlock() { close(fd); }
    } unlock{lock};
    if (flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + file.string() + ".lock");
    const std::string kept = ReadFile(file);
    if (kept.starts_with(head)) return kept.substr(head.size());
    const std::optional<std::string> made = make();
    if (!made) return std::nullopt;
    // Written whole under another name, then renamed: a test killed half-way
    // leaves no text cut short.
    const fs::path part = file.string() + ".part";
    WriteFile(part, head + *made);
    fs::rename(part, file);
    return made;
}

fs::path BuildDir() {
#ifdef BUILD_DIR
    return BUILD_DIR;
#else
    return fs::current_path();
#endif
}

fs::path SourceDir() {
#ifdef SOURCE_DIR
    return SOURCE_DIR;
#else
    return fs::current_path();
#endif
}

fs::path InsCmnModule() {
#ifdef INSCMN_MODULE
    return INSCMN_MODULE;
#else
    return BuildDir() / "tools" / "standins" / "inscmn" / "InsCmn.dll";
#endif
}

fs::path SampleModule() {
#ifdef SAMPLE_MODULE
    return SAMPLE_MODULE;
#else
    return BuildDir() / "tests" / "SampleModule.dll";
#endif
}

fs::path SetupUiModule() {
#ifdef SETUPUI_MODULE
    return SETUPUI_MODULE;
#else
    return BuildDir() / "resources" / "SetupUI.dll";
#endif
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::filesystem::path PlaceMedium(TempMachine& machine, const std::string& subfolder) {
    namespace fs = std::filesystem;
    std::string rel = subfolder;
    for (auto& c : rel)
        if (c == '\\') c = '/';
    const fs::path root = machine.Folder() / "medium";
    const fs::path folder = rel.empty() ? root : root / rel;
    fs::create_directories(folder);
    const fs::path source = BuildDir() / "medium";
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        const fs::path target = folder / fs::relative(entry.path(), source);
        if (entry.is_directory()) {
            fs::create_directories(target);
        } else {
            LinkOrCopy(entry.path(), target);  // Setup.exe is large
        }
    }
    machine.SetIni("Drives", "D", root.string());
    return folder;
}

void LinkOrCopy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::remove(to, ec);
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

bool EditMediumFile(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& changes) {
    std::string text = ReadFile(path);
    for (const auto& [from, to] : changes) {
        const size_t at = text.find(from);
        if (at == std::string::npos) return false;
        text.replace(at, from.size(), to);
    }
    fs::remove(path);
    WriteFile(path, text);
    return true;
}

std::string ReadUtf16File(const fs::path& path) {
    const std::string bytes = ReadFile(path);
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
    return host::U8(text);
}

std::string Utf16Text(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : host::U16(text)) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

std::string LastIntegratorReport() {
    std::string last;
    for (const auto& e : host::ReadJournal())
        if (e.kind == "message" && e.text.find("msg=0x0401") != std::string::npos) last = e.text;
    const size_t at = last.find("lParam=");
    return at == std::string::npos ? "" : last.substr(at + 7, last.find_first_not_of("0123456789", at + 7) - at - 7);
}

std::vector<std::string> LinesWith(const std::string& listing, const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        const std::string line = listing.substr(start, end - start);
        if (line.find(text) != std::string::npos) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace testsupport
