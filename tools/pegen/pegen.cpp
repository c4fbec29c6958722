/*
 * Builds fixture files as byte strings: a minimal PE32+ DLL image whose single section holds
 * either a version resource or filler, an ICC display profile, and an SZDD file made only of
 * literal groups. The little-endian helpers (Put16, Put32, Put64, Set16) serve the PE and version
 * data, and the big-endian ones (PutBe32, SetBe32) serve the ICC profile. VersionResource nests
 * Node blocks, each built bottom-up so its length field can be patched once its children are
 * appended. MakePe then wraps that block in a three-level resource directory and the headers. Each
 * generator returns the bytes, and WriteBytes puts them on disk.
 */
#include "tools/pegen/pegen.h"

#include <fstream>
#include <sstream>

namespace pegen {
namespace {

// Appends the low byte first; Put32 and Put64 build on this, so every multi-byte field they write
// is little-endian.
void Put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void Put32(std::string& s, std::uint32_t v) {
    Put16(s, static_cast<std::uint16_t>(v));
    Put16(s, static_cast<std::uint16_t>(v >> 16));
}
void Put64(std::string& s, std::uint64_t v) {
    Put32(s, static_cast<std::uint32_t>(v));
    Put32(s, static_cast<std::uint32_t>(v >> 32));
}
// Big-endian, as the ICC profile needs: 0x02100000 appends 02 10 00 00.
void PutBe32(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
}
// Overwrites four bytes already present at `at`, so the caller must have appended them first;
// Set16 has the same rule for two bytes.
void SetBe32(std::string& s, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}
void Set16(std::string& s, size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}
// Appends zero bytes until the size is a multiple of align; a string that is already aligned gets
// none.
void Pad(std::string& s, size_t align) {
    while (s.size() % align) s += '\0';
}

// UTF-8 to UTF-16LE bytes with a terminating null.
std::string Wide(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp;
        // The lead byte gives the number of continuation bytes: none below 0x80, one below 0xE0,
        // two below 0xF0, otherwise three. Each continuation byte then adds six bits.
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
        i += static_cast<size_t>(extra) + 1;
        // Code points beyond 16 bits become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // which gives 0xD83D and then 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            Put16(out, static_cast<std::uint16_t>(0xD800 | (cp >> 10)));
            Put16(out, static_cast<std::uint16_t>(0xDC00 | (cp & 0x3FF)));
        } else {
            Put16(out, static_cast<std::uint16_t>(cp));
        }
    }
    // The null is part of the result, so lengths taken from it count the terminator.
    Put16(out, 0);
    return out;
}

// One node of the version tree: wLength, wValueLength, wType, key, value, children.
std::string Node(const std::string& key, const std::string& value, std::uint16_t valueLength, bool text,
                 const std::vector<std::string>& children) {
    std::string s;
    // wLength is written as 0 here and patched at the end, once the key, value and children are in
    // place.
    Put16(s, 0);
    Put16(s, valueLength);
    Put16(s, text ? 1 : 0);
    s += Wide(key);
    // The value and each child start on a 4-byte boundary within the node.
    Pad(s, 4);
    s += value;
    for (const auto& child : children) {
        Pad(s, 4);
        s += child;
    }
    // The length covers the node and all its children, but not the padding a following sibling
    // adds before itself.
    Set16(s, 0, static_cast<std::uint16_t>(s.size()));
    return s;
}

}  // namespace

bool ParseVersion(const std::string& text, std::array<std::uint16_t, 4>& out) {
    // The array is cleared first, so parts that are not given stay zero: "3.10" gives {3, 10, 0,
    // 0}.
    out = {0, 0, 0, 0};
    std::stringstream in(text);
    std::string part;
    size_t i = 0;
    while (std::getline(in, part, '.')) {
        // A fifth part, an empty part (as in "1..2") or any non-digit makes the parse fail.
        if (i >= 4 || part.empty() || part.find_first_not_of("0123456789") != std::string::npos) return false;
        out[i++] = static_cast<std::uint16_t>(std::stoul(part));
    }
    // Empty text yields no part, so it fails.
    return i > 0;
}

std::string VersionResource(const VersionInfo& v) {
    std::string fixed;
    Put32(fixed, 0xFEEF04BD);
    Put32(fixed, 0x00010000);
    Put32(fixed, (static_cast<std::uint32_t>(v.fileVersion[0]) << 16) | v.fileVersion[1]);
    Put32(fixed, (static_cast<std::uint32_t>(v.fileVersion[2]) << 16) | v.fileVersion[3]);
    Put32(fixed, (static_cast<std::uint32_t>(v.productVersion[0]) << 16) | v.productVersion[1]);
    Put32(fixed, (static_cast<std::uint32_t>(v.productVersion[2]) << 16) | v.productVersion[3]);
    Put32(fixed, 0x3F);     // file flags mask
    Put32(fixed, 0);        // file flags
    Put32(fixed, 0x40004);  // VOS_NT_WINDOWS32
    Put32(fixed, 2);        // VFT_DLL
    Put32(fixed, 0);
    Put32(fixed, 0);
    Put32(fixed, 0);

    std::vector<std::string> children;
    if (v.stringTable) {
        std::vector<std::string> strings;
        for (const auto& [name, value] : v.strings) {
            std::string wide = Wide(value);
            // For text values, wValueLength counts 16-bit units including the null: "1.0" is 8
            // bytes, so it is 4.
            strings.push_back(Node(name, wide, static_cast<std::uint16_t>(wide.size() / 2), true, {}));
        }
        char table[16];
        // The table key is the language and then the codepage as eight hex digits: 0x0409 and
        // 0x04B0 give "040904b0".
        snprintf(table, sizeof table, "%04x%04x", v.language, v.codepage);
        children.push_back(Node("StringFileInfo", "", 0, true, {Node(table, "", 0, true, strings)}));
    }
    if (v.translation) {
        std::string pair;
        Put16(pair, v.language);
        Put16(pair, v.codepage);
        // Translation is binary (wType 0), so its length is in bytes: 4, for one language/codepage
        // pair.
        children.push_back(Node("VarFileInfo", "", 0, true, {Node("Translation", pair, 4, false, {})}));
    }
    // The root is binary, so the fixed block's length is given in bytes: 13 words make 52.
    return Node("VS_VERSION_INFO", fixed, static_cast<std::uint16_t>(fixed.size()), false, children);
}

std::string MakePe(const std::optional<VersionInfo>& version, std::uint64_t overlay) {
    constexpr std::uint32_t kSectionRva = 0x1000, kFileAlign = 0x200, kSectionAlign = 0x1000;
    // The one section: the resource tree, or a few bytes of data.
    std::string section;
    std::uint16_t language = version ? version->language : 0;
    if (version) {
        std::string data = VersionResource(*version);
        // Writes a 24-byte resource directory with no named entries and one id entry. The high bit
        // of the target marks a subdirectory rather than a data entry.
        auto dir = [&section](std::uint32_t id, std::uint32_t target, bool subdir) {
            Put32(section, 0);
            Put32(section, 0);
            Put16(section, 0);
            Put16(section, 0);
            Put16(section, 0);  // named entries
            Put16(section, 1);  // id entries
            Put32(section, id);
            Put32(section, target | (subdir ? 0x80000000u : 0));
        };
        // Offsets in the tree are relative to the section start. The directories sit at 0, 0x18
        // and 0x30, the 16-byte data entry at 0x48, and the data at 0x58.
        dir(16, 0x18, true);  // RT_VERSION
        dir(1, 0x30, true);   // VS_VERSION_INFO
        dir(language, 0x48, false);
        // Unlike the offsets above, the data entry holds an RVA, so the section base is added.
        Put32(section, kSectionRva + 0x58);
        Put32(section, static_cast<std::uint32_t>(data.size()));
        Put32(section, 0);
        Put32(section, 0);
        section += data;
    } else {
        section.assign(16, '\0');
    }
    // The raw size is rounded up to the file alignment. The image size is the header page plus the
    // section rounded up to the section alignment: a 0x300-byte section gives 0x400 and 0x2000.
    const std::uint32_t rawSize = static_cast<std::uint32_t>((section.size() + kFileAlign - 1) / kFileAlign * kFileAlign);
    const std::uint32_t imageSize =
        kSectionRva + static_cast<std::uint32_t>((section.size() + kSectionAlign - 1) / kSectionAlign * kSectionAlign);

    // The DOS header carries only the MZ signature and, at 0x3C, the offset of the PE signature,
    // which follows directly at 0x40.
    std::string pe(0x40, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[0x3C] = 0x40;
    pe += std::string("PE\0\0", 4);
    Put16(pe, 0x8664);  // x64
    Put16(pe, 1);       // sections
    Put32(pe, 0);
    Put32(pe, 0);
    Put32(pe, 0);
    // This must equal the bytes written from the magic through the 16 data directories: 112 plus
    // 16 times 8 makes 240.
    Put16(pe, 240);     // optional header
    Put16(pe, 0x2022);  // executable, large-address aware, DLL
    Put16(pe, 0x20B);   // PE32+
    pe += static_cast<char>(14);
    pe += static_cast<char>(0);
    Put32(pe, 0);                      // code
    Put32(pe, rawSize);                // initialised data
    Put32(pe, 0);                      // uninitialised data
    Put32(pe, 0);                      // entry point
    Put32(pe, kSectionRva);            // base of code
    Put64(pe, 0x180000000ULL);         // image base
    Put32(pe, kSectionAlign);
    Put32(pe, kFileAlign);
    Put16(pe, 6);
    Put16(pe, 0);
    Put16(pe, 0);
    Put16(pe, 0);
    Put16(pe, 6);
    Put16(pe, 0);
    Put32(pe, 0);
    Put32(pe, imageSize);
    Put32(pe, kFileAlign);  // size of headers
    Put32(pe, 0);           // checksum
    Put16(pe, 2);           // GUI
    Put16(pe, 0x160);
    // Stack reserve and commit, then heap reserve and commit.
    Put64(pe, 0x100000);
    Put64(pe, 0x1000);
    Put64(pe, 0x100000);
    Put64(pe, 0x1000);
    Put32(pe, 0);
    Put32(pe, 16);
    // Only directory 2, the resource directory, is filled in, and only when there is a version.
    for (int i = 0; i < 16; ++i) {
        bool resource = i == 2 && version;
        Put32(pe, resource ? kSectionRva : 0);
        Put32(pe, resource ? static_cast<std::uint32_t>(section.size()) : 0);
    }
    std::string name = version ? ".rsrc" : ".rdata";
    name.resize(8, '\0');
    pe += name;
    // The virtual size is the unpadded section length; the raw data starts at kFileAlign, directly
    // after the padded headers.
    Put32(pe, static_cast<std::uint32_t>(section.size()));
    Put32(pe, kSectionRva);
    Put32(pe, rawSize);
    Put32(pe, kFileAlign);
    Put32(pe, 0);
    Put32(pe, 0);
    Put16(pe, 0);
    Put16(pe, 0);
    Put32(pe, 0x40000040);  // initialised data, readable
    // The headers take 0x40 + 4 + 20 + 240 + 40 = 368 bytes and are padded to 0x200, which matches
    // the size-of-headers field and the section's raw pointer.
    pe.resize(kFileAlign, '\0');
    section.resize(rawSize, '\0');
    std::string image = pe + section;
    // The overlay: a repeating pattern rather than zeros, so that a file
    // system or a compressor sees ordinary data.
    image.reserve(image.size() + overlay);
    // Byte i is (131 i + i/512) mod 256, giving 0, 131, 6, 137 and so on; the shift makes the
    // pattern drift every 512 bytes.
    for (std::uint64_t i = 0; i < overlay; ++i) image += static_cast<char>((i * 131 + (i >> 9)) & 0xFF);
    return image;
}

std::string MakeIccProfile(const std::string& description) {
    std::string header;
    PutBe32(header, 0);           // profile size, set below
    PutBe32(header, 0);           // preferred colour management module
    PutBe32(header, 0x02100000);  // version 2.1
    header += "mntrRGB XYZ ";
    for (std::uint16_t field : {2010, 4, 1, 0, 0, 0}) {  // creation date
        header += static_cast<char>(field >> 8);
        header += static_cast<char>(field & 0xFF);
    }
    header += "acspMSFT";
    PutBe32(header, 0);           // flags
    header += "ORDL";             // device manufacturer
    PutBe32(header, 0);           // device model
    header.append(8, '\0');       // device attributes
    PutBe32(header, 0);           // rendering intent: perceptual
    for (std::uint32_t v : {0x0000F6D6u, 0x00010000u, 0x0000D32Du}) PutBe32(header, v);  // D50
    header += "ORDL";             // creator
    // The written fields take 84 bytes, so the rest up to the fixed 128-byte header is zero.
    header.resize(128, '\0');

    // Tag data: textDescriptionType (ASCII, no Unicode, no ScriptCode) and XYZType.
    std::string desc = "desc";
    desc.append(4, '\0');
    // The ASCII count includes the null byte that follows the text.
    PutBe32(desc, static_cast<std::uint32_t>(description.size() + 1));
    desc += description;
    desc += '\0';
    PutBe32(desc, 0);  // Unicode language
    PutBe32(desc, 0);  // Unicode count
    // Zeroes the ScriptCode code (2 bytes), its count (1) and its fixed 67-byte field.
    desc.append(2 + 1 + 67, '\0');
    while (desc.size() % 4) desc += '\0';
    std::string white = "XYZ ";
    white.append(4, '\0');
    for (std::uint32_t v : {0x0000F6D6u, 0x00010000u, 0x0000D32Du}) PutBe32(white, v);

    constexpr std::uint32_t kTags = 2;
    // Tag data starts after the header, the 4-byte tag count and 12 bytes per tag, which is offset
    // 156.
    const std::uint32_t descAt = 128 + 4 + 12 * kTags;
    // For the description "Test", the desc tag is 8 + 4 + 5 + 8 + 70 = 95 bytes, padded to 96, so
    // the white point lands at 252.
    const std::uint32_t whiteAt = descAt + static_cast<std::uint32_t>(desc.size());
    std::string profile = header;
    PutBe32(profile, kTags);
    profile += "desc";
    PutBe32(profile, descAt);
    PutBe32(profile, static_cast<std::uint32_t>(desc.size()));
    profile += "wtpt";
    PutBe32(profile, whiteAt);
    PutBe32(profile, static_cast<std::uint32_t>(white.size()));
    profile += desc + white;
    // Patched last, once the total is known: 272 for "Test".
    SetBe32(profile, 0, static_cast<std::uint32_t>(profile.size()));
    return profile;
}

std::string SzddCompress(const std::string& data, char lastChar) {
    // The header is 14 bytes: the 8-byte signature, 'A', the replaced character and the
    // uncompressed size.
    std::string out("SZDD\x88\xF0\x27\x33", 8);
    out += 'A';
    out += lastChar;
    Put32(out, static_cast<std::uint32_t>(data.size()));
    // Each control byte announces 8 items; a set bit is a literal byte.
    for (size_t i = 0; i < data.size(); i += 8) {
        size_t n = std::min<size_t>(8, data.size() - i);
        // A full group gives 0xFF and a final group of 3 bytes gives 0x07; empty data yields only
        // the header.
        out += static_cast<char>((1u << n) - 1);
        out.append(data, i, n);
    }
    return out;
}

bool WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::error_code ec;
    // Errors here are ignored; a missing directory shows up as the open below failing.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // True only if both the open and the write succeeded.
    return static_cast<bool>(f);
}

}  // namespace pegen
