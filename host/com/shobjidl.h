// The shell's link object (CLSID_ShellLink): IShellLinkW to describe a
// shortcut, IPersistFile to save it as a link file and load it again.
//
// A link file of this machine is a small text file (UTF-8):
//   [Shortcut]
//   Target=<path>
//   Arguments=<text>           (only when set)
//   WorkingDirectory=<folder>
//   Description=<text>         (only when set)
//   IconLocation=<path>        (only when set)
//   IconIndex=<n>              (only when an icon is set)
//   ShowCommand=<n>            (only when not SW_SHOWNORMAL)
#pragma once

#include "host/com/com.h"
#include "host/fs/shell.h"

extern const CLSID CLSID_ShellLink;
extern const IID IID_IShellLinkW;
extern const IID IID_IPersistFile;

constexpr DWORD STGM_READ = 0x00000000;
constexpr DWORD STGM_WRITE = 0x00000001;
constexpr DWORD STGM_READWRITE = 0x00000002;
constexpr DWORD SLGP_RAWPATH = 0x4;

struct IPersist : IUnknown {
    virtual HRESULT GetClassID(CLSID* clsid) = 0;

protected:
    ~IPersist() = default;
};

struct IPersistFile : IPersist {
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(LPCOLESTR fileName, DWORD mode) = 0;
    virtual HRESULT Save(LPCOLESTR fileName, BOOL remember) = 0;
    virtual HRESULT SaveCompleted(LPCOLESTR fileName) = 0;
    virtual HRESULT GetCurFile(LPOLESTR* fileName) = 0;

protected:
    ~IPersistFile() = default;
};

struct WIN32_FIND_DATAW;

struct IShellLinkW : IUnknown {
    virtual HRESULT GetPath(LPWSTR file, int size, WIN32_FIND_DATAW* data, DWORD flags) = 0;
    virtual HRESULT GetIDList(LPITEMIDLIST* pidl) = 0;
    virtual HRESULT SetIDList(LPCITEMIDLIST pidl) = 0;
    virtual HRESULT GetDescription(LPWSTR name, int size) = 0;
    virtual HRESULT SetDescription(LPCWSTR name) = 0;
    virtual HRESULT GetWorkingDirectory(LPWSTR dir, int size) = 0;
    virtual HRESULT SetWorkingDirectory(LPCWSTR dir) = 0;
    virtual HRESULT GetArguments(LPWSTR args, int size) = 0;
    virtual HRESULT SetArguments(LPCWSTR args) = 0;
    virtual HRESULT GetHotkey(WORD* hotkey) = 0;
    virtual HRESULT SetHotkey(WORD hotkey) = 0;
    virtual HRESULT GetShowCmd(int* showCmd) = 0;
    virtual HRESULT SetShowCmd(int showCmd) = 0;
    virtual HRESULT GetIconLocation(LPWSTR iconPath, int size, int* icon) = 0;
    virtual HRESULT SetIconLocation(LPCWSTR iconPath, int icon) = 0;
    virtual HRESULT SetRelativePath(LPCWSTR relativePath, DWORD reserved) = 0;
    virtual HRESULT Resolve(HWND window, DWORD flags) = 0;
    virtual HRESULT SetPath(LPCWSTR file) = 0;

protected:
    ~IShellLinkW() = default;
};
