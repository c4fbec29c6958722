// Until the application object joins the build there is no application: only
// a ScopedAppServices supplies services.
#include "core/app_access.h"

AppServices ApplicationServices() { return {}; }
std::u16string ApplicationProgramFolder() { return {}; }
