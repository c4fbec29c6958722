// The message table: every message of the system by number, with the string id
// of its box's title, the message-box style (buttons, icon, modality) and its
// symbolic name. The message text is the string whose id is the number. The
// table ends with a row numbered 0.
#pragma once

#include "host/base/types.h"

struct MessageEntry {
    DWORD number;
    DWORD title;
    DWORD style;
    WCHAR name[64];
};

// The first row; rows follow until the one numbered 0.
const MessageEntry* GetMessageTableRows();

// The answer a message gets when nobody can answer it (the display of the
// wizard's windows went away): per question, the answer that keeps what
// exists, chosen by what each of its answers does, whatever the buttons'
// names ("Do you want to stop the installation?" Yes, "Do you want to
// continue?" No); 0 for a question neither answer of which keeps what
// exists (2603: to resume an interrupted run changes the machine, not to
// resume deletes its restore data), which stays unanswered: its caller ends
// the run. A message that only informs: its OK.
INT AnswerWithoutPerson(DWORD number);

// The messages that the silent run's message dump writes, in order; a row
// numbered 0 is skipped.
struct MessageDumpEntry {
    DWORD number;
    WCHAR name[64];
};
constexpr size_t kMessageDumpRows = 22;
const MessageDumpEntry* GetMessageDumpRows();

// Strings of the resource module that the message service uses.
constexpr UINT IDS_SILENT_MSG_PREFIX = 141;
constexpr UINT IDS_SILENT_ANSWER_YES = 143;
constexpr UINT IDS_SILENT_ANSWER_NO = 144;
constexpr UINT IDS_MESSAGE_TITLE = 1;           // "Ordal Printer Driver Setup"
constexpr UINT IDS_MESSAGE_ERROR_TITLE = 2508;  // "... - Error"
