/*
 * Reads the version resource out of a PE image and answers queries into it. LoadVersion resolves
 * the Windows path, opens the file and hands a FileBytes page cache to FindVersion. FindVersion
 * follows the DOS and PE headers, the section table and the resource tree down to the first
 * RT_VERSION data entry, and copies those bytes out. Both public getters load the file again on
 * each call. VerQueryValueW walks the copied block as a tree of length-prefixed nodes, bounding
 * each node by its parent.
 */
#include "host/fs/version.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/files.h"

using namespace host;

namespace {

constexpr WORD kRtVersion = 16;

// The bytes of a file, read where they are asked for (a page at a time and
// kept), so that a version resource is found without reading a whole
// library: its headers, section table and resource tree are a few pages.
class FileBytes {
public:
    explicit FileBytes(std::ifstream& file) : file_(file) {
        file_.seekg(0, std::ios::end);
        const std::streamoff end = file_.tellg();
        size_ = end > 0 ? static_cast<size_t>(end) : 0;
    }
    size_t size() const { return size_; }
    // `count` bytes at `at`; fewer where the file ends first.
    std::string Bytes(size_t at, size_t count) {
        // Gathers bytes across pages: at 4090 with count 10 it takes 6 bytes from the end of page
        // 0 and 4 from page 1. A page shorter than kPage (the file's last) stops the loop, so the
        // result can be shorter than count.
        std::string out;
        if (at >= size_) return out;
        count = std::min(count, size_ - at);
        out.reserve(count);
        while (count > 0) {
            const size_t page = at / kPage, offset = at % kPage;
            const std::string& bytes = Page(page);
            if (offset >= bytes.size()) break;
            const size_t take = std::min(count, bytes.size() - offset);
            out.append(bytes, offset, take);
            at += take;
            count -= take;
        }
        return out;
    }

private:
    static constexpr size_t kPage = 4096;
    // Reads a page on first use and keeps it for the object's life. clear() comes first because a
    // read that ran into the end of the file leaves eofbit/failbit set, and a stream in that state
    // ignores the next seekg and read. gcount trims the last page to the bytes actually read.
    const std::string& Page(size_t page) {
        auto found = pages_.find(page);
        if (found != pages_.end()) return found->second;
        std::string bytes(kPage, '\0');
        file_.clear();
        file_.seekg(static_cast<std::streamoff>(page * kPage));
        file_.read(bytes.data(), static_cast<std::streamsize>(kPage));
        bytes.resize(static_cast<size_t>(std::max<std::streamsize>(file_.gcount(), 0)));
        return pages_.emplace(page, std::move(bytes)).first->second;
    }
    std::ifstream& file_;
    size_t size_ = 0;
    std::map<size_t, std::string> pages_;
};

// Little-endian reads through FileBytes. A read past the end clears ok and yields 0, so a run of
// reads can be checked once afterwards.
struct Reader {
    FileBytes& d;
    bool ok = true;
    DWORD U16(size_t at) {
        const std::string bytes = d.Bytes(at, 2);
        if (bytes.size() < 2) return ok = false;
        return static_cast<BYTE>(bytes[0]) | (static_cast<BYTE>(bytes[1]) << 8);
    }
    DWORD U32(size_t at) { return U16(at) | (U16(at + 2) << 16); }
};

// Finds the version resource of a PE image: false with the Windows error.
bool FindVersion(FileBytes& d, std::string& out, DWORD& error) {
    Reader r{d};
    // The error moves forward as the walk gets further: a malformed header gives
    // ERROR_BAD_EXE_FORMAT, a missing resource directory or type ERROR_RESOURCE_TYPE_NOT_FOUND,
    // and then the name, language and data errors in turn.
    error = ERROR_BAD_EXE_FORMAT;
    if (d.size() < 0x40 || d.Bytes(0, 2) != "MZ") return false;
    size_t pe = r.U32(0x3C);
    if (pe + 24 > d.size() || d.Bytes(pe, 4) != std::string("PE\0\0", 4)) return false;
    size_t sections = r.U16(pe + 6), optSize = r.U16(pe + 20), opt = pe + 24;
    DWORD magic = r.U16(opt);
    // Data directories start 112 bytes into a PE32+ optional header (magic 0x20B) and 96 bytes
    // into a PE32 one (0x10B). The DWORD just before them is their count. The resource directory
    // is entry 2 of 8-byte entries, so it sits at +16, hence the need for at least 3.
    size_t dirs = magic == 0x20B ? opt + 112 : magic == 0x10B ? opt + 96 : 0;
    if (!dirs) return false;
    size_t count = r.U32(dirs - 4);
    error = ERROR_RESOURCE_TYPE_NOT_FOUND;
    if (count < 3) return false;
    DWORD rsrcRva = r.U32(dirs + 16);
    if (!r.ok) return (error = ERROR_BAD_EXE_FORMAT), false;
    if (!rsrcRva) return false;
    // The section table follows the optional header, whose size comes from the COFF header at pe +
    // 20.
    size_t table = opt + optSize;
    // Maps an RVA to a file offset through the 40-byte section entries: a section at VA 0x3000
    // with raw data at 0x1400 puts RVA 0x3210 at 0x1610. Returns npos when no section covers the
    // RVA.
    auto toOffset = [&](DWORD rva) -> size_t {
        for (size_t i = 0; i < sections; ++i) {
            size_t s = table + i * 40;
            DWORD va = r.U32(s + 12), vsize = r.U32(s + 8), raw = r.U32(s + 20), rawSize = r.U32(s + 16);
            if (rva >= va && rva < va + std::max(vsize, rawSize)) return raw + (rva - va);
        }
        return std::string::npos;
    };
    size_t base = toOffset(rsrcRva);
    if (base == std::string::npos) return false;
    // Root -> type 16 -> first name -> first language -> data entry.
    auto entry = [&](size_t dir, int wantId) -> DWORD {
        // A directory has a 16-byte header holding its named and ID entry counts, followed by
        // 8-byte entries. A negative wantId takes the first entry of either kind; otherwise named
        // entries (high bit set) are skipped. The answer is an offset from the resource section
        // start, with its high bit set for a subdirectory, or 0 when nothing matches.
        size_t named = r.U16(dir + 12), ids = r.U16(dir + 14);
        for (size_t i = 0; i < named + ids && r.ok; ++i) {
            size_t e = dir + 16 + i * 8;
            DWORD name = r.U32(e);
            if (wantId < 0 || (!(name & 0x80000000u) && name == static_cast<DWORD>(wantId))) return r.U32(e + 4);
        }
        return 0;
    };
    DWORD t = entry(base, kRtVersion);
    // The type and name levels must lead to subdirectories, and the language level to a data
    // entry, whose high bit is clear.
    if (!(t & 0x80000000u)) return false;
    DWORD n = entry(base + (t & 0x7FFFFFFF), -1);
    error = ERROR_RESOURCE_NAME_NOT_FOUND;
    if (!(n & 0x80000000u)) return false;
    DWORD l = entry(base + (n & 0x7FFFFFFF), -1);
    error = ERROR_RESOURCE_LANG_NOT_FOUND;
    if (!l || (l & 0x80000000u)) return false;
    size_t dataEntry = base + l;
    DWORD dataRva = r.U32(dataEntry), size = r.U32(dataEntry + 4);
    size_t at = toOffset(dataRva);
    error = ERROR_RESOURCE_DATA_NOT_FOUND;
    // Written as `size > d.size() - at`, so that at + size cannot overflow.
    if (!r.ok || at == std::string::npos || at > d.size() || size > d.size() - at) return false;
    // The block's own length must lie inside the resource: VerQueryValueW has
    // nothing else to keep its walk inside the block.
    if (size < 6 || r.U16(at) < 6 || r.U16(at) > size) return false;
    out = d.Bytes(at, size);
    return true;
}

bool LoadVersion(LPCWSTR fileName, std::string& block) {
    DWORD err = 0;
    auto p = fs::Resolve(fileName, &err);
    if (p.empty()) {
        SetLastError(err);
        return false;
    }
    std::ifstream f(p, std::ios::binary);
    std::error_code ec;
    // An opened directory or an unopenable file: ERROR_ACCESS_DENIED when the path exists,
    // otherwise fs::MissingError's code.
    if (!f || std::filesystem::is_directory(p, ec)) {
        SetLastError(std::filesystem::exists(p, ec) ? ERROR_ACCESS_DENIED : fs::MissingError(p));
        return false;
    }
    FileBytes bytes(f);
    if (!FindVersion(bytes, block, err)) {
        SetLastError(err);
        return false;
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

WORD Word(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

// Rounds up to a multiple of 4: 13 gives 16, and 16 stays 16. Nodes, values and children start on
// such boundaries.
size_t Align4(size_t v) { return (v + 3) & ~static_cast<size_t>(3); }

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle) {
    if (handle) *handle = 0;
    std::string block;
    if (!LoadVersion(fileName, block)) return 0;
    return static_cast<DWORD>(block.size());
}

// A buffer shorter than the block receives the block's first `length` bytes.
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD length, LPVOID data) {
    std::string block;
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!LoadVersion(fileName, block)) return FALSE;
    std::memcpy(data, block.data(), std::min<size_t>(length, block.size()));
    return TRUE;
}

BOOL VerQueryValueW(LPCVOID blockIn, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
    if (length) *length = 0;
    if (!blockIn || !subBlock || !buffer) return FALSE;
    const BYTE* block = static_cast<const BYTE*>(blockIn);
    // Walks the tree node by node; a node is (wLength, wValueLength, wType, key, value, children).
    struct Node {
        size_t off, end, value, valueBytes, children;
        WORD valueLength;
        std::u16string key;
    };
    // A node lies inside its parent (the root inside its own length); false for
    // one that does not, which ends the walk among its siblings.
    auto read = [&](size_t off, size_t limit, Node& n) {
        // A node's 6-byte header is followed by the NUL-terminated UTF-16 key, the 4-aligned value
        // and the 4-aligned children. For a root keyed "VS_VERSION_INFO" (15 characters), the key
        // ends at 36 and the value starts at Align4(38) = 40. A 52-byte VS_FIXEDFILEINFO value
        // then puts the children at 92. Type 1 marks text, whose wValueLength counts UTF-16 units,
        // hence the doubling.
        if (off + 6 > limit) return false;
        const size_t length = Word(block + off);
        if (length < 6 || off + length > limit) return false;
        n.off = off;
        n.end = off + length;
        n.valueLength = Word(block + off + 2);
        WORD type = Word(block + off + 4);
        n.key.clear();
        size_t k = off + 6;
        while (k + 1 < n.end && Word(block + k)) {
            n.key += static_cast<char16_t>(Word(block + k));
            k += 2;
        }
        n.value = Align4(k + 2);
        n.valueBytes = type == 1 ? n.valueLength * 2u : n.valueLength;
        n.children = Align4(n.value + n.valueBytes);
        return true;
    };
    Node node;
    if (!read(0, Word(block), node)) return FALSE;
    std::u16string_view path(subBlock);
    size_t i = 0;
    // Each backslash-separated part selects a child by case-insensitive key. Runs of backslashes
    // are skipped, so "\" or "" stops at the root and answers its value, the VS_FIXEDFILEINFO.
    while (i < path.size()) {
        while (i < path.size() && path[i] == u'\\') ++i;
        if (i >= path.size()) break;
        size_t j = path.find(u'\\', i);
        std::u16string_view part = path.substr(i, j == std::u16string_view::npos ? path.npos : j - i);
        i = j == std::u16string_view::npos ? path.size() : j;
        bool found = false;
        // Siblings follow one another at 4-aligned offsets. A sibling that does not fit ends the
        // search, and the query fails.
        for (size_t c = node.children; c + 6 <= node.end;) {
            Node child;
            if (!read(c, node.end, child)) break;
            if (EqualNoCase(child.key, part)) {
                node = child;
                found = true;
                break;
            }
            c = Align4(child.end);
        }
        if (!found) return FALSE;
    }
    // The value as far as it lies inside its node.
    if (node.value > node.end) return FALSE;
    const size_t room = node.end - node.value;
    *buffer = const_cast<BYTE*>(block + node.value);
    // When wType was 1, valueBytes doubled valueLength, so length is in characters; otherwise it
    // is in bytes. Either way it is cut to what fits before the node's end: a 10-character text
    // with 12 bytes of room reports 6.
    const size_t unit = node.valueBytes == node.valueLength ? 1 : 2;  // bytes, or UTF-16 units
    if (length) *length = static_cast<UINT>(std::min<size_t>(node.valueLength, room / unit));
    return TRUE;
}
