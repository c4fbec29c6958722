// The one set of services of a run: the components of the application object,
// reached in one place. The seams that the subsystems below declare for what
// they need from above are answered by thin views over these: the core's
// CAppLink, the records' services and the install engine's context. The
// wizard's services and the printer utility's site are the engine's, over its
// context. The application object hands them down while it exists.
#pragma once

#include <string>

#include "host/base/types.h"

class CAppLink;
class CCommonUtilEx;
class CComponentHolderEx;
class CCustomActionsEx;
class CEngineContext;
class CInstallerApp;
class CInstallerOpsProxyEx;
class CMessageServiceEx;
class CPageNavigatorEx;
class CPrinterUtilEx;
class CSpoolerLink;
class CPropertyStore;
class CSystemInfoEx;
class CUiControllerEx;

namespace app {

// Each is null while there is no application object or it has not made the component.
CInstallerApp* Application();
CComponentHolderEx* Holder();
CPropertyStore* PropertyStore();
CSystemInfoEx* SystemInfo();
CCommonUtilEx* CommonUtil();
CMessageServiceEx* Messages();
CCustomActionsEx* Actions();
CInstallerOpsProxyEx* InstallerOps();
CPrinterUtilEx* PrinterUtil();
CPageNavigatorEx* Navigator();
CUiControllerEx* UiController();
DWORD RunMode();  // 0 without an application

// A string of the resource module ("" when it has none).
std::u16string LoadResourceString(UINT id);

// The views, one per seam.
CAppLink& CoreView();
CEngineContext& EngineView();
CSpoolerLink& SpoolerView();

// Hands every view down to the subsystem that declared its seam, and takes them back.
void ConnectViews();
void DisconnectViews();

}  // namespace app
