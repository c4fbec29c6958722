// The firewall exceptions of the install: the installer's own authorisation
// (asked in the wizard, undone at the finish), the exception of a platform-210
// module (decided during set-up, applied by the last install step) and the
// module helper's question (asked during set-up, its answer passed back at the
// end). Between the two moments only properties remember the decision:
// EXISTSETUPICF, YESNO, ADDRPCSICF and the helper-answer property
// (modulenames::kHelperAnswerProperty: "1" when the user answered Yes to the
// module helper's question, message 9054, "2" otherwise).
//
// The installer's authorisation goes through the platform-210 firewall helper
// library for such modules and otherwise through the firewall's COM interfaces
// (the operations in the first block). Helper libraries are loaded from the
// work folder that the system information names (and the module helper at the
// end from the Windows system folder) and unloaded within one operation.
// Nothing here fails the install: failures leave the properties as they are and
// show message 9050 (restoring), 9051 (authorising) or 9044 (module exception).
#pragma once

#include "core/module_names.h"
#include "host/base/types.h"

struct INetFwProfile;

// The name under which Setup is entered as an authorised application.
inline constexpr char16_t kSetupFirewallName[] = u"Ordal Printer Driver Setup";

// ---- The firewall's current profile over COM. The "wrapped" operations
// initialise COM (apartment-threaded; another mode already set is accepted) and
// uninitialise it when they initialised it.
// The current profile (null on failure); the COM status.
HRESULT GetFirewallProfile(INetFwProfile** profile);
void ReleaseFirewallProfile(INetFwProfile* profile);
// `enabled` 1 when the profile has the firewall on; the COM status.
HRESULT GetFirewallEnabled(INetFwProfile* profile, INT* enabled);
// Adds an authorised application (then disables it when `enable` is 0); the
// first failing COM status.
HRESULT AddAuthorizedApplicationToProfile(INetFwProfile* profile, LPCWSTR imagePath, LPCWSTR name, INT enable);
HRESULT RemoveAuthorizedApplicationFromProfile(INetFwProfile* profile, LPCWSTR imagePath);
// Wrapped: 1 when the current profile can be reached.
INT IsFirewallAvailable();
// Wrapped: 0 off; 1 on, exceptions allowed; 2 on, exceptions not allowed; 3 failure.
INT GetFirewallState();
// Wrapped: 0 not listed; 1 listed, disabled; 2 listed, enabled; 3 any failure.
INT QueryAuthorizedApplication(LPCWSTR imagePath);
// Wrapped: 1 on success, else 0.
INT AddAuthorizedApplication(LPCWSTR imagePath, LPCWSTR name, INT enable);
INT RemoveAuthorizedApplication(LPCWSTR imagePath);

// ---- Steps of the install.
// Sets YESNO "Yes"; interactively asks 9049 and authorises Setup.exe when it is
// not listed or listed but disabled (EXISTSETUPICF "1" or "2"); after a failed
// addition asks 9051, whose No sets YESNO "No".
void AuthorizeSetupInFirewall();
// Undoes the authorisation at the finish (interactive runs only).
void RestoreSetupInFirewall();
// Decides ADDRPCSICF from the helper's module-exception state: 1 when decided
// (or in a resumed run), else 0.
INT DecideRpcFirewallException(LPCWSTR moduleName, LPCWSTR displayName);
// Applies the module exception (enabled for ADDRPCSICF "1"): 1, or 0 with
// message 9044 on failure.
INT ApplyRpcFirewallException(LPCWSTR moduleName, LPCWSTR productName, LPCWSTR displayName);
// Interactive runs: asks the module helper's question (9054) when the helper
// wants it and records the answer in the helper-answer property.
void CallFirewallHelperDll();
// Passes the answer back to the module helper of the system folder.
void CallFirewallHelperExport(INT answer);
// The module's firewall questions before the installation is confirmed (the
// ready page's confirmation and the USB question): for platform 210
// DecideRpcFirewallException with the module's names; then, for a platform
// other than 310 with DYNAMICINST "Yes", the installer's own port creation on
// and Windows Vista or later, CallFirewallHelperDll.
void AskModuleFirewallQuestions();
