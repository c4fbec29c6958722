// The version an installed driver is at: the one the spooler registered for
// it (its DriverVersion, its INF's DriverVer), and where none is registered
// the version resource of its own driver library. Whether an installed driver
// is newer than the driver set's is read from this version alone: a file it
// shares with other drivers (the module's version file beside it, a library
// another product or provider made newer) tells nothing of the driver itself.
#pragma once

#include <string>

#include "host/base/types.h"

namespace registeredversion {

// The version text of a registration: "4.20" for 4.20.0.0 (the major and
// minor parts, the later ones as far as one is not 0), from `driverVersion`,
// or from the version resource of `driverPath` when it is 0; "" for none.
std::u16string Text(ULONGLONG driverVersion, LPCWSTR driverPath);

// The version of the installed driver `driver` of `environment` whose driver
// library is `driverPath` (null or empty: the first of that name); "" when
// no such driver is installed or it has no version to read.
std::u16string Of(LPCWSTR driver, LPCWSTR environment, LPCWSTR driverPath);

// The version text `version` ("4.10", as InsDrv.ini gives it) against a
// driver's version text, part by part as numbers, up to the last part of the
// shorter: > 0 when the driver's is higher, 0 the same (or `version` is
// empty), < 0 lower; -1 when the driver's is "".
INT CompareText(const std::u16string& registered, LPCWSTR version);

// `Of` compared with `version` by `CompareText`.
INT Compare(LPCWSTR driver, LPCWSTR environment, LPCWSTR driverPath, LPCWSTR version);

}  // namespace registeredversion
