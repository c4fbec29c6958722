// The fixed texts of the driver INF files that the model tables read. They are
// spelled as Windows INF files spell them, because the Setup API, the common
// installer library and the model tables read the same files: section tokens
// and keys are compared without regard to case, the page-description markers
// with regard to it.
#pragma once

#include "host/base/types.h"

namespace infmodel {

// Section tokens, brackets included.
inline constexpr const WCHAR* kVersionSection = u"[Version]";
inline constexpr const WCHAR* kManufacturerSection = u"[Manufacturer]";
// The section whose first value the record keeps as its extra value
// (DefaultDestDir=66000: the spooler's driver folder).
inline constexpr const WCHAR* kExtraSection = u"[DestinationDirs]";
inline constexpr const WCHAR* kStringsSection = u"[Strings]";

// Keys of [Version]: the class (a printer INF says "Printer"), the provider,
// and the two further values a record keeps (second: DriverVer's first item,
// the date; third: the catalogue file).
inline constexpr const WCHAR* kClassKey = u"Class";
inline constexpr const WCHAR* kPrinterClass = u"Printer";
inline constexpr const WCHAR* kProviderKey = u"Provider";
inline constexpr const WCHAR* kSecondVersionKey = u"DriverVer";
inline constexpr const WCHAR* kThirdVersionKey = u"CatalogFile";

// Keys of an install section: its data file, and the section it needs
// (whose data file counts when the install section names none).
inline constexpr const WCHAR* kDataKey = u"DataFile";
inline constexpr const WCHAR* kSectionReferenceKey = u"Needs";

// Section headers: "[" + name + "]", a models section on Windows XP and later
// "[" + name + "." + first decoration + "]" ("[Ordal.NTamd64]").
inline constexpr const WCHAR* kHeaderOpen = u"[";
inline constexpr const WCHAR* kHeaderClose = u"]";
inline constexpr const WCHAR* kDecorationSeparator = u".";

// The page-description filters: "PCL6" marks a PCL6 model, "PS" a PostScript one.
inline constexpr const WCHAR* kPcl6Marker = u"PCL6";
inline constexpr const WCHAR* kPsMarker = u"PS";

// The folder scan's file patterns: 0 a driver folder, 1 Windows' INF folder
// (where the Setup API keeps its copies as oem<N>.inf).
inline constexpr const WCHAR* kFolderPattern = u"*.inf";
inline constexpr const WCHAR* kOemPattern = u"oem*.inf";

}  // namespace infmodel
