/*
 * Provides Windows-style file mappings over Linux shared memory. CreateFileMappingW wraps a file
 * descriptor in a MappingObject and returns a handle from AddHandle. An unnamed mapping gets a
 * memfd. A named one gets a file numbered by its row in the kernel_names table, found or made by
 * Named within one transaction. MapViewOfFile mmaps that descriptor and records the view in a
 * process-wide table keyed by address; the entry's shared_ptr keeps the object alive past its
 * handle until UnmapViewOfFile drops the entry.
 */
#include "host/kernel/mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>

#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/kernel/objects.h"
#include "host/machine/machine.h"

using namespace host;
using namespace host::kernel;

namespace {

class MappingObject : public KernelObject {
public:
    MappingObject() : KernelObject(ObjectKind::Mapping) {}
    // Runs once the last handle and the last view are gone. It closes the descriptor and, for a
    // named mapping, removes this process as a holder of the name.
    ~MappingObject() override {
        if (fd >= 0) close(fd);
        if (!key.empty()) DropHolder(key, Self());
    }
    int fd = -1;
    std::uint64_t size = 0;
    bool readOnly = false;
    std::string key;  // named: the object key
};

// The length passed to mmap, needed again by munmap and to bound FlushViewOfFile.
struct MappedView {
    std::shared_ptr<MappingObject> mapping;  // a view keeps its mapping alive
    size_t length;
};
std::mutex g_viewsLock;
// Allocated once and never destroyed, so it stays usable from destructors that run at exit. Every
// access is under g_viewsLock.
std::map<const BYTE*, MappedView>& MappedViews() {
    static auto* views = new std::map<const BYTE*, MappedView>;
    return *views;
}

// View offsets must be multiples of 64 KiB: 0x20000 is accepted, while 0x21000 fails with
// ERROR_MAPPED_ALIGNMENT.
constexpr std::uint64_t kGranularity = 65536;

enum class MappingMode { Create, Open };

// Opens (or creates) a named mapping's file and registers this process as a holder.
std::shared_ptr<MappingObject> Named(LPCWSTR name, MappingMode mode, std::uint64_t size, DWORD& error) {
    std::u16string key16;
    if (!ObjectKey(name, key16, error)) return nullptr;
    std::string key = U8(key16);
    Db& db = Machine::Current().State();
    // The lookup, the insert and the holder registration commit together. An early return leaves
    // the transaction uncommitted.
    Db::Transaction tx(db);
    CollectName(db, key);
    auto row = db.QueryOne("SELECT kind, size, rowid FROM kernel_names WHERE name = ?", key);
    if (row && (*row)[0].Text() != "mapping") {
        error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    if (!row && mode == MappingMode::Open) {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    auto m = std::make_shared<MappingObject>();
    // An existing name keeps its recorded size; the size asked for is ignored, and
    // ERROR_ALREADY_EXISTS reports this.
    if (row) {
        m->fd = open(MappingFile((*row)[2].Int()).c_str(), O_RDWR | O_CLOEXEC);
        m->size = static_cast<std::uint64_t>((*row)[1].Int());
        error = ERROR_ALREADY_EXISTS;
    } else {
        // The new row's id names the backing file, so the row comes first. O_TRUNC discards any
        // old file with that number, and ftruncate sets the size.
        db.Run("INSERT INTO kernel_names(name, kind, size) VALUES(?, 'mapping', ?)", key, static_cast<std::int64_t>(size));
        const auto file = MappingFile(db.LastInsertId());
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        m->fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (m->fd >= 0 && ftruncate(m->fd, static_cast<off_t>(size)) != 0) {
            close(m->fd);
            m->fd = -1;
            error = ERROR_DISK_FULL;
            return nullptr;
        }
        m->size = size;
        error = ERROR_SUCCESS;
    }
    if (m->fd < 0) {
        error = ERROR_GEN_FAILURE;
        return nullptr;
    }
    AddHolder(db, key, Self());
    // The key is set only after AddHolder, so the destructor drops a holder only where one was
    // added.
    m->key = key;
    tx.Commit();
    return m;
}

}  // namespace

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh, DWORD maximumSizeLow,
                          LPCWSTR name) {
    // The halves form a 64-bit size: high 1 and low 0 give 4 GiB.
    std::uint64_t size = (static_cast<std::uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
    // The low byte is the page protection; section flags such as SEC_COMMIT sit higher and are
    // masked off. Only paging-file mappings are made, so a real file handle fails here.
    DWORD page = protect & 0xFF;
    if (file != INVALID_HANDLE_VALUE || (page != PAGE_READWRITE && page != PAGE_READONLY && page != PAGE_WRITECOPY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<MappingObject> m;
    DWORD error = ERROR_SUCCESS;
    if (name) {
        if (size == 0) {
            // Opening an existing object by name needs no size; a new one does.
            HANDLE h = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name);
            // A found name comes back with ERROR_ALREADY_EXISTS. A missing one becomes
            // ERROR_INVALID_PARAMETER, since making it would need a size.
            if (h) {
                SetLastError(ERROR_ALREADY_EXISTS);
                return h;
            }
            SetLastError(GetLastError() == ERROR_FILE_NOT_FOUND ? ERROR_INVALID_PARAMETER : GetLastError());
            return nullptr;
        }
        // Named works through the machine database, whose failures arrive as exceptions; they
        // become ERROR_GEN_FAILURE instead of leaving this call.
        try {
            m = Named(name, MappingMode::Create, size, error);
        } catch (const std::exception&) {
            error = ERROR_GEN_FAILURE;
        }
        if (!m) {
            SetLastError(error);
            return nullptr;
        }
    } else {
        if (size == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        m = std::make_shared<MappingObject>();
        // An unnamed mapping belongs to this process alone: an anonymous memfd sized by ftruncate.
        m->fd = memfd_create("mapping", MFD_CLOEXEC);
        if (m->fd < 0 || ftruncate(m->fd, static_cast<off_t>(size)) != 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        m->size = size;
    }
    m->readOnly = page == PAGE_READONLY;
    HANDLE h = AddHandle(m);
    // ERROR_SUCCESS for a new mapping and ERROR_ALREADY_EXISTS for a found name, so the caller can
    // tell them apart.
    SetLastError(error);
    return h;
}

HANDLE OpenFileMappingW(DWORD, BOOL, LPCWSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD error = 0;
    std::shared_ptr<MappingObject> m;
    try {
        m = Named(name, MappingMode::Open, 0, error);
    } catch (const std::exception&) {
        error = ERROR_GEN_FAILURE;
    }
    if (!m) {
        SetLastError(error);
        return nullptr;
    }
    return AddHandle(m);
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
    auto m = LookupHandleAs<MappingObject>(mapping, ObjectKind::Mapping);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::uint64_t offset = (static_cast<std::uint64_t>(offsetHigh) << 32) | offsetLow;
    if (offset % kGranularity) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    // The view must lie inside the mapping, and a zero size means up to its end, which must not be
    // empty. For a 0x30000-byte mapping, offset 0x20000 with bytes 0 maps 0x10000 bytes, while
    // offset 0x30000 with bytes 0 fails.
    if (offset > m->size || (bytes != 0 && bytes > m->size - offset) || (bytes == 0 && offset == m->size)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // FILE_MAP_COPY without write access maps MAP_PRIVATE and writable, so writes stay in this
    // process. A write view of a read-only mapping is refused.
    bool write = (desiredAccess & FILE_MAP_WRITE) != 0 || desiredAccess == FILE_MAP_ALL_ACCESS;
    bool copy = (desiredAccess & FILE_MAP_COPY) != 0 && !write;
    if (write && m->readOnly) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    size_t length = bytes ? bytes : static_cast<size_t>(m->size - offset);
    int prot = PROT_READ | ((write || copy) ? PROT_WRITE : 0);
    void* address = mmap(nullptr, length, prot, copy ? MAP_PRIVATE : MAP_SHARED, m->fd, static_cast<off_t>(offset));
    if (address == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A view is used where its program reads and writes, not from end to end:
    // without this, the first touch of a large mapping that is still mostly a
    // hole makes the kernel read ahead (and zero) a large part of it.
    madvise(address, length, MADV_RANDOM);
    std::lock_guard<std::mutex> guard(g_viewsLock);
    // Because the entry holds a shared_ptr, closing the mapping's handle leaves this view and its
    // descriptor usable.
    MappedViews()[static_cast<const BYTE*>(address)] = MappedView{m, length};
    return address;
}

BOOL FlushViewOfFile(LPCVOID address, SIZE_T bytes) {
    const BYTE* at = static_cast<const BYTE*>(address);
    std::lock_guard<std::mutex> guard(g_viewsLock);
    // upper_bound gives the first view starting above `at`, so only the view before it can contain
    // `at`. With a view at 0x1000 of length 0x2000, `at` 0x2500 finds it and 0x3000 does not.
    auto it = MappedViews().upper_bound(at);
    if (!at || it == MappedViews().begin() || at >= (--it)->first + it->second.length) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // msync needs a page-aligned start. The view's base comes from mmap and is aligned, so
    // rounding down relative to it gives one. With bytes 0 the flush runs to the view's end;
    // otherwise the range is cut at that end.
    const BYTE* start = it->first + ((at - it->first) / page) * page;
    const BYTE* end = bytes ? std::min(at + bytes, it->first + it->second.length) : it->first + it->second.length;
    msync(const_cast<BYTE*>(start), static_cast<size_t>(end - start), MS_SYNC);
    return TRUE;
}

BOOL UnmapViewOfFile(LPCVOID address) {
    MappedView view;
    {
        std::lock_guard<std::mutex> guard(g_viewsLock);
        // Only the exact address MapViewOfFile returned is found; an address inside a view fails
        // with ERROR_INVALID_ADDRESS.
        auto it = MappedViews().find(static_cast<const BYTE*>(address));
        if (it == MappedViews().end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        // munmap needs the recorded length, so it is taken from the entry before the entry is
        // erased.
        view = std::move(it->second);
        MappedViews().erase(it);
    }
    munmap(const_cast<void*>(address), view.length);
    return TRUE;  // the mapping is released (outside the lock) when `view` goes
}
