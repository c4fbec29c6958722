// CInsCmnLib: the one gateway to the common installer library InsCmn.dll, which
// the start-up copies into the work folder <Program Files>\Ordal\InstTemp\.
// It loads the library, takes its function table from the exported factory and
// offers one operation per table function, adding the environment codes of the
// running Windows, the default-printer rule and argument checks. Four of the
// functions' results are kept in caches; two caches are written to files in
// the work folder (TEMPPATH) so that a later run finds them.
//
// An answer read from an INF (a model string, the INF's maker test, a model's
// driver record) answers again only while the INF holds what it came from, or
// is gone (core/file_stamp.h): a staging folder's INF is replaced by another
// release's, or another product's, of the same name. The model strings the
// cache file gives keep no such stamp (an earlier run wrote them): each is
// asked of the library again before it answers.
//
// The library state (module, factory, table) is one per process. The caches
// belong to the object. Everything runs on the installation's one thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/file_stamp.h"
#include "host/base/cstring.h"
#include "host/base/types.h"
#include "spooler/inscmn_table.h"

// A list of driver files the library returned for one model: `count` items in
// one block (the library's, or our own global-heap block for a loaded list).
struct InsCmnFileList {
    DWORD count;
    InsCmnFileItem* items;
};

// The names of the two cache files in the work folder.
inline constexpr const char16_t* kFileListCacheName = u"InsCmnFileList.dat";
inline constexpr const char16_t* kModelStringCacheName = u"InsCmnModelStr.dat";

// The four markers of the file-list cache file.
namespace inscmncache {
constexpr DWORD kBegin = 0x4C464943;       // "CIFL"
constexpr DWORD kEntryStart = 0x3E595445;  // "ETY>"
constexpr DWORD kEntryEnd = 0x3C595445;    // "ETY<"
constexpr DWORD kEnd = 0x444E4546;         // "FEND"
constexpr size_t kListKeyUnits = 520;
constexpr size_t kStringKeyUnits = 780;
constexpr size_t kStringValueUnits = 520;
}  // namespace inscmncache

class CInsCmnLib {
public:
    CInsCmnLib() = default;
    virtual ~CInsCmnLib();
    CInsCmnLib(const CInsCmnLib&) = delete;
    CInsCmnLib& operator=(const CInsCmnLib&) = delete;

    // Loads the library from the work folder: 0; 0x8001000A without a Program
    // Files folder; 0x80010022 when the library, its factory or its table is missing.
    virtual DWORD Load();
    // Releases the caches, ends the library's work and unloads it; the object
    // stays usable (a later Load starts again).
    virtual DWORD ReleaseCaches();
    virtual DWORD GetEnvironmentCodes(INT index, DWORD* architecture, DWORD* version, DWORD* flag);
    virtual DWORD GetSystemEnvironmentCodes(DWORD* platform, DWORD* architecture, DWORD* version, DWORD* flag);
    // 1 when the library was freed or was not loaded, 0 when freeing failed.
    virtual DWORD Unload();
    virtual DWORD Initialize();
    virtual DWORD Uninitialize();
    virtual DWORD FreeBuffer(void* block);
    // The record is the driver record (InsCmnDriverRecord) of GetModelDriverInfo.
    virtual DWORD InstallPrinterDriver(LPCWSTR infPath, void* record, DWORD flag);
    // Deletes a driver: environment index, driver name, print-UI flag.
    virtual DWORD CallFunction4(INT index, LPCWSTR name, DWORD printUi);
    // Asks about a driver; non-zero is a finding.
    virtual DWORD CallFunction5(LPCWSTR name);
    virtual DWORD CallFunction6(LPCWSTR a, LPCWSTR b, DWORD c);
    virtual DWORD CallFunction7(LPCWSTR a, LPCWSTR b, LPCWSTR c, DWORD d);
    // Copies the 184-byte driver record (InsCmnDriverRecord) into `record`;
    // index -1: the running system's environment.
    virtual DWORD GetModelDriverInfo(LPCWSTR infPath, LPCWSTR model, void* record, INT index);
    virtual DWORD GetModelString(LPCWSTR infPath, LPCWSTR model, DWORD number, LPWSTR buffer, DWORD* size);
    virtual DWORD CallFunction10();
    // Places a model's driver files in `folder`; `source` is the INF (its
    // folder holds the files).
    virtual DWORD GetModelFileList(LPCWSTR source, LPCWSTR model, LPCWSTR folder, DWORD* count, LPCWSTR key,
                                   INT mode);
    virtual DWORD GetInfStringList(LPCWSTR infPath, LPWSTR** block, DWORD* count);
    virtual DWORD CallFunction12(LPCWSTR a, LPCWSTR b, LPCWSTR c, LPCWSTR d, DWORD e);
    virtual DWORD CallFunction13(LPCWSTR a, LPCWSTR b, LPCWSTR c, LPCWSTR d, LPCWSTR e, DWORD f);
    virtual DWORD CallFunction14(LPCWSTR a, LPCWSTR b, LPCWSTR c);
    virtual DWORD CallFunction15(LPCWSTR a, LPCWSTR b, DWORD c, LPCWSTR d, DWORD e, LPCWSTR f, DWORD g);
    // The saved description of a printer; a non-null block is freed with FreeBuffer.
    virtual DWORD CallFunction16(LPCWSTR name, void** block);
    virtual DWORD AddPrinterFromRecord(LPCWSTR printerName, void* record);
    virtual DWORD AddPrinterFromInfo(void* printerInfo2, void* extra);
    // Deletes a printer.
    virtual DWORD CallFunction19(LPCWSTR name, DWORD printUi);
    virtual DWORD CallFunction20();
    // Makes a shortcut: folder, link name, target, work folder.
    virtual INT CallFunction21(LPCWSTR a, LPCWSTR b, LPCWSTR c, LPCWSTR d);
    // Negative on failure.
    virtual INT ExtractCabinet(LPCWSTR cabinet, LPCWSTR destination);
    virtual DWORD IsInfOfManufacturer(LPCWSTR infPath, LPCWSTR manufacturer, LPCWSTR className);
    virtual DWORD CallFunction24(LPCWSTR a, LPCWSTR b);
    virtual DWORD CallFunction26(LPCWSTR a);
    virtual DWORD InstallPrinterFromInf(LPCWSTR a, LPCWSTR printerName, LPCWSTR b, LPCWSTR c, LPCWSTR q,
                                        INT defaultMode, INT value);
    virtual DWORD GetEnvironmentText(INT index, LPWSTR buffer, DWORD size);
    virtual DWORD SaveFileListCache();
    virtual DWORD LoadFileListCache();
    virtual DWORD LookupCache(LPCWSTR infPath, LPCWSTR model, DWORD* count, InsCmnFileItem** items);
    virtual DWORD SaveModelStringCache();
    virtual DWORD LoadModelStringCache();
    virtual DWORD CallFunction33(LPCWSTR a, LPCWSTR b);
    // The disk space of the driver files of the models named in a multi-string
    // (b) of an INF (a), for the environment of an index: two sizes in bytes.
    virtual DWORD CallFunction37(LPCWSTR a, LPCWSTR b, INT index, ULONGLONG* c, ULONGLONG* d, INT mode);
    virtual DWORD CallFunction38(DWORD a);
    // The unique file names of the loaded file lists, in key and item order.
    virtual DWORD ListCachedEntries(CStringArray* list);
    // The disk space of a driver folder (a): two sizes in bytes.
    virtual DWORD CallFunction43(LPCWSTR a, ULONGLONG* b, ULONGLONG* c);
    virtual DWORD GetInfCatalogState(LPCWSTR infPath, DWORD* state, LPWSTR text);
    // Whether this run's library placed the files of the model of that INF
    // (GetModelFileList): only then is a list of the key that the file-list
    // cache file gives this run's own, and not an earlier run's.
    virtual bool ListedInThisRun(LPCWSTR infPath, LPCWSTR model);

    // True while the library is loaded (process-wide).
    static bool IsLoaded();

protected:
    // The table function of a slot, null when the library is not loaded.
    template <class F>
    static F Slot(int index);
    // Empties the caches (the records the library gave are freed through it
    // while it is loaded) and saves the string cache when it has grown.
    void ReleaseAll();
    void EmptyListCaches(bool libraryAlive);
    // The default-printer rule after a printer was created.
    DWORD ApplyDefaultRule(DWORD status, LPCWSTR printerName, DWORD attributes);
    static std::u16string WorkFile(LPCWSTR name);

    // A cached answer with the stamp of the INF it was read from; `stamped`
    // is false for a model string the cache file gave.
    template <class T>
    struct FromInf {
        T value{};
        FileStamp stamp;
        bool stamped = false;
    };
    // Whether a cached answer still holds for the INF as it is now.
    template <class T>
    static bool Holds(const FromInf<T>& answer, LPCWSTR infPath) {
        return answer.stamped && StillHolds(answer.stamp, infPath);
    }

    std::map<std::u16string, FromInf<InsCmnDriverRecord*>> driverRecords_;
    std::vector<InsCmnDriverRecord*> retiredRecords_;  // of INFs that changed, freed with the others
    std::map<std::u16string, InsCmnFileList*> fileLists_;
    std::map<std::u16string, InsCmnFileList*> loadedFileLists_;
    std::map<std::u16string, FromInf<std::u16string>> strings_;
    DWORD loadedStringCount_ = 0;
    std::map<std::u16string, FromInf<DWORD>> codes_;
};

class CInsCmnLibEx : public CInsCmnLib {
public:
    CInsCmnLibEx() = default;
    ~CInsCmnLibEx() override = default;
};

// A file name read back from a cache file is used only when it names a file
// on its own: not empty, not "." or "..", without a folder or drive part.
bool IsBareFileName(const std::u16string& name);
