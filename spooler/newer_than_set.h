// Whether an installed driver of the set's models is newer than this driver
// set: one rule for every decision that asks it (the start-up detection and
// its message 46, the outdated and the filtered environments, the update
// mask, the placement of the set's driver files). Two comparisons, each of
// like with like, in this order:
// 1. the version the driver is registered at against the version this set's
//    own INF gives that driver (its DriverVer: what this set would register),
//    part by part as numbers: higher is newer, lower is older;
// 2. only where the two are equal, or either holds no version, the module
//    version file beside the driver against the version InsDrv.ini gives the
//    model. A version file that an installed driver of another party lists
//    (another maker's or provider's, the maker's other products and model
//    lines) tells nothing of this driver: the driver is then not newer.
// InsDrv.ini's text is never compared with a registration, and no driver
// library is read for a version: the maker's products share them. The set's
// INF is the one on the medium, never a staged copy, which a run cut off
// after its staging may have left of another version.
#pragma once

#include <string>
#include <vector>

#include "host/base/types.h"

namespace newerthanset {

struct Verdict {
    // > 0 newer than the set, 0 the same, < 0 older or nothing tells.
    INT answer = -1;
    // The two versions compared, short ("4.20"), for the trace log ("" none).
    std::u16string installed, set;
    // What was compared, a sentence for the trace log ("" when the driver is
    // not installed).
    std::u16string compared;
    // The module version the version file beside the driver states, where
    // that file speaks for the driver (no other party lists it); "" otherwise.
    // It is what the detection's records keep, to be compared with the set's
    // module version.
    std::u16string moduleVersion;
};

// The installed driver `driver` of `environment` whose driver library is
// `driverPath` (null or empty: the first of that name), against this set,
// whose InsDrv.ini gives the model `setText` (null or "": no version). The
// thread's last error and the process-wide error number are left as they were.
Verdict Judge(LPCWSTR driver, LPCWSTR environment, LPCWSTR driverPath, LPCWSTR setText);
inline INT Compare(LPCWSTR driver, LPCWSTR environment, LPCWSTR driverPath, LPCWSTR setText) {
    return Judge(driver, environment, driverPath, setText).answer;
}

// Whether an installed driver of that name is another party's: neither a
// model of the set nor an old model the set maps.
bool IsOtherParty(LPCWSTR driver);

// "the driver \"A\"" or "the drivers \"A\" and \"B\"", as trace lines name
// the drivers that list a file.
std::u16string NamedDrivers(const std::vector<std::u16string>& names);

// The short text of a packed driver version: "4.20" for 4.20.0.0 (the major
// and minor parts, the later ones as far as one is not 0); "" for 0.
std::u16string ShortText(ULONGLONG version);

}  // namespace newerthanset
