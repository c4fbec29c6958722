// The three numberings of the spooler environments and what belongs to each:
// the environment bit (masks combine several), the environment index (what the
// spooler-side operations and the common installer library take) and the
// driver folder index (the five driver folders of a driver set).
//
//   bit  index  spooler environment   driver version
//    1     0    "Windows 4.0"              0
//    2     1    "Windows NT x86"           1
//    4     2    "Windows NT x86"           2
//    8     3    "Windows NT x86"           3
//   16     4    "Windows IA64"             3
//   32     5    "Windows x64"              3
#pragma once

#include "host/base/types.h"
#include "printerutil/printer_util_site.h"

namespace envs {

// The six environment bits, in rising order.
constexpr DWORD kBits[] = {1, 2, 4, 8, 16, 32};
// The environments that count when a mask is compared with the running one (bit 2 never does).
constexpr DWORD kCountingMask = 0x3D;
constexpr int kFolderCount = 5;

// The index of the highest of the six bits set in the mask; -1 when none is.
INT IndexOfMask(DWORD mask);
// The bit of an index 0 to 5; 0 for another index.
DWORD BitOfIndex(INT index);
// "Windows 4.0" for 0, "Windows IA64" for 4, "Windows x64" for 5, else "Windows NT x86".
LPCWSTR SpoolerEnvironmentOfIndex(INT index);
// The index for 0 to 3, 3 for 4 and 5; -1 for another index.
INT DriverVersionOfIndex(INT index);
// The suffix of section and file names: 0 or 1024 "_98Me", 2 "_NT40", 3 "_2KVISTA",
// 4 "_IA64_2003VISTA", 5 "_x64_2003VISTA"; null for another index.
LPCWSTR SuffixOfIndex(INT index);

// Driver folders by folder index 0 to 4 ("Win98Me" ... "Win2003VISTA_X64"); null outside.
LPCWSTR DriverFolderName(INT folderIndex);
// Their work folders ("Temp_Win98Me" ...); null outside.
LPCWSTR WorkFolderName(INT folderIndex);
// The properties holding their file lists (DRIVERFILE_98ME ...); null outside.
LPCWSTR FileListProperty(INT folderIndex);

// The OS class of the file-list property table (1 Windows 95 ... 12 Vista or later
// on x64; 0 when no test holds).
INT OsClassOf(const OsFacts& facts);
// The file-list property of a kind (0 driver files, 1 USB, 2 IEEE 1394) and an OS
// class (0 to 12); null for another kind or class.
LPCWSTR FileListPropertyFor(INT kind, INT osClass);
// The environment bit of the running Windows from its version numbers (0 when
// they name none).
DWORD RunningBitOfVersions(const OsFacts& facts);

}  // namespace envs
