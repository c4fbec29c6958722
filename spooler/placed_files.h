// The installation's record of the files it placed: each file's path, the
// version of the driver set that placed it and a digest of the bytes it put
// there, kept beside the driver set's other data in the registry
// (HKLM\SOFTWARE\Ordal\<PRODUCT>\PlacedFiles, one value a file). A file lies
// where it lies as the driver set's own only when this record says so: the
// name of its maker, the version of a driver that lists it, bytes equal to
// another file and the form of its name prove nothing.
//
// Which file wins when the driver set's file meets one that is there:
// - the set's own copy (the record's digest is the file's) goes, whatever
//   its date, unless a newer version of the set placed it: then the run is
//   an older set's, which would downgrade or mix it, and is refused;
// - a file no other installed driver lists is the driver's own: the
//   spooler's rules for a driver's files decide it;
// - a file another driver lists that is newer or as new by its version
//   resource stays: a newer shared file serves the set's driver, as Windows
//   keeps it; one that is older by its version resource goes (it only gets
//   newer);
// - one without a version resource to compare cannot be shown older or
//   newer: kept, it would leave the set's driver mixed, replaced, it might go
//   older, so the run is refused before it changes anything, naming the file
//   and whose it is.
// The port-monitor file of the system folder, which no driver lists, goes
// over another program's only when it is the newer (`CompareFileAge`).
// A machine whose installation kept no record yet (installed before the
// record existed) has no file proven the set's own by its bytes: there a file
// that only drivers of the set's own models list (their names, as InsDrv.ini
// gives the set's models) is taken as the set's, placed at the highest
// DriverVersion the spooler registered them at; the run then starts the record.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/base/types.h"

struct InsCmnDriverRecord;

namespace placedfiles {

// A driver set's version: its INF's DriverVer, version part (the model
// record's DriverVersion, as the spooler registers it) and date (yyyymmdd);
// either may be 0. Two sets compare by their versions when both have one,
// else by their dates.
struct SetVersion {
    ULONGLONG version = 0;
    DWORD date = 0;
};
SetVersion SetVersionOf(LPCWSTR infPath, const InsCmnDriverRecord& model);
int CompareSetVersions(const SetVersion& a, const SetVersion& b);
// "4.20.0.0", or the date "2010-04-01" for a set without a version part.
std::u16string SetVersionText(const SetVersion& set);
// The property that carries the running set's version (as stored) from the
// registration to the port-monitor file update.
inline constexpr char16_t kSetVersionProperty[] = u"PLACEDSETVERSION";
std::u16string StoredText(const SetVersion& set);
SetVersion FromStoredText(const std::u16string& text);

enum class Ownership {
    NotOwn,        // not the driver set's own copy (or not there)
    Own,           // the set's own copy, placed by this version or an older one
    OwnOfNewerSet  // the set's own copy, placed by a newer version of the set
};

class PlacedFiles {
public:
    // The record of the running driver set (property PRODUCT), as stored.
    PlacedFiles();
    // Whether the machine holds a record of the set at all.
    bool Kept() const { return kept_; }
    // Whose the file at `path` is, for a run of the set at `set`; `placedBy`
    // gets the version of the set that placed an own copy.
    Ownership Owns(const std::u16string& path, const SetVersion& set, SetVersion* placedBy = nullptr) const;
    // Records the file now at `path` as placed by the set at `set`.
    void Record(const std::u16string& path, const SetVersion& set);

private:
    struct Entry {
        SetVersion placedBy;
        std::u16string digest;
    };
    std::u16string key_;
    std::map<std::u16string, Entry> entries_;  // by upper-cased path
    bool kept_ = false;
};

// The digest of a file's bytes ("" when it cannot be read): FNV-1a, 64 bits,
// with the size.
std::u16string DigestOf(const std::u16string& path);

// Why a driver cannot be placed without mixing it or making a file of
// another party older: one trace line naming the file and whose it is ("" when
// it can), and whether the file is a newer version of the set's own (the run
// is an older set's).
struct Refusal {
    std::u16string line;
    bool olderSet = false;
};

// One driver as an installation of a model record places it: each file the
// record lists, from the INF's folder into the environment's version folder.
class DriverFiles {
public:
    DriverFiles(LPCWSTR infPath, const InsCmnDriverRecord& model);
    const SetVersion& Version() const { return set_; }
    Refusal Refuses(const PlacedFiles& record) const;
    // Puts in place the set's own copies that must go whatever their dates
    // and that the spooler's newer-file rule would keep (another driver lists
    // them, or the driver's version stays the same).
    void PlaceOwnCopies(const PlacedFiles& record) const;
    // Records every file of the driver that holds the set's bytes now.
    void Record(PlacedFiles& record) const;

private:
    struct File {
        std::u16string source, installed, name;
    };
    // Another installed driver of the same version folder.
    struct Other {
        std::u16string name;
        std::vector<std::u16string> files;  // their names
        bool setsModel;                     // a driver of one of the set's models
        ULONGLONG driverVersion;            // as the spooler registered it
    };
    static bool Lists(const Other& other, const std::u16string& name);
    // The other drivers that list a file's name ("" when none does).
    std::u16string OthersListing(const std::u16string& name) const;
    // Whose a file is: the record's answer, or before any record the answer
    // of the drivers that list it.
    Ownership OwnerOf(const File& file, const PlacedFiles& record, SetVersion* placedBy = nullptr) const;

    SetVersion set_;
    std::u16string driver_;
    std::vector<File> files_;
    std::vector<Other> others_;
};

// The refusal of the driver of a model for an environment (its index; 1024
// is "Windows 4.0"), its INF found as the registration finds it, before the
// run changes anything.
Refusal RefusalFor(LPCWSTR driver, INT environmentIndex);

}  // namespace placedfiles
