// Files and folders of the machine: CreateFileW and the handle functions,
// copy, move, delete, attributes, folders and free disk space.
//
// Attributes: READONLY of a file is the owner-write bit of the Linux file, so
// it follows the file through copies and renames and every process sees it.
// HIDDEN, SYSTEM, ARCHIVE/NORMAL (and READONLY of folders) are kept in state.db
// by path; a file without an entry there is ARCHIVE, as a freshly written file is.
//
// Sharing: opens of this process are checked against each other by access and
// share mode. `machine lock PATH` marks a file as held by another process
// without sharing: opens for data, CopyFileW onto it, moves and deletes fail
// with ERROR_SHARING_VIOLATION. A file loaded as a module cannot be opened for
// writing (32), overwritten (32) or deleted (5).
//
// Free space: machine.ini [Disk] FreeBytes is the free space of every drive, a
// fixed figure that host operations do not consume. An operation that would
// add more bytes than that fails with ERROR_DISK_FULL: WriteFile or
// SetEndOfFile growing a file, CopyFileW (the source's size), and
// CreateDirectoryW when less than one cluster (4,096 bytes) is free.
// [Disk] FillsAfterBytes makes a drive fill up while a program runs: CopyFileW
// takes each copy's size from it (written back), and a copy larger than what
// is left fails with ERROR_DISK_FULL; the reported free space stays FreeBytes.
// [Disk] FillsAtFile names the file whose copy finds the drive full: that copy
// and every later one that adds bytes fail.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "host/base/access.h"
#include "host/base/types.h"

// Access rights.
constexpr DWORD FILE_READ_DATA = 0x0001;
constexpr DWORD FILE_WRITE_DATA = 0x0002;
constexpr DWORD FILE_APPEND_DATA = 0x0004;
constexpr DWORD FILE_READ_EA = 0x0008;
constexpr DWORD FILE_WRITE_EA = 0x0010;
constexpr DWORD FILE_EXECUTE = 0x0020;
constexpr DWORD FILE_READ_ATTRIBUTES = 0x0080;
constexpr DWORD FILE_WRITE_ATTRIBUTES = 0x0100;
constexpr DWORD FILE_GENERIC_READ = 0x00120089;
constexpr DWORD FILE_GENERIC_WRITE = 0x00120116;
constexpr DWORD FILE_ALL_ACCESS = 0x001F01FF;

// Share modes.
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

// Creation dispositions.
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

// Attributes and flags.
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x00000100;
constexpr DWORD FILE_ATTRIBUTE_COMPRESSED = 0x00000800;
constexpr DWORD FILE_ATTRIBUTE_OFFLINE = 0x00001000;
constexpr DWORD FILE_ATTRIBUTE_NOT_CONTENT_INDEXED = 0x00002000;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;

// File pointer.
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

// File types.
constexpr DWORD FILE_TYPE_UNKNOWN = 0x0000;
constexpr DWORD FILE_TYPE_DISK = 0x0001;
constexpr DWORD FILE_TYPE_CHAR = 0x0002;
constexpr DWORD FILE_TYPE_PIPE = 0x0003;

// MoveFileExW flags.
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x00000002;
constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x00000004;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008;

struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel };

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};
using LPWIN32_FILE_ATTRIBUTE_DATA = WIN32_FILE_ATTRIBUTE_DATA*;

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPointer, DWORD moveMethod);
BOOL SetEndOfFile(HANDLE file);
DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER fileSize);
BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileTime(HANDLE file, LPFILETIME creationTime, LPFILETIME lastAccessTime, LPFILETIME lastWriteTime);
BOOL SetFileTime(HANDLE file, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime);
DWORD GetFileType(HANDLE file);

BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists);
BOOL MoveFileW(LPCWSTR existingFileName, LPCWSTR newFileName);
BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags);
BOOL DeleteFileW(LPCWSTR fileName);
DWORD GetFileAttributesW(LPCWSTR fileName);
BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS infoLevel, LPVOID fileInformation);
BOOL SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes);
BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryW(LPCWSTR pathName);
BOOL GetDiskFreeSpaceExW(LPCWSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                         PULARGE_INTEGER totalNumberOfBytes, PULARGE_INTEGER totalNumberOfFreeBytes);
BOOL GetDiskFreeSpaceW(LPCWSTR rootPathName, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                       LPDWORD numberOfFreeClusters, LPDWORD totalNumberOfClusters);

// What kind of drive a root is ("C:\\", "\\\\server\\share\\"; null: the current
// folder's): a mapped letter is fixed, a network drive's letter or a share
// remote; an unmapped letter or share, or a path that is no root, has no root.
constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;
UINT GetDriveTypeW(LPCWSTR rootPathName);

namespace host::fs {

// A file's attributes as GetFileAttributesW reports them; INVALID_FILE_ATTRIBUTES when missing.
DWORD AttributesOf(const std::filesystem::path& linuxPath);
// The same for a file whose status `st` the caller has (the attributes state.db
// keeps for a folder's files are read at once, when the first of them is asked for).
DWORD AttributesOf(const std::filesystem::path& linuxPath, const struct stat& st);
// The error Windows gives for a missing path: 2 when its folder exists, else 3.
DWORD MissingError(const std::filesystem::path& linuxPath);
// True while `machine lock` holds the file (another process keeps it open without sharing).
bool IsHeldByOther(const std::filesystem::path& linuxPath);
// True when an open of the file for `desiredAccess` with `shareMode` would be
// refused for sharing: another process holds it (`machine lock`), or an open
// of this or another process does not share what the open asks (or asks what
// the open does not share).
bool SharingRefuses(const std::filesystem::path& linuxPath, DWORD desiredAccess, DWORD shareMode);
// Whether a Windows path reaches its file through a share (\\server\share\...,
// or a network drive).
bool ReachedThroughShare(LPCWSTR windowsPath);
// Takes the sharing of an open of the file `fd` (a descriptor of its own, open
// for reading; `file` its Linux path): what it asks and what it does not
// share, seen by every other process of this computer and, through a share, of
// other computers, until the descriptor is closed. An open `throughShare` (a
// path \\server\share\... or on a network drive) also meets the opens of other
// computers, and one through a share of another computer's drive is met by
// that computer's opens through its drive. False, with nothing taken, when an
// open of another file description refuses it.
bool TakeShareAccess(int fd, const std::filesystem::path& file, DWORD desiredAccess, DWORD shareMode,
                     bool throughShare);
// Marks a file as held by another process, or releases it (the `machine lock` verbs).
void HoldFile(const std::filesystem::path& linuxPath, bool held);
// Free bytes of the drives (machine.ini [Disk] FreeBytes).
ULONGLONG FreeBytes();
// FILETIME <-> Linux time stamps (nanoseconds since 1970).
FILETIME FileTimeFromUnixNs(std::int64_t ns);
std::int64_t UnixNsFromFileTime(const FILETIME& ft);
// The Linux path of a Windows path that names an existing or new file; empty
// with `error` set when the drive is not mapped or the name is invalid.
std::filesystem::path Resolve(LPCWSTR windowsPath, DWORD* error);

}  // namespace host::fs
