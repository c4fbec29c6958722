// The Windows interfaces the application core calls, from the host layer.
// The synchronisation and registry headers are not gathered here: they declare
// access rights that the file and framework headers declare too, so the code
// that needs them (the named mutexes, the service check) sits in files of its own.
#pragma once

#include "host/base/format.h"
#include "host/base/handles.h"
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
#include "host/kernel/process.h"
#include "host/system/identity.h"
#include "host/system/security.h"
#include "host/ui/afxwin.h"
#include "host/ui/commctrl.h"
#include "host/ui/winuser.h"
