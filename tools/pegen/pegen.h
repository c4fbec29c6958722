// Fixture generator: small valid PE32+ images with (or without) a version
// resource, SZDD-compressed files ("x.dl_" as COMPRESS.EXE writes them) and
// ICC colour profiles.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pegen {

struct VersionInfo {
    std::array<std::uint16_t, 4> fileVersion{1, 0, 0, 0};
    std::array<std::uint16_t, 4> productVersion{1, 0, 0, 0};
    // Name/value pairs of the string table (UTF-8): FileVersion, ProductVersion,
    // CompanyName, ProductName, FileDescription, OriginalFilename ...
    std::vector<std::pair<std::string, std::string>> strings;
    std::uint16_t language = 0x0409;
    std::uint16_t codepage = 0x04B0;
    bool translation = true;   // write \VarFileInfo\Translation
    bool stringTable = true;   // write \StringFileInfo
};

// "3.10.0.0" -> {3, 10, 0, 0}; false when it is not 1 to 4 numbers.
bool ParseVersion(const std::string& text, std::array<std::uint16_t, 4>& out);
// The VS_VERSIONINFO block.
std::string VersionResource(const VersionInfo& info);
// A PE32+ DLL image: with the version resource, or with no resource at all.
// `overlay` bytes of filler follow the image (data after the last section,
// as installers and self-extracting files carry), to give a file its size.
std::string MakePe(const std::optional<VersionInfo>& version, std::uint64_t overlay = 0);
// An ICC colour profile (version 2.1, display class, RGB to XYZ) with a
// description tag and a D50 media white point.
std::string MakeIccProfile(const std::string& description);
// SZDD ("SZDD\x88\xF0\x27\x33" 'A') of `data`: LZSS made of literals only.
// `lastChar` is the replaced last character of the name ("x.dll" -> 'l').
std::string SzddCompress(const std::string& data, char lastChar);
bool WriteBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace pegen
