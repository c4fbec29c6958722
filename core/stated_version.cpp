/*
 * Finds the version a file states of itself and orders two such versions. StatedVersionOf tries
 * the file's version resource first, whatever the file's name. Only a file without one falls back
 * to its extension: a .gpd is read for its *GPDFileVersion line and an .ini for [Module] Version=.
 * Every reader turns its text into numbers through Parts, so all kinds compare part by part, and
 * CompareStatedVersions only ranks two versions of the same kind.
 */
#include "core/stated_version.h"

#include <algorithm>
#include <string_view>

#include "host/base/format.h"
#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/files.h"
#include "host/fs/profile.h"
#include "host/fs/version.h"

namespace {

// Only this many bytes of a GPD are read, so a *GPDFileVersion line that starts beyond them is not
// found.
constexpr DWORD kGpdHead = 64 * 1024;

bool EndsWithNoCase(const std::u16string& text, std::u16string_view end) {
    // The size check comes first so substr never starts before the text; ".GPD" and ".gpd" both
    // match.
    return text.size() >= end.size() && host::EqualNoCase(text.substr(text.size() - end.size()), std::u16string(end));
}

// The numbers of a version text ("4.20", "4.20.1"); none when it does not
// begin with a digit.
std::vector<unsigned> Parts(std::u16string_view text) {
    // Reads digit runs joined by single dots: "4.20.1" gives {4, 20, 1}. "4.20." and "4.20a" stop
    // at {4, 20}, since a dot counts only when a digit follows it, and "v4" gives none.
    std::vector<unsigned> parts;
    size_t at = 0;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
        unsigned value = 0;
        for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at)
            value = value * 10 + static_cast<unsigned>(text[at] - u'0');
        parts.push_back(value);
        if (at + 1 < text.size() && text[at] == u'.' && text[at + 1] >= u'0' && text[at + 1] <= u'9') ++at;
        else break;
    }
    return parts;
}

std::vector<unsigned> ResourceVersion(LPCWSTR path) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    // A size of 0 means the file has no version resource, which sends StatedVersionOf on to the
    // file's extension.
    if (size == 0) return {};
    std::vector<BYTE> block(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(path, handle, size, block.data()) ||
        !VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&fixed), &length) || fixed == nullptr ||
        length < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != VS_FFI_SIGNATURE)
        return {};
    // The fixed record's file version holds four 16-bit numbers, high word first: MS 0x00040014
    // with LS 0 gives {4, 20, 0, 0}.
    return {fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16,
            fixed->dwFileVersionLS & 0xFFFF};
}

// The value of the *GPDFileVersion line among the first bytes of a GPD:
// `*GPDFileVersion: "4.20"`.
std::vector<unsigned> GpdVersion(LPCWSTR path) {
    // Opened with every sharing mode so a file that another process holds open can still be read.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string head(kGpdHead, '\0');
    DWORD got = 0;
    // A failed read counts as an empty head, so the search below finds nothing.
    if (!ReadFile(file, head.data(), kGpdHead, &got, nullptr)) got = 0;
    CloseHandle(file);
    head.resize(got);
    constexpr std::string_view kKey = "*GPDFileVersion:";
    for (size_t at = head.find(kKey); at != std::string::npos; at = head.find(kKey, at + 1)) {
        // The key counts only at the start of the file or of a line, so the same text inside
        // another line is passed over.
        if (at != 0 && head[at - 1] != '\n') continue;
        size_t from = head.find_first_not_of(" \t", at + kKey.size());
        if (from == std::string::npos) return {};
        // The opening quote is optional; the value ends at the closing quote or at the line's end,
        // and each byte is widened to one character as it stands.
        if (head[from] == '"') ++from;
        std::u16string value;
        for (; from < head.size() && head[from] != '"' && head[from] != '\r' && head[from] != '\n'; ++from)
            value += static_cast<char16_t>(static_cast<unsigned char>(head[from]));
        // The first key at a line start decides, even when its value holds no number.
        return Parts(value);
    }
    return {};
}

std::vector<unsigned> ModuleVersion(LPCWSTR path) {
    WCHAR value[64] = {};
    // A missing file, section or key leaves the empty default, which Parts turns into no version.
    GetPrivateProfileStringW(u"Module", u"Version", u"", value, 64, path);
    return Parts(value);
}

}  // namespace

std::u16string StatedVersion::Text() const {
    std::u16string number;
    for (size_t i = 0; i < parts.size(); ++i)
        number += (i == 0 ? u"" : u".") + host::FormatW(u"%u", parts[i]);
    switch (kind) {
        case Kind::Resource: return u"version " + number;
        case Kind::GpdFile: return u"*GPDFileVersion " + number;
        case Kind::Module: return u"[Module] Version=" + number;
        case Kind::None: break;
    }
    return u"no version";
}

StatedVersion StatedVersionOf(LPCWSTR path) {
    // The last error is saved here and restored before returning, so the file and version calls
    // made on the way leave the caller's error as it was.
    const DWORD error = GetLastError();
    StatedVersion stated;
    const DWORD attributes = path != nullptr ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    // A null path, a missing file or a folder leaves the kind None.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        const std::u16string name = path;
        if (std::vector<unsigned> parts = ResourceVersion(path); !parts.empty()) {
            stated = {StatedVersion::Kind::Resource, std::move(parts)};
        } else if (EndsWithNoCase(name, u".gpd")) {
            if (std::vector<unsigned> gpd = GpdVersion(path); !gpd.empty())
                stated = {StatedVersion::Kind::GpdFile, std::move(gpd)};
        } else if (EndsWithNoCase(name, u".ini")) {
            if (std::vector<unsigned> module = ModuleVersion(path); !module.empty())
                stated = {StatedVersion::Kind::Module, std::move(module)};
        }
    }
    SetLastError(error);
    return stated;
}

int CompareStatedVersions(const StatedVersion& a, const StatedVersion& b) {
    // Versions of different kinds are never ranked against each other, since their numbers come
    // from different sources.
    if (a.kind == StatedVersion::Kind::None || a.kind != b.kind) return kNotComparable;
    // Missing parts count as 0: "4.2" and "4.2.0" are one version.
    const size_t count = std::max(a.parts.size(), b.parts.size());
    for (size_t i = 0; i < count; ++i) {
        const unsigned x = i < a.parts.size() ? a.parts[i] : 0, y = i < b.parts.size() ? b.parts[i] : 0;
        // Parts compare as numbers, not as text: {4, 20} against {4, 3} gives 1 because 20 > 3.
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}
