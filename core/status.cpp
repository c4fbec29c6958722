#include "core/status.h"

DWORD g_LastInstallError = 0;
