// The shell's special folders (from machine.ini [Folders]), its path helpers
// and its folder browser (SHBrowseForFolderW, a dialog of host/ui).
#pragma once

#include <string>

#include "host/base/types.h"

constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_STARTUP = 0x0007;
constexpr int CSIDL_STARTMENU = 0x000b;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_NETWORK = 0x0012;  // the network neighbourhood: a virtual folder, no path
constexpr int CSIDL_FONTS = 0x0014;
constexpr int CSIDL_COMMON_STARTMENU = 0x0016;
constexpr int CSIDL_COMMON_PROGRAMS = 0x0017;
constexpr int CSIDL_COMMON_STARTUP = 0x0018;
constexpr int CSIDL_COMMON_DESKTOPDIRECTORY = 0x0019;
constexpr int CSIDL_APPDATA = 0x001a;
constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_WINDOWS = 0x0024;
constexpr int CSIDL_SYSTEM = 0x0025;
constexpr int CSIDL_PROGRAM_FILES = 0x0026;
constexpr int CSIDL_PROFILE = 0x0028;
constexpr int CSIDL_SYSTEMX86 = 0x0029;
constexpr int CSIDL_PROGRAM_FILESX86 = 0x002a;
constexpr int CSIDL_PROGRAM_FILES_COMMON = 0x002b;
constexpr int CSIDL_PROGRAM_FILES_COMMONX86 = 0x002c;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr int CSIDL_FLAG_DONT_VERIFY = 0x4000;
constexpr int CSIDL_FLAG_MASK = 0xFF00;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;
constexpr DWORD SHGFP_TYPE_DEFAULT = 1;

struct SHITEMID {
    USHORT cb;
    BYTE abID[1];
};
struct ITEMIDLIST {
    SHITEMID mkid;
};
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;

// The shell's task allocator. Item lists the shell hands out are freed through it.
struct IMalloc {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual void* Alloc(SIZE_T bytes) = 0;
    virtual void* Realloc(void* block, SIZE_T bytes) = 0;
    virtual void Free(void* block) = 0;
    virtual SIZE_T GetSize(void* block) = 0;
    virtual int DidAlloc(void* block) = 0;
    virtual void HeapMinimize() = 0;

protected:
    ~IMalloc() = default;
};
using LPMALLOC = IMalloc*;

HRESULT SHGetMalloc(LPMALLOC* malloc);
HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, LPITEMIDLIST* pidl);
BOOL SHGetPathFromIDListW(LPCITEMIDLIST pidl, LPWSTR path);
void ILFree(LPITEMIDLIST pidl);
HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR path);
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);

// The folder browser. Its root is the network neighbourhood (the item list of
// CSIDL_NETWORK), the one root it browses: a tree of the network's providers,
// domains, servers and their shares, filled as they are expanded, each shown
// by its remote name ("WORKGROUP", "\\SERVER", "\\SERVER\Share"). With
// BIF_BROWSEFORPRINTER only printer shares are listed and OK takes only a
// printer, else any item. OK answers the chosen item's list (freed through the
// task allocator) and its name in pszDisplayName (MAX_PATH characters);
// Cancel, or another root, answers null. The callback is not called.
constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;
constexpr UINT BIF_NONEWFOLDERBUTTON = 0x0200;
constexpr UINT BIF_BROWSEFORPRINTER = 0x2000;
using BFFCALLBACK = int (*)(HWND window, UINT message, LPARAM lParam, LPARAM data);
struct BROWSEINFOW {
    HWND hwndOwner;
    PCIDLIST_ABSOLUTE pidlRoot;
    LPWSTR pszDisplayName;
    LPCWSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};
PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* info);
// The dialog's controls: the title text, the tree.
constexpr int IDC_BROWSE_FOR_FOLDER_TITLE = 14146;
constexpr int IDC_BROWSE_FOR_FOLDER_TREE = 14145;

BOOL PathFileExistsW(LPCWSTR path);
LPWSTR PathAddBackslashW(LPWSTR path);
LPWSTR PathRemoveBackslashW(LPWSTR path);
BOOL PathAppendW(LPWSTR path, LPCWSTR more);
LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file);
BOOL PathRemoveFileSpecW(LPWSTR path);
LPWSTR PathFindFileNameW(LPCWSTR path);
LPWSTR PathFindExtensionW(LPCWSTR path);
BOOL PathIsDirectoryW(LPCWSTR path);
BOOL PathIsRelativeW(LPCWSTR path);

namespace host::fs {

// An item list of one item that holds `text` (a path, or the parsing name of a
// virtual folder: "::{CLSID}"), from the task allocator; null without memory.
LPITEMIDLIST MakeItemIdList(const std::u16string& text);
// The text of an item list made so ("" for an empty list).
std::u16string ItemIdListText(LPCITEMIDLIST pidl);
// The parsing name of the network neighbourhood.
inline constexpr char16_t kNetworkFolder[] = u"::{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}";

}  // namespace host::fs
