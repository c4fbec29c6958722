// Which file lies in the spooler's folders once the driver set's driver is
// installed, where a file of one of the driver's names is there already. It
// is decided from the files themselves and the installed drivers that list
// them, never from their dates, their maker or where they came from. The
// set's copy of a name is the newest, by the version it states, of the
// copies the set carries for the environment (its PDL variant folders alike;
// the staging puts that copy in every folder it stages, driver_staging.cpp).
// Then, in this order:
// - a file that an installed driver of another party (neither a model of the
//   set nor an old model it maps) lists stays where it states a higher
//   version than the set's copy (core/stated_version.h): its bytes and
//   attributes as they are, copied nowhere;
// - every other file of the driver's names takes the set's copy, made
//   writable first where it is read-only: a file only the set's own models
//   list, whatever version it states, and a file no driver lists;
// - only where the set's copy would make older a file that an installed
//   driver of the set's models lists, and that driver is newer than the set
//   (newer_than_set.h), the run is refused before it changes anything. A
//   shared file another product or provider made newer never makes the set's
//   driver newer.
// The trace log names each other party's driver that lists a file the run
// replaced or kept.
#pragma once

#include <string>
#include <vector>

#include "core/stated_version.h"
#include "host/base/types.h"

struct InsCmnDriverRecord;

namespace sharedfiles {

// One driver as an installation of a model record places it: each file the
// record lists, from the INF's folder into the environment's version folder.
class DriverFiles {
public:
    DriverFiles(LPCWSTR infPath, const InsCmnDriverRecord& model);
    // The trace line that refuses the run, "" when the driver may be placed.
    std::u16string Refusal() const;
    // Before the library installs the driver: a file the set's copy takes is
    // made writable, and the set's copy is put in place first where the
    // spooler's newer-file rule would keep it out; where a file stays that
    // the spooler would take the set's copy over by its date (neither has a
    // version resource), the staged copy gets the date of the file that
    // stays, so the spooler finds nothing newer. The trace log names the
    // other drivers.
    void Prepare() const;
    // After the library installed the driver: a file it placed that another
    // program's delete or move for the restart would undo is placed again
    // after it at the restart.
    void KeepAfterRestart() const;
    // The installed files the set's copies replace.
    std::vector<std::u16string> FilesToWrite() const;

private:
    enum class Decision { Missing, Place, Keep };
    struct File {
        std::u16string source, installed, name;
        Decision decision = Decision::Missing;
        bool staged = false;  // the set's copy is there (asked only where a file is installed)
        bool same = false;    // the installed file holds the set's bytes
        bool older = false;   // the set's copy states a lower version than the file it replaces
        std::vector<std::u16string> others;   // the other parties' drivers that list it
        std::vector<std::u16string> keepers;  // the drivers that keep it, where it stays
        std::u16string refusal;
        StatedVersion setVersion, installedVersion;
    };
    std::u16string driver_;
    std::vector<File> files_;
};

// The driver of a model for an environment (its index; 1024 is "Windows
// 4.0"), its INF found as the registration finds it; none when no INF or
// model record is found.
std::u16string RefusalFor(LPCWSTR driver, INT environmentIndex);
std::vector<std::u16string> FilesToWriteFor(LPCWSTR driver, INT environmentIndex);

// The files this run put the set's copy at (or is about to): Prepare notes
// each one; the attribute reset of the version folders touches no other file.
void NotePlaced(const std::u16string& path);
bool PlacedByThisRun(const std::u16string& path);

}  // namespace sharedfiles
