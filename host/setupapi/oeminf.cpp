// SetupCopyOEMInfW: an INF copied into <windows>\INF as oem<N>.inf (the lowest
// free N) with a precompiled .PNF beside it. A copy with the same bytes already
// there is reused and its name returned. The .PNF here is our own small record
// of where the INF came from (the media location kept for SPOST_PATH).
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/file_system.h"
#include "host/fs/path.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/setupapi/setupapi.h"

namespace {
namespace stdfs = std::filesystem;

bool ReadBytes(const stdfs::path& file, std::string& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Writes a file whole: under another name first, then moved into place, so
// that a process ended at any moment leaves no INF or PNF cut short.
bool WriteBytes(const stdfs::path& file, const std::string& bytes) {
    const stdfs::path unfinished = host::fs::HostTemporary(file.parent_path());
    std::ofstream out(unfinished, std::ios::binary | std::ios::trunc);
    host::ChangeMade();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    host::ChangeMade();
    std::error_code ec;
    if (out) stdfs::rename(unfinished, file, ec);
    if (!out || ec) {
        stdfs::remove(unfinished, ec);
        return false;
    }
    host::ChangeMade();
    return true;
}

// "oem<N>.inf" (any case) → N, else -1.
long OemNumber(const std::string& name) {
    std::string upper = host::U8(host::ToUpper(host::U16(name)));
    if (upper.size() < 8 || upper.compare(0, 3, "OEM") != 0 || upper.compare(upper.size() - 4, 4, ".INF") != 0) return -1;
    std::string digits = upper.substr(3, upper.size() - 7);
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stol(digits);
}

std::string PnfBytes(std::u16string_view source, std::u16string_view media, DWORD mediaType) {
    std::string out = "PNF\x01";
    auto put16 = [&out](std::u16string_view text) {
        std::uint32_t n = static_cast<std::uint32_t>(text.size());
        out.append(reinterpret_cast<const char*>(&n), 4);
        for (char16_t c : text) {
            out.push_back(static_cast<char>(c & 0xFF));
            out.push_back(static_cast<char>(c >> 8));
        }
    };
    out.append(reinterpret_cast<const char*>(&mediaType), 4);
    put16(source);
    put16(media);
    return out;
}

}  // namespace

BOOL SetupCopyOEMInfW(PCWSTR sourceInfFileName, PCWSTR oemSourceMediaLocation, DWORD oemSourceMediaType,
                      DWORD copyStyle, PWSTR destinationInfFileName, DWORD destinationInfFileNameSize,
                      PDWORD requiredSize, PWSTR* destinationInfFileNameComponent) {
    if (!sourceInfFileName || oemSourceMediaType > SPOST_URL ||
        (!destinationInfFileName && destinationInfFileNameSize != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string source;
    DWORD error = ERROR_FILE_NOT_FOUND;
    if (!host::fs::FullPath(sourceInfFileName, source, &error)) {
        SetLastError(error);
        return FALSE;
    }
    stdfs::path sourceLinux = host::fs::ToLinux(source, &error);
    std::string bytes;
    std::error_code ec;
    if (sourceLinux.empty() || stdfs::is_directory(sourceLinux, ec) || !ReadBytes(sourceLinux, bytes)) {
        SetLastError(sourceLinux.empty() ? error : ERROR_FILE_NOT_FOUND);
        return FALSE;
    }

    const std::u16string infFolder =
        host::U16(host::Machine::Current().Ini().Get("Folders", "Windows", "C:\\Windows")) + u"\\INF";
    stdfs::path infLinux = host::fs::ToLinux(infFolder, &error);
    if (infLinux.empty()) {
        SetLastError(error);
        return FALSE;
    }
    stdfs::create_directories(infLinux, ec);

    // An identical copy already there, and the numbers in use.
    std::string existing;
    std::vector<bool> used;
    std::vector<std::string> temporary;
    for (const auto& entry : stdfs::directory_iterator(infLinux, ec)) {
        std::string name = entry.path().filename().string();
        if (host::fs::IsHostTemporary(name)) {
            temporary.push_back(name);
            continue;
        }
        long n = OemNumber(name);
        if (n < 0) continue;
        if (static_cast<size_t>(n) >= used.size()) used.resize(static_cast<size_t>(n) + 1);
        used[static_cast<size_t>(n)] = true;
        std::string other;
        if (existing.empty() && ReadBytes(entry.path(), other) && other == bytes) existing = name;
    }
    // A copy an ended process did not move into place is removed; one under way is left.
    for (const auto& name : temporary) host::fs::RemoveHostLeftover(infLinux, name);

    std::string destName;
    DWORD result = NO_ERROR;
    std::u16string media = oemSourceMediaLocation ? std::u16string(oemSourceMediaLocation)
                                                  : source.substr(0, source.rfind(u'\\'));
    auto pnfOf = [&](long n) { return infLinux / ("oem" + std::to_string(n) + ".PNF"); };
    auto pnfBytes = [&] {
        return PnfBytes(source, oemSourceMediaType == SPOST_NONE ? u"" : media, oemSourceMediaType);
    };
    if (!existing.empty()) {
        destName = existing;
        if (copyStyle & SP_COPY_NOOVERWRITE) result = ERROR_FILE_EXISTS;
        // The copy of a process ended before it wrote the PNF gets it now.
        const stdfs::path pnf = pnfOf(OemNumber(existing));
        if (!stdfs::exists(pnf, ec)) WriteBytes(pnf, pnfBytes());
    } else if (copyStyle & SP_COPY_REPLACEONLY) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    } else {
        size_t n = 0;
        while (n < used.size() && used[n]) ++n;
        destName = "oem" + std::to_string(n) + ".inf";
        const stdfs::path pnf = pnfOf(static_cast<long>(n));
        if (!WriteBytes(infLinux / destName, bytes) || !WriteBytes(pnf, pnfBytes())) {
            stdfs::remove(infLinux / destName, ec);
            SetLastError(ERROR_WRITE_FAULT);
            return FALSE;
        }
        if (copyStyle & SP_COPY_DELETESOURCE) stdfs::remove(sourceLinux, ec);
    }

    const std::u16string dest = infFolder + u"\\" + host::U16(destName);
    if (requiredSize) *requiredSize = static_cast<DWORD>(dest.size() + 1);
    if (destinationInfFileName) {
        if (destinationInfFileNameSize < dest.size() + 1) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(destinationInfFileName, dest.c_str(), (dest.size() + 1) * sizeof(WCHAR));
        if (destinationInfFileNameComponent)
            *destinationInfFileNameComponent = destinationInfFileName + infFolder.size() + 1;
    }
    SetLastError(result);
    return result == NO_ERROR;
}

namespace {
host::SystemExport g_copy("setupapi.dll", "SetupCopyOEMInfW", host::AsProc(&SetupCopyOEMInfW));
}  // namespace
