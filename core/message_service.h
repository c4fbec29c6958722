// The message service: messages by number, shown in a message box in an
// interactive run and written to the trace log in a silent run. This holds what
// the start-up calls.
#pragma once

#include "host/base/types.h"

class CMessageService {
public:
    CMessageService();
    virtual ~CMessageService();
    // In a silent run, writes "*** ERROR : " and the text as one trace-log line.
    virtual void LogError(LPCWSTR text);

protected:
    DWORD preview_ = 0;
};
class CMessageServiceEx : public CMessageService {};
