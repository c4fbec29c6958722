// The names around a driver set's host-based printing module: where InsDrv.ini
// names the module and what its [Installer Info] keys are called, the module's
// properties, the file names derived from the module name, its registry key and
// values, its version files and their contents.
//
// One place for every part of the program that forms one of these names (the
// module information, the installer operations, the printer utility, the
// finish) and for the build of the sample medium, whose CMake code reads the
// patterns below from this file (cmake/module_names.cmake): keep each pattern on
// one line in the form `inline constexpr char16_t kName[] = u"...";`.
//
// A pattern holds one "%s", the module name. Module names are bare names (no
// "\", "/" or ":", not "." or ".."), so a derived name never leaves its folder
// or its registry key.
#pragma once

namespace modulenames {

// ---- InsDrv.ini -----------------------------------------------------------------
// The module name: [ModuleInfo] ModuleName.
inline constexpr char16_t kModuleSection[] = u"ModuleInfo";
inline constexpr char16_t kModuleNameKey[] = u"ModuleName";
// Keys of [Installer Info]: the platform code (210, 300, 310; anything else is
// none), the option ("No" or anything else for "Yes"), the option number, the
// name that overrides the driver name as printer-name base and share name, the
// installation-type preset (0 to 2) and the module switch (1 on).
inline constexpr char16_t kPlatformKey[] = u"ModulePlatform";
inline constexpr char16_t kOptionKey[] = u"ModuleOption";
inline constexpr char16_t kOptionNumberKey[] = u"ModuleOptionNumber";
inline constexpr char16_t kOverrideKey[] = u"ModuleBaseName";
inline constexpr char16_t kLevelKey[] = u"InstallTypePreset";
inline constexpr char16_t kSwitchKey[] = u"ModuleSwitch";

// ---- Properties -------------------------------------------------------------------
inline constexpr char16_t kPlatformProperty[] = u"VELIXPLATFORM";
inline constexpr char16_t kOptionProperty[] = u"VELIXOPTION";
inline constexpr char16_t kOptionNumberProperty[] = u"VELIXOPTIONNUMBER";
inline constexpr char16_t kOverrideProperty[] = u"VELIXBASENAME";
inline constexpr char16_t kLevelProperty[] = u"VELIXINSTALLTYPE";
inline constexpr char16_t kSwitchProperty[] = u"VELIXSWITCH";
// The platform property's texts of the three codes ("0" for none).
inline constexpr char16_t kPlatform310[] = u"310";
inline constexpr char16_t kPlatform300[] = u"300";
inline constexpr char16_t kPlatform210[] = u"210";

// The module's firewall choices of a silent run, in Silent.ini [SelectMenu]:
// whether the platform-210 module exception is added enabled (1) or disabled,
// and the answer to the module helper's question (0 No, anything else Yes,
// missing Yes); and the property that holds that answer ("1" Yes, "2" No) for
// the finish, in a silent run and after the wizard's question alike.
inline constexpr char16_t kSilentMenuSection[] = u"SelectMenu";
inline constexpr char16_t kSilentRpcFirewallKey[] = u"RpcFirewall";
inline constexpr char16_t kSilentHelperAnswerKey[] = u"FirewallHelper";
inline constexpr char16_t kHelperAnswerProperty[] = u"VELIXHELPERANSWER";

// ---- Files derived from the module name ---------------------------------------------
// Three names of the module's driver parts.
inline constexpr char16_t kUiModule[] = u"%sUI.dll";
inline constexpr char16_t kResourceModule[] = u"%sRes.dll";
inline constexpr char16_t kHelpFile[] = u"%s.hlp";
// The four helpers: the module helper library (its firewall question, loaded
// from the work folder and at the end from the system folder), the firewall
// helper library of platform 210 (loaded from the work folder), the module's
// service program and the 64-bit driver helper library (loaded from the x64
// driver folder of the spooler).
inline constexpr char16_t kModuleHelper[] = u"%sHlp.dll";
inline constexpr char16_t kFirewallHelper[] = u"%sFw.dll";
inline constexpr char16_t kServiceProgram[] = u"%sSvc.exe";
inline constexpr char16_t kX64DriverHelper[] = u"%s64.dll";
// Three further parts: the port monitor, the print processor, the help contents.
inline constexpr char16_t kPortMonitor[] = u"%sMon.dll";
inline constexpr char16_t kPrintProcessor[] = u"%sPP.dll";
inline constexpr char16_t kHelpContents[] = u"%s.cnt";

// The module's version files, in the driver-set folders and, once staged, in
// the work folder: for drivers of version 2, for "Windows NT x86", and for
// "Windows IA64" and "Windows x64" (one name for both).
inline constexpr char16_t kVersionFile2[] = u"%sV2.ini";
inline constexpr char16_t kVersionFileX86[] = u"%sV3x86.ini";
inline constexpr char16_t kVersionFile64[] = u"%sV3x64.ini";
// A version file is an INI file: the module version in [Module] Version
// ("3.20": digits, a point, at least two digits), and the module's system files
// in [SystemFiles], one a line: "name=installed,shared,reserved,place,place,place"
// (separated by "=" and ","); a file counts when installed and shared are both
// "1" and one of the places is one of the two system-folder codes.
inline constexpr char16_t kVersionSection[] = u"Module";
inline constexpr char16_t kVersionKey[] = u"Version";
inline constexpr char16_t kFileListSection[] = u"SystemFiles";
inline constexpr char16_t kFileListSeparators[] = u"=,";
inline constexpr char16_t kSystemFolderCode[] = u"11";
inline constexpr char16_t kSystemFolderName[] = u"SYSTEM32";

// The compressed form of a file: the extension's last character replaced by this.
inline constexpr char16_t kCompressedSuffix[] = u"_";

// Driver files of the module family begin with one of these (compared without
// regard to case).
inline constexpr char16_t kDriverFilePrefixes[3][5] = {u"VLXD", u"VLXU", u"VLXG"};

// ---- Registry -------------------------------------------------------------------------
// The module key HKLM "SOFTWARE\Ordal\<module>" and its volatile subkey.
inline constexpr char16_t kKeyRoot[] = u"SOFTWARE";
inline constexpr char16_t kMakerKey[] = u"SOFTWARE\\ORDAL\\";
inline constexpr char16_t kMaker[] = u"Ordal";
inline constexpr char16_t kVolatileSubKey[] = u"Session";
// REG_DWORD values of the module key: the install marker, the reboot flag this
// program sets, and the reboot request it collects.
inline constexpr char16_t kInstallMarkerValue[] = u"Installed";
inline constexpr char16_t kRebootFlagValue[] = u"RebootFlag";
inline constexpr char16_t kRebootRequestValue[] = u"RebootRequest";
// The system's list of files waiting for the restart, in which the module's
// system files are looked for.
inline constexpr char16_t kPendingListKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
inline constexpr char16_t kPendingListValue[] = u"PendingFileRenameOperations";

// The text after the product name in the module's display name.
inline constexpr char16_t kDisplaySuffix[] = u"Printing Module";

}  // namespace modulenames
