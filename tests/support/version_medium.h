// A placed medium made into the sample driver set at another version, as a
// newer (or older) set of the maker's arrives at a site.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_machine.h"
#include "tools/pegen/pegen.h"

namespace testsupport {

// Replaces every `from` in a file of a placed medium, which becomes a file of
// its own.
inline void ReplaceAll(const std::filesystem::path& file, const std::string& from, const std::string& to) {
    std::string text = ReadFile(file);
    ASSERT_NE(text.find(from), std::string::npos) << from << " is not in " << file;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    std::filesystem::remove(file);
    WriteFile(file, text);
}

// The set at another version: the PCL6 driver libraries of both environments
// made again at it, and the version its INFs, GPD files, help files,
// InsDrv.ini's models and the module's version files (in the environment
// folders and beside the PCL6 INFs) give; every file of both environments' folders and InsDrv.ini dated `hours`
// from the build's files, as a set copied without its dates is.
inline void MakeVersion(const std::filesystem::path& medium, const std::string& version, int hours) {
    namespace fs = std::filesystem;
    const fs::path built = BuildDir() / "medium" / "MISC" / "Win2KVISTA" / "PCL6" / "ORDP6DRV.DLL";
    const auto date = fs::last_write_time(built) + std::chrono::hours(hours);
    pegen::VersionInfo info;
    ASSERT_TRUE(pegen::ParseVersion(version + ".0.0", info.fileVersion));
    info.productVersion = info.fileVersion;
    info.strings = {{"FileVersion", version + ".0.0"}, {"ProductVersion", version + ".0.0"}, {"CompanyName", "Ordal"}};
    for (const auto& [environment, versionFile] :
         {std::pair{"Win2003VISTA_x64", "OrdalPCL6V3x64.ini"}, std::pair{"Win2KVISTA", "OrdalPCL6V3x86.ini"}}) {
        const fs::path folder = medium / "MISC" / environment / "PCL6";
        for (const char* file : {"ORDP6DRV.DLL", "ORDP6UI.DLL", "ORDP6RES.DLL", "ORDPMON.DLL"}) {
            fs::remove(folder / file);  // a link to the build's file
            ASSERT_TRUE(pegen::WriteBytes(folder / file, pegen::MakePe(info)));
            fs::last_write_time(folder / file, date);
        }
        // The help file, a WinHelp file without a version resource, says its version in its text.
        ReplaceAll(folder / "ORDP6.HLP", "version 4.10", "version " + version);
        ReplaceAll(folder / "OrdalP6.inf", "4.10.0.0", version + ".0.0");
        for (const char* gpd : {"ORDP6.GPD", "ORDP616.GPD"})
            if (fs::exists(folder / gpd)) ReplaceAll(folder / gpd, "\"4.10\"", "\"" + version + "\"");
        for (const fs::path& file : {folder / versionFile, folder.parent_path() / versionFile})
            ReplaceAll(file, "Version=4.10", "Version=" + version);
        // A set older than the sample carries no file of the sample's
        // release: the files its PCL5e folder shares with the PCL6 one (the
        // monitor file, the version file) state its version too. A newer
        // set's PCL5e folder keeps the sample's, an earlier release.
        if (std::stoi(version) * 100 + std::stoi(version.substr(version.find('.') + 1)) < 410) {
            const fs::path pcl5e = folder.parent_path() / "PCL5e_5c";
            fs::remove(pcl5e / "ORDPMON.DLL");
            ASSERT_TRUE(pegen::WriteBytes(pcl5e / "ORDPMON.DLL", pegen::MakePe(info)));
            ReplaceAll(pcl5e / versionFile, "Version=4.10", "Version=" + version);
        }
    }
    ReplaceAll(medium / "MISC" / "InsDrv.ini", "=4.10\r\n", "=" + version + "\r\n");
    std::vector<fs::path> files{medium / "MISC" / "InsDrv.ini"};
    for (const char* environment : {"Win2003VISTA_x64", "Win2KVISTA"})
        for (const auto& entry : fs::recursive_directory_iterator(medium / "MISC" / environment))
            if (entry.is_regular_file()) files.push_back(entry.path());
    for (const fs::path& file : files) {
        // A file still linked to the build's is made the medium's own first.
        const fs::path own = file.string() + ".own";
        fs::copy_file(file, own);
        fs::rename(own, file);
        fs::last_write_time(file, date);
    }
}

}  // namespace testsupport
