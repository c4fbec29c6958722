// The version a file states of itself, and which of two files of one name is
// the newer by it. A library states its version in its version resource; the
// maker's text files state theirs in their own form: a GPD in its
// *GPDFileVersion line, the module's version file in [Module] Version=. A
// help file, like most text files, states none. The dates of two files prove
// nothing about their versions and are never asked here.
#pragma once

#include <string>
#include <vector>

#include "host/base/types.h"

struct StatedVersion {
    enum class Kind { None, Resource, GpdFile, Module };
    Kind kind = Kind::None;
    std::vector<unsigned> parts;  // most significant first
    // "version 4.20.0.0", "*GPDFileVersion 4.20", "[Module] Version=4.20" or
    // "no version".
    std::u16string Text() const;
};

// The version the file at `path` states (Kind::None for a file that is not
// there). A GPD's version is looked for in its first 64 KB only.
StatedVersion StatedVersionOf(LPCWSTR path);

// > 0 when `a` states the higher version, < 0 when `b` does, 0 when both
// state the same; kNotComparable when either states none, or the two state
// versions of different kinds. The thread's last error is left as it was.
inline constexpr int kNotComparable = 2;
int CompareStatedVersions(const StatedVersion& a, const StatedVersion& b);
