// The Windows interfaces the application core calls, from the host layer.
#pragma once

#include "host/base/format.h"
#include "host/base/lasterror.h"
#include "host/base/types.h"
#include "host/base/wstr.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/fs/find.h"
#include "host/fs/profile.h"
#include "host/fs/shell.h"
#include "host/kernel/module.h"
#include "host/kernel/objects.h"
#include "host/kernel/sync.h"
#include "host/ui/afxwin.h"
#include "host/ui/commctrl.h"
#include "host/ui/winuser.h"
