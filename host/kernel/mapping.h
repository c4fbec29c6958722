// File mappings backed by the paging file (hFile = INVALID_HANDLE_VALUE),
// named or not. A named mapping is a file of the machine folder,
// objects/mappings/<number> (see MappingFile), mapped shared, so every process of the
// machine that opens the name sees the same bytes. It lives while a handle or a
// view exists in some living process (see objects.h); then its file is removed.
// Mappings of real files are not provided (ERROR_INVALID_PARAMETER).
#pragma once

#include "host/base/types.h"

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD PAGE_WRITECOPY = 0x08;
constexpr DWORD SEC_COMMIT = 0x08000000;
constexpr DWORD FILE_MAP_COPY = 0x0001;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;
constexpr DWORD ERROR_MAPPED_ALIGNMENT = 1132;

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name);
HANDLE OpenFileMappingW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
BOOL FlushViewOfFile(LPCVOID address, SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID address);
