// Everything for text in one include: CString, the formatter and its wrappers,
// the wide C-string functions, code pages and FormatMessageW.
#pragma once

#include "host/base/codepage.h"
#include "host/base/cstring.h"
#include "host/base/format.h"
#include "host/base/formatmessage.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"
