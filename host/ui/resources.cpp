// Resources of the program and of loaded modules (tables made by tools/rc),
// and the screen, icons, bitmaps, image lists and cursors (handles, no pixels).
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/path.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/ui/internal.h"
#include "host/ui/resources.h"
#include "host/ui/wingdi.h"

namespace host::ui {

// Null or the program's own handle looks up HostProgramResources in the process's global symbol
// scope; any other handle must map to a native module, which is asked for HostResources. A table
// whose version differs from kHostResourceTableVersion is reported as null, the same as no table.
const HostResourceTable* ResourceTable(HINSTANCE instance) {
    void* symbol = nullptr;
    if (!instance || instance == GetModuleHandleW(nullptr)) {
        symbol = dlsym(RTLD_DEFAULT, "HostProgramResources");
    } else if (void* native = NativeModule(instance)) {
        symbol = dlsym(native, "HostResources");
    }
    if (!symbol) return nullptr;
    const HostResourceTable* table = reinterpret_cast<HostResourcesFn>(symbol)();
    return table && table->version == kHostResourceTableVersion ? table : nullptr;
}

const HostResourceString* FindString(HINSTANCE instance, UINT id) {
    const HostResourceTable* t = ResourceTable(instance);
    if (!t) return nullptr;
    const HostResourceString* end = t->strings + t->stringCount;
    // The binary search needs strings sorted by id: with ids 10, 20 and 30, id 20 lands on its
    // entry, while id 25 lands on 30, fails the id test and gives null.
    auto it = std::lower_bound(t->strings, end, id, [](const HostResourceString& s, UINT v) { return s.id < v; });
    return it != end && it->id == id ? it : nullptr;
}

// A linear scan that returns the first dialog with the id, so it does not depend on the table's
// order.
const HostResourceDialog* FindDialog(HINSTANCE instance, UINT id) {
    const HostResourceTable* t = ResourceTable(instance);
    if (!t) return nullptr;
    for (unsigned i = 0; i < t->dialogCount; ++i)
        if (t->dialogs[i].id == id) return &t->dialogs[i];
    return nullptr;
}

// Both type and id must match, so a bitmap (2) and an icon group (14) with the same id are
// separate entries.
const HostResourceData* FindData(HINSTANCE instance, unsigned type, UINT id) {
    const HostResourceTable* t = ResourceTable(instance);
    if (!t) return nullptr;
    for (unsigned i = 0; i < t->dataCount; ++i)
        if (t->data[i].type == type && t->data[i].id == id) return &t->data[i];
    return nullptr;
}

namespace {

// A resource name: MAKEINTRESOURCE(id) or "#id"; false for other names.
bool ResourceId(LPCWSTR name, UINT& id) {
    if (!name) return false;
    if (IS_INTRESOURCE(name)) {
        // The pointer value itself carries the id.
        id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
        return true;
    }
    // "#" alone gives false, as does any non-digit: "#4a" fails, while "#42" gives 42, read in
    // decimal.
    if (name[0] != u'#' || !name[1]) return false;
    UINT v = 0;
    for (LPCWSTR p = name + 1; *p; ++p) {
        if (*p < u'0' || *p > u'9') return false;
        v = v * 10 + static_cast<UINT>(*p - u'0');
    }
    id = v;
    return true;
}

// ---- GDI objects, icons, cursors ---------------------------------------------------------

struct Gdi {
    // Guards every member below, including the handle counter and the cursor.
    std::mutex lock;
    std::map<ULONG_PTR, int> objects;  // handle → kind (1 bitmap, 2 icon)
    // Keyed by the icon group's bytes and its id, so one id in two modules gets two handles.
    std::map<std::pair<const void*, UINT>, ULONG_PTR> sharedIcons;
    struct ImageList {
        int cx, cy, count;
        // Image lists keep count equal to maskColors.size(); every add, replace-append and remove
        // changes both together.
        std::vector<COLORREF> maskColors;  // per image; CLR_NONE: drawn whole
    };
    std::map<ULONG_PTR, ImageList> imageLists;
    // Handles step by 4 from here and are shared by objects and image lists, so no two kinds ever
    // get the same value; the start is above the stock range that DestroyIcon tests.
    ULONG_PTR next = 0x00050004;
    HCURSOR cursor = nullptr;
};
Gdi& G() {
    // Allocated and never deleted, so it is still there during static destruction.
    static Gdi* g = new Gdi;
    return *g;
}

// Stock icon 32512, for example, becomes 0x40000 + 0x7F00 = 0x47F00.
constexpr ULONG_PTR kStockBase = 0x00040000;  // stock icons and cursors: base + id

ULONG_PTR NewObject(int kind) {
    std::lock_guard<std::mutex> guard(G().lock);
    ULONG_PTR h = G().next;
    G().next += 4;
    G().objects[h] = kind;
    return h;
}

using fs::BaseName;

// What an HRSRC points to: the resource's bytes and their size.
struct Found {
    const void* bytes;
    DWORD size;
};

}  // namespace
}  // namespace host::ui

using namespace host::ui;

// With bufferMax 0 the buffer receives a pointer to the table's own text instead of a copy.
// Otherwise the text is truncated to fit: with length 12 and bufferMax 5, four units are copied,
// the terminator goes at index 4, and 4 is returned.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
    if (!buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const HostResourceString* s = FindString(instance, id);
    if (bufferMax == 0) {
        // A read-only pointer to the text itself.
        *reinterpret_cast<LPCWSTR*>(buffer) = s ? s->text : nullptr;
        if (!s) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return s ? static_cast<int>(s->length) : 0;
    }
    buffer[0] = 0;
    if (!s) {
        // A module without any table reports data-not-found; a table without the id reports
        // name-not-found.
        SetLastError(ResourceTable(instance) ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    int n = std::min(static_cast<int>(s->length), bufferMax - 1);
    std::copy(s->text, s->text + n, buffer);
    buffer[n] = 0;
    return n;
}

// Type and name must both be numeric or "#n"; string names fail. Type 5 yields the
// HostResourceDialog record itself, sized as that struct, not a Windows dialog template.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    UINT id = 0, typeId = 0;
    const HostResourceTable* table = ResourceTable(module);
    if (!table) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    if (!ResourceId(type, typeId)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    if (!ResourceId(name, id)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    Found found{nullptr, 0};
    if (typeId == 5) {
        if (const HostResourceDialog* d = FindDialog(module, id)) found = Found{d, sizeof(HostResourceDialog)};
    } else if (const HostResourceData* d = FindData(module, typeId, id)) {
        found = Found{d->bytes, d->size};
    }
    if (!found.bytes) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // One heap record per distinct bytes pointer, never freed, so repeated lookups return the same
    // HRSRC and it stays valid for the process's life.
    static std::mutex lock;
    static auto* records = new std::map<const void*, Found*>;
    std::lock_guard<std::mutex> guard(lock);
    Found*& record = (*records)[found.bytes];
    if (!record) record = new Found(found);
    return record;
}

// The HGLOBAL is simply the data pointer, which LockResource returns unchanged.
HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    if (!resource) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<void*>(static_cast<Found*>(resource)->bytes);
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE, HRSRC resource) {
    if (!resource) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<Found*>(resource)->size;
}

// Any non-null DC gets the same answers, read from the machine's ini file under "Screen" (1024 by
// 768 and 96 dpi when unset); both axes share one dpi value, and indexes not listed give 0.
int GetDeviceCaps(HDC dc, int index) {
    if (!dc) return 0;
    auto& ini = host::Machine::Current().Ini();
    switch (index) {
        case HORZRES: return static_cast<int>(ini.GetInt("Screen", "Width", 1024));
        case VERTRES: return static_cast<int>(ini.GetInt("Screen", "Height", 768));
        case LOGPIXELSX:
        case LOGPIXELSY: return static_cast<int>(ini.GetInt("Screen", "Dpi", 96));
        case BITSPIXEL: return 32;
        case PLANES: return 1;
        default: return 0;
    }
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    UINT id = 0;
    if (!ResourceId(name, id)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // Without a module only ids 32512 to 32518 resolve; those handles are computed and never
    // registered, and DestroyIcon recognizes them by their range.
    if (!instance) {
        if (id < 32512 || id > 32518) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        return reinterpret_cast<HICON>(kStockBase + id);
    }
    // Type 14 is the icon group entry.
    const HostResourceData* d = FindData(instance, 14, id);
    if (!d) {
        SetLastError(ResourceTable(instance) ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // LoadIcon hands out one shared handle per icon.
    std::lock_guard<std::mutex> guard(G().lock);
    ULONG_PTR& h = G().sharedIcons[{d->bytes, id}];
    if (!h) {
        h = G().next;
        G().next += 4;
        G().objects[h] = 2;
    }
    return reinterpret_cast<HICON>(h);
}

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
    UINT id = 0;
    // Both an unparsable name and a missing entry report name-not-found, even when the module has
    // no table.
    const HostResourceData* d = ResourceId(name, id) ? FindData(instance, 2, id) : nullptr;
    if (!d) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // The pixels are decoded; a resource that is no bitmap cannot be loaded.
    HBITMAP bitmap = BitmapFromBytes(d->bytes, d->size);
    if (!bitmap) SetLastError(ERROR_INVALID_DATA);
    return bitmap;
}

// Width and height are ignored. A file is only checked to be a regular file and never read; a
// bitmap gets kind 1, while an icon or cursor gets kind 2.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int, int, UINT flags) {
    if (type != IMAGE_BITMAP && type != IMAGE_ICON && type != IMAGE_CURSOR) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (flags & LR_LOADFROMFILE) {
        std::error_code ec;
        auto file = host::fs::ToLinux(name ? name : u"");
        if (!name || file.empty() || !std::filesystem::is_regular_file(file, ec)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        return reinterpret_cast<HANDLE>(NewObject(type == IMAGE_BITMAP ? 1 : 2));
    }
    if (type == IMAGE_BITMAP) return LoadBitmapW(instance, name);
    if (type == IMAGE_CURSOR) return LoadCursorW(instance, name);
    if (!instance) return LoadIconW(nullptr, name);
    UINT id = 0;
    if (!ResourceId(name, id) || !FindData(instance, 14, id)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // Unlike LoadIconW, each call here makes a new unshared handle, which DestroyIcon will remove.
    return reinterpret_cast<HANDLE>(NewObject(2));
}

BOOL DestroyIcon(HICON icon) {
    auto h = reinterpret_cast<ULONG_PTR>(icon);
    // Covers stock icons and every LoadCursorW handle; they need no bookkeeping.
    if (h > kStockBase && h < kStockBase + 0x8000) return TRUE;
    std::lock_guard<std::mutex> guard(G().lock);
    auto it = G().objects.find(h);
    if (it == G().objects.end() || it->second != 2) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A shared icon stays registered, so LoadIconW can keep returning a valid handle for it.
    for (const auto& [key, shared] : G().sharedIcons)
        if (shared == h) return TRUE;  // shared icons stay
    G().objects.erase(it);
    return TRUE;
}

BOOL DeleteObject(HGDIOBJ object) {
    // Objects made elsewhere are tried first; here any kind is removed, icons included, and an
    // unknown handle gives FALSE without setting an error.
    if (DeleteGdiObject(object)) return TRUE;
    std::lock_guard<std::mutex> guard(G().lock);
    auto it = G().objects.find(reinterpret_cast<ULONG_PTR>(object));
    if (it == G().objects.end()) return FALSE;
    G().objects.erase(it);
    return TRUE;
}

UINT ExtractIconExW(LPCWSTR file, int index, HICON* large, HICON* small, UINT count) {
    if (!file) return 0;
    // The shell's own library is built in; any other file must exist.
    bool present = host::EqualNoCase(BaseName(file), u"shell32.dll");
    if (!present) {
        std::error_code ec;
        auto linux = host::fs::ToLinux(file);
        present = !linux.empty() && std::filesystem::is_regular_file(linux, ec);
    }
    if (!present) return 0;
    // Index -1 with no output arrays is a count query, answered with 1.
    if (index == -1 && !large && !small) return 1;
    // The index is not used to pick icons: each non-null array gets count fresh handles, and count
    // is returned.
    for (UINT i = 0; i < count; ++i) {
        if (large) large[i] = reinterpret_cast<HICON>(NewObject(2));
        if (small) small[i] = reinterpret_cast<HICON>(NewObject(2));
    }
    return count;
}

// The module is ignored and nothing is looked up: any numeric id maps into the stock range by its
// low 14 bits, so id 5 gives 0x44005.
HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
    UINT id = 0;
    if (!ResourceId(name, id)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HCURSOR>(kStockBase + 0x4000 + (id & 0x3FFF));
}

HCURSOR SetCursor(HCURSOR cursor) {
    std::lock_guard<std::mutex> guard(G().lock);
    // The swap leaves the previous cursor in the parameter, which is returned.
    std::swap(G().cursor, cursor);
    return cursor;
}

HCURSOR GetCursor() {
    std::lock_guard<std::mutex> guard(G().lock);
    return G().cursor;
}

BOOL MessageBeep(UINT) { return TRUE; }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    // Only dwSize is checked; the requested classes are not looked at.
    return init && init->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}
void InitCommonControls() {}

// Flags, initial size and growth are ignored; a new list holds no images.
HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int) {
    if (cx <= 0 || cy <= 0) return nullptr;
    std::lock_guard<std::mutex> guard(G().lock);
    ULONG_PTR h = G().next;
    G().next += 4;
    G().imageLists[h] = Gdi::ImageList{cx, cy, 0, {}};
    return reinterpret_cast<HIMAGELIST>(h);
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    std::lock_guard<std::mutex> guard(G().lock);
    return G().imageLists.erase(reinterpret_cast<ULONG_PTR>(list)) ? TRUE : FALSE;
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
    std::lock_guard<std::mutex> guard(G().lock);
    auto it = G().imageLists.find(reinterpret_cast<ULONG_PTR>(list));
    if (it == G().imageLists.end() || !icon) return -1;
    // Appending returns the old count as the new index, so a list of 3 returns 3 and then holds 4.
    // The icon's pixels are not stored.
    if (index == -1) {
        it->second.maskColors.push_back(CLR_NONE);
        return it->second.count++;
    }
    // Replacing changes nothing stored; an index below count is returned as it is.
    return index < it->second.count ? index : -1;
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
    std::lock_guard<std::mutex> guard(G().lock);
    auto it = G().imageLists.find(reinterpret_cast<ULONG_PTR>(list));
    if (it == G().imageLists.end() || !image) return -1;
    // Only the low 24 colour bits are kept, so 0x02FF00FF is stored as 0x00FF00FF; CLR_NONE is
    // kept unchanged.
    it->second.maskColors.push_back(mask == CLR_NONE ? CLR_NONE : (mask & 0x00FFFFFF));
    return it->second.count++;
}

// The mask bitmap is dropped, so the image is drawn whole.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP) { return ImageList_AddMasked(list, image, CLR_NONE); }

int ImageList_GetImageCount(HIMAGELIST list) {
    std::lock_guard<std::mutex> guard(G().lock);
    auto it = G().imageLists.find(reinterpret_cast<ULONG_PTR>(list));
    return it == G().imageLists.end() ? 0 : it->second.count;
}

namespace host::ui {
COLORREF ImageMaskColor(HIMAGELIST list, int index) {
    std::lock_guard<std::mutex> guard(G().lock);
    auto it = G().imageLists.find(reinterpret_cast<ULONG_PTR>(list));
    // Unknown lists and out-of-range indexes read as CLR_NONE, the same as an unmasked image.
    if (it == G().imageLists.end() || index < 0 || index >= it->second.count) return CLR_NONE;
    return it->second.maskColors[static_cast<size_t>(index)];
}
}  // namespace host::ui

BOOL ImageList_Remove(HIMAGELIST list, int index) {
    std::lock_guard<std::mutex> guard(G().lock);
    auto it = G().imageLists.find(reinterpret_cast<ULONG_PTR>(list));
    if (it == G().imageLists.end()) return FALSE;
    // Index -1 empties the list.
    if (index == -1) {
        it->second.count = 0;
        it->second.maskColors.clear();
        return TRUE;
    }
    if (index < 0 || index >= it->second.count) return FALSE;
    --it->second.count;
    // Erasing shifts each later image down one index, keeping maskColors aligned with count.
    it->second.maskColors.erase(it->second.maskColors.begin() + index);
    return TRUE;
}
