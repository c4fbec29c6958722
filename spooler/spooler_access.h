// What the spooler classes ask of the rest of the program: the classification
// of the running Windows, properties and the spooler's driver folders.
#pragma once

#include <string>

#include "core/system_info.h"
#include "host/base/types.h"

// The system information: the component holder's; without an application, the
// running machine classified afresh (no property is written).
CSystemInfo& SpoolerSystemInfo();

// The value of a property, "" when it is missing.
std::u16string SpoolerProperty(LPCWSTR name);

// True when the spooler gives a driver folder for the environment.
bool SpoolerHasDriverDirectory(LPCWSTR environment);
