/*
 * Backs the Global, Local and Heap functions with malloc. Each block has a 16-byte header that
 * holds its requested size, and every function deals in the pointer just past that header.
 * Allocate, Resize and Release convert between that pointer and the raw block. The stored size
 * lets the Size functions answer and lets Resize zero only the grown part. Lock and Unlock do
 * nothing, and every heap handle is ignored.
 */
#include "host/base/memory.h"

#include <cstdlib>
#include <cstring>

#include "host/base/lasterror.h"

namespace {

// Each block carries its size in a header before the caller's bytes (16 bytes,
// so the caller's pointer keeps malloc's alignment).
constexpr size_t kHeader = 16;

void* Allocate(SIZE_T bytes, bool zero) {
    auto* raw = static_cast<unsigned char*>(zero ? std::calloc(1, bytes + kHeader) : std::malloc(bytes + kHeader));
    if (!raw) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::memcpy(raw, &bytes, sizeof bytes);
    return raw + kHeader;
}

// Precondition: mem came from Allocate or Resize, since the size is read from the 16 bytes before
// it.
unsigned char* RawOf(const void* mem) { return static_cast<unsigned char*>(const_cast<void*>(mem)) - kHeader; }

SIZE_T SizeOf(const void* mem) {
    SIZE_T bytes;
    std::memcpy(&bytes, RawOf(mem), sizeof bytes);
    return bytes;
}

void Release(void* mem) {
    if (mem) std::free(RawOf(mem));
}

void* Resize(void* mem, SIZE_T bytes, bool zero) {
    // A null block is allocated anew, as realloc does.
    if (!mem) return Allocate(bytes, zero);
    SIZE_T old = SizeOf(mem);
    auto* raw = static_cast<unsigned char*>(std::realloc(RawOf(mem), bytes + kHeader));
    if (!raw) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::memcpy(raw, &bytes, sizeof bytes);
    // Example: growing a 10-byte block to 16 with zeroing clears bytes 10 to 15, while shrinking
    // clears nothing.
    if (zero && bytes > old) std::memset(raw + kHeader + old, 0, bytes - old);
    return raw + kHeader;
}

int g_processHeap;

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) { return Allocate(bytes, flags & GMEM_ZEROINIT); }
HGLOBAL GlobalFree(HGLOBAL mem) {
    Release(mem);
    return nullptr;
}
LPVOID GlobalLock(HGLOBAL mem) { return mem; }
BOOL GlobalUnlock(HGLOBAL) { return TRUE; }
SIZE_T GlobalSize(HGLOBAL mem) { return mem ? SizeOf(mem) : 0; }
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) { return Resize(mem, bytes, flags & GMEM_ZEROINIT); }
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) { return Allocate(bytes, flags & LMEM_ZEROINIT); }
HLOCAL LocalFree(HLOCAL mem) {
    Release(mem);
    return nullptr;
}
LPVOID LocalLock(HLOCAL mem) { return mem; }
BOOL LocalUnlock(HLOCAL) { return TRUE; }
SIZE_T LocalSize(HLOCAL mem) { return mem ? SizeOf(mem) : 0; }
HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags) { return Resize(mem, bytes, flags & LMEM_ZEROINIT); }
// The heap handle is the address of a private int, so it is never null; the heap functions do not
// look at it.
HANDLE GetProcessHeap() { return &g_processHeap; }
LPVOID HeapAlloc(HANDLE, DWORD flags, SIZE_T bytes) { return Allocate(bytes, flags & HEAP_ZERO_MEMORY); }
LPVOID HeapReAlloc(HANDLE, DWORD flags, LPVOID mem, SIZE_T bytes) { return Resize(mem, bytes, flags & HEAP_ZERO_MEMORY); }
BOOL HeapFree(HANDLE, DWORD, LPVOID mem) {
    Release(mem);
    return TRUE;
}
SIZE_T HeapSize(HANDLE, DWORD, LPCVOID mem) { return mem ? SizeOf(mem) : static_cast<SIZE_T>(-1); }
