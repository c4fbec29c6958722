/*
 * Reads and writes the record files of the maker's folder under Program Files. Path builds a
 * file's path. ReadLines turns the file's UTF-16LE bytes into its non-empty lines. WriteLines
 * writes lines back with a byte-order mark and CR LF and replaces the file whole, or deletes it
 * when no lines are left. When the Program Files folder is not found the path is empty, and both
 * answer it with ERROR_PATH_NOT_FOUND.
 */
#include "records/maker_file.h"

#include <cstring>

#include "core/whole_file.h"
#include "host/base/lasterror.h"
#include "host/fs/files.h"
#include "host/fs/shell.h"

namespace makerfile {

std::u16string Path(const char16_t* name) {
    WCHAR folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, folder)) || folder[0] == 0) return u"";
    std::u16string path = folder;
    // The folder is known not to be empty here, so back() is valid; a separator is added only when
    // the folder text lacks one.
    if (path.back() != u'\\') path += u'\\';
    return path + u"Ordal\\" + name;
}

DWORD ReadLines(const std::u16string& path, std::vector<std::u16string>& lines, bool* cut) {
    lines.clear();
    if (cut != nullptr) *cut = false;
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    std::vector<BYTE> bytes;
    if (const DWORD error = ReadWholeFile(path.c_str(), bytes)) return error;
    // An odd byte count means the file ends inside a character; the halving on the next line
    // leaves that last byte out of the text.
    if (cut != nullptr) *cut = bytes.size() % 2 != 0;
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        // Empty lines are dropped, the one after the final CR LF among them, so a blank line
        // written never reads back.
        if (!line.empty()) lines.push_back(line);
    }
    return 0;
}

DWORD WriteLines(const std::u16string& path, const std::vector<std::u16string>& lines) {
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    if (lines.empty()) {
        // A file or folder that is already missing counts as removed.
        if (DeleteFileW(path.c_str())) return 0;
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : error;
    }
    std::u16string text(1, u'\xFEFF');
    for (const std::u16string& line : lines) text += line + u"\r\n";
    std::vector<BYTE> bytes(text.size() * 2);
    std::memcpy(bytes.data(), text.data(), bytes.size());
    // Creates only the last folder level; its failure, for example when it exists, is left for the
    // replace to report as its own error.
    CreateDirectoryW(path.substr(0, path.find_last_of(u'\\')).c_str(), nullptr);
    return ReplaceWholeFile(path.c_str(), bytes);
}

}  // namespace makerfile
