// The printer utility's site over the install engine's context: properties,
// messages, trace log and resource strings from the context, the installer
// operations from its dispatcher. The program's composition root hands it down
// to the printer utility (SetApplicationPrinterUtilSite).
#pragma once

#include "printerutil/printer_util_site.h"

CPrinterUtilSite& EnginePrinterUtilSite();
