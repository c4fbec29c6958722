// The shell's link object: its fields, and the link file it saves and loads
// (the format is in shobjidl.h).
#include "host/com/shobjidl.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

#include "host/base/handles.h"
#include "host/base/show.h"
#include "host/base/utf.h"
#include "host/fs/files.h"
#include "host/fs/find.h"

const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
namespace {
const IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

using host::com::ClassRegistrar;

// A link file must open with this header at its very first byte; Load rejects any file that does
// not, and Save writes it first. The header line has no '=', so the line parser skips it.
constexpr char kSection[] = "[Shortcut]";

// Copies a field into a caller's buffer of `size` characters, cut to fit.
HRESULT Give(const std::u16string& value, LPWSTR out, int size) {
    if (out == nullptr || size <= 0) return E_INVALIDARG;
    // One slot is kept for the terminator: a size of 4 with the value "abcdef" copies "abc" and a
    // zero. A longer value is cut without an error.
    const size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
    value.copy(out, n);
    out[n] = 0;
    return S_OK;
}

// A null pointer becomes an empty string, so a setter given null clears its field.
std::u16string Take(LPCWSTR text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

HRESULT LastError() {
    const DWORD error = GetLastError();
    // Falls back to ERROR_GEN_FAILURE when the failed call left no error code, so the result is
    // always a failure HRESULT.
    return HRESULT_FROM_WIN32(error != 0 ? error : ERROR_GEN_FAILURE);
}

// One object serves both interfaces; the two bases share refs_ and the same fields, so a shortcut
// described through IShellLinkW is what IPersistFile saves.
class ShellLink final : public IShellLinkW, public IPersistFile {
public:
    // IUnknown, for both interfaces.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        // IUnknown is answered with the IShellLinkW base, so every query for it yields the same
        // pointer, which COM identity comparisons rely on. IPersist is reached through
        // IPersistFile, which derives from it.
        if (riid == IID_IUnknown || riid == IID_IShellLinkW) {
            *object = static_cast<IShellLinkW*>(this);
        } else if (riid == IID_IPersistFile || riid == IID_IPersist) {
            *object = static_cast<IPersistFile*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG Release() override {
        // The count is taken from the decrement itself, so two threads releasing at once cannot
        // both see zero and delete twice.
        const long n = --refs_;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

    // IShellLinkW.
    HRESULT GetPath(LPWSTR file, int size, WIN32_FIND_DATAW* data, DWORD) override {
        // The find data is zeroed rather than filled; only the path is reported.
        if (data != nullptr) *data = WIN32_FIND_DATAW{};
        const HRESULT hr = Give(target_, file, size);
        // S_FALSE tells the caller that the link has no target yet, even though an empty string
        // was copied.
        return FAILED(hr) ? hr : target_.empty() ? S_FALSE : S_OK;
    }
    HRESULT GetIDList(LPITEMIDLIST* pidl) override {
        if (pidl != nullptr) *pidl = nullptr;
        return E_NOTIMPL;
    }
    HRESULT SetIDList(LPCITEMIDLIST pidl) override {
        WCHAR path[MAX_PATH] = {};
        // An ID list is kept only as the file-system path it resolves to, at most MAX_PATH
        // characters; a list with no such path is refused.
        if (pidl == nullptr || !SHGetPathFromIDListW(pidl, path)) return E_INVALIDARG;
        return SetPath(path);
    }
    HRESULT GetDescription(LPWSTR name, int size) override { return Give(description_, name, size); }
    HRESULT SetDescription(LPCWSTR name) override { return Set(description_, name); }
    HRESULT GetWorkingDirectory(LPWSTR dir, int size) override { return Give(workingDirectory_, dir, size); }
    HRESULT SetWorkingDirectory(LPCWSTR dir) override { return Set(workingDirectory_, dir); }
    HRESULT GetArguments(LPWSTR args, int size) override { return Give(arguments_, args, size); }
    HRESULT SetArguments(LPCWSTR args) override { return Set(arguments_, args); }
    HRESULT GetHotkey(WORD* hotkey) override {
        if (hotkey == nullptr) return E_POINTER;
        *hotkey = hotkey_;
        return S_OK;
    }
    HRESULT SetHotkey(WORD hotkey) override {
        hotkey_ = hotkey;
        dirty_ = true;
        return S_OK;
    }
    HRESULT GetShowCmd(int* showCmd) override {
        if (showCmd == nullptr) return E_POINTER;
        *showCmd = showCommand_;
        return S_OK;
    }
    HRESULT SetShowCmd(int showCmd) override {
        showCommand_ = showCmd;
        dirty_ = true;
        return S_OK;
    }
    HRESULT GetIconLocation(LPWSTR iconPath, int size, int* icon) override {
        // The index is written before the path is copied, so it is set even when the buffer is
        // then refused.
        if (icon == nullptr) return E_POINTER;
        *icon = iconIndex_;
        return Give(iconPath_, iconPath, size);
    }
    HRESULT SetIconLocation(LPCWSTR iconPath, int icon) override {
        iconIndex_ = icon;
        return Set(iconPath_, iconPath);
    }
    // Accepted and ignored; no relative path is kept or saved.
    HRESULT SetRelativePath(LPCWSTR, DWORD) override { return S_OK; }
    HRESULT Resolve(HWND, DWORD) override { return S_OK; }  // links of this machine name their target as it is
    HRESULT SetPath(LPCWSTR file) override {
        // Unlike the other setters, this one treats a null path as an error rather than clearing
        // the target.
        if (file == nullptr) return E_INVALIDARG;
        return Set(target_, file);
    }

    // IPersistFile.
    HRESULT GetClassID(CLSID* clsid) override {
        if (clsid == nullptr) return E_POINTER;
        *clsid = CLSID_ShellLink;
        return S_OK;
    }
    // The string setters, the hotkey and the show command set the dirty flag; Load and a
    // remembered Save clear it.
    HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
    HRESULT Load(LPCOLESTR fileName, DWORD) override {
        if (fileName == nullptr) return E_INVALIDARG;
        HANDLE file = CreateFileW(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return LastError();
        std::string text;
        char chunk[4096];
        DWORD read = 0;
        while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) text.append(chunk, read);
        CloseHandle(file);
        // The header is checked before Clear, so a file that is not a link leaves the current
        // fields untouched.
        if (text.rfind(kSection, 0) != 0) return E_FAIL;
        // Fields absent from the file return to their defaults, as does the hotkey, which Save
        // never writes; the object stops being dirty.
        Clear();
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            at = end + 1;
            // Both CRLF and LF line ends are accepted.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t eq = line.find('=');
            // Lines without '=' are skipped, and so are unknown keys below.
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            const std::u16string value = host::Utf8ToUtf16(line.substr(eq + 1));
            if (key == "Target") target_ = value;
            else if (key == "Arguments") arguments_ = value;
            else if (key == "WorkingDirectory") workingDirectory_ = value;
            else if (key == "Description") description_ = value;
            else if (key == "IconLocation") iconPath_ = value;
            else if (key == "IconIndex") iconIndex_ = std::atoi(line.c_str() + eq + 1);
            else if (key == "ShowCommand") showCommand_ = std::atoi(line.c_str() + eq + 1);
        }
        // Remembered so that a Save with a null name, and GetCurFile, use this file.
        file_ = fileName;
        return S_OK;
    }
    HRESULT Save(LPCOLESTR fileName, BOOL remember) override {
        // A null name saves to the file last loaded or remembered; with neither, there is nowhere
        // to write.
        const std::u16string path = fileName != nullptr ? std::u16string(fileName) : file_;
        if (path.empty()) return E_INVALIDARG;
        auto field = [](const char* key, const std::u16string& value) {
            return std::string(key) + "=" + host::Utf16ToUtf8(value) + "\r\n";
        };
        // Target and WorkingDirectory are written even when empty. The other fields are written
        // only when they differ from the defaults that Load's Clear sets, so loading the saved
        // file gives back the same values.
        std::string text = std::string(kSection) + "\r\n" + field("Target", target_);
        if (!arguments_.empty()) text += field("Arguments", arguments_);
        text += field("WorkingDirectory", workingDirectory_);
        if (!description_.empty()) text += field("Description", description_);
        if (!iconPath_.empty()) {
            text += field("IconLocation", iconPath_);
            text += "IconIndex=" + std::to_string(iconIndex_) + "\r\n";
        }
        if (showCommand_ != SW_SHOWNORMAL) text += "ShowCommand=" + std::to_string(showCommand_) + "\r\n";
        // CREATE_ALWAYS replaces an existing link with the whole new text.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return LastError();
        DWORD written = 0;
        const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        // The error is captured before CloseHandle, which could overwrite the last error.
        const HRESULT failure = ok ? S_OK : LastError();
        CloseHandle(file);
        if (!ok) return failure;
        // Saving a copy elsewhere with remember FALSE leaves the current file and the dirty state
        // as they were.
        if (remember || fileName == nullptr) {
            file_ = path;
            dirty_ = false;
        }
        return S_OK;
    }
    HRESULT SaveCompleted(LPCOLESTR) override { return S_OK; }
    HRESULT GetCurFile(LPOLESTR* fileName) override {
        if (fileName == nullptr) return E_POINTER;
        *fileName = static_cast<LPOLESTR>(CoTaskMemAlloc((file_.size() + 1) * sizeof(OLECHAR)));
        if (*fileName == nullptr) return E_OUTOFMEMORY;
        file_.copy(*fileName, file_.size());
        (*fileName)[file_.size()] = 0;
        return file_.empty() ? S_FALSE : S_OK;
    }

private:
    // Private construction and destruction force objects to be made through CreateShellLink and
    // destroyed through Release.
    ShellLink() = default;
    ~ShellLink() = default;
    friend HRESULT CreateShellLink(REFIID riid, void** object);

    void Clear() {
        target_.clear();
        arguments_.clear();
        workingDirectory_.clear();
        description_.clear();
        iconPath_.clear();
        iconIndex_ = 0;
        showCommand_ = SW_SHOWNORMAL;
        hotkey_ = 0;
        dirty_ = false;
    }
    HRESULT Set(std::u16string& field, LPCWSTR value) {
        field = Take(value);
        dirty_ = true;
        return S_OK;
    }

    // Starts at 1 for the creator's reference.
    std::atomic<long> refs_{1};
    // file_ is the path of the last Load or remembered Save.
    std::u16string target_, arguments_, workingDirectory_, description_, iconPath_, file_;
    int iconIndex_ = 0;
    int showCommand_ = SW_SHOWNORMAL;
    WORD hotkey_ = 0;
    bool dirty_ = false;
};

HRESULT CreateShellLink(REFIID riid, void** object) {
    auto* link = new ShellLink;
    // The query adds the caller's reference and Release then drops the creation reference. On
    // success one reference remains; on failure the count reaches zero and the object is deleted.
    const HRESULT hr = link->QueryInterface(riid, object);
    link->Release();
    return hr;
}

// Registers the factory under CLSID_ShellLink when the program's static objects are constructed.
ClassRegistrar g_shellLink(CLSID_ShellLink, CreateShellLink);

}  // namespace
