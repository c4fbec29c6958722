/*
 * Makes one machine folder per process from the "win7-x64" preset, points HOST_MACHINE and
 * host::Machine at it and removes it at exit. PutFile and RemoveFolder map C: paths into its
 * drives/c tree, and each written file gets a later timestamp than the one before.
 */
#include "tests/fuzz/fuzz_machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "host/machine/machine.h"

namespace fs = std::filesystem;

namespace fuzzsupport {
namespace {

fs::path g_folder;
long long g_stamp = 0;

void RemoveMachine() {
    std::error_code ec;
    if (!g_folder.empty()) fs::remove_all(g_folder, ec);
}

// The first three characters are dropped whatever the drive letter, so "C:\\Fuzz\\input.inf"
// becomes drives/c/Fuzz/input.inf. A path of three characters or fewer maps to drives/c itself.
fs::path Linux(std::string_view windowsPath) {
    std::string rel(windowsPath.size() > 3 ? windowsPath.substr(3) : std::string_view());
    for (char& c : rel)
        if (c == '\\') c = '/';
    return g_folder / "drives" / "c" / rel;
}

}  // namespace

void UseOwnMachine() {
    if (!g_folder.empty()) return;
    g_folder = fs::temp_directory_path() / ("fuzz-machine-" + std::to_string(getpid()));
    fs::remove_all(g_folder);
    const std::string error = host::CreateMachine(g_folder, "win7-x64");
    if (!error.empty()) throw std::runtime_error(error);
    setenv("HOST_MACHINE", g_folder.c_str(), 1);
    host::Machine::Use(g_folder);
    std::atexit(RemoveMachine);
}

void PutFile(std::string_view windowsPath, const uint8_t* data, size_t size) {
    const fs::path file = Linux(windowsPath);
    fs::create_directories(file.parent_path());
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Access and modification times become 1, 2, 3… seconds after the epoch, one step per write,
    // so no two writes share a time.
    ++g_stamp;
    const timespec times[2] = {{g_stamp, 0}, {g_stamp, 0}};
    utimensat(AT_FDCWD, file.c_str(), times, 0);
}

void RemoveFolder(std::string_view windowsPath) {
    std::error_code ec;
    fs::remove_all(Linux(windowsPath), ec);
}

// The low byte comes first: bytes 0x41 0x00 give u'A'. Five bytes give two units.
std::u16string Units(const uint8_t* data, size_t size) {
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return units;
}

}  // namespace fuzzsupport
