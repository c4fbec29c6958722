// Which of two files is the newer, by the rule Windows keeps when it replaces
// a file with another of the same name (the spooler's copy of a driver's new
// files): the file versions of their version resources when both have one and
// the versions differ, else the times they were last written. A copy that asks
// it first never puts an older file over a newer one: the spooler's driver
// files, the files a driver's INF sends elsewhere, and any copy of the
// system's that must keep the newer of two files.
#pragma once

#include "host/base/types.h"

namespace host::fs {

// > 0 when `a` is the newer file, < 0 when `b` is, 0 when neither is (the
// same version, or none, and the same time). A file that is not there (or is
// a folder) is older than any file; two such files are equal. The thread's
// last error is left as it was.
int CompareFileAge(LPCWSTR a, LPCWSTR b);

// The same for the file versions alone: > 0 when `a`'s version resource
// holds the higher file version, < 0 when `b`'s does, 0 when they are equal;
// 2 when either file has no version resource (or is not there), since then
// nothing but a time could tell, and a time proves no version. The thread's
// last error is left as it was.
inline constexpr int kNoVersionToCompare = 2;
int CompareFileVersion(LPCWSTR a, LPCWSTR b);

}  // namespace host::fs
