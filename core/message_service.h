// The message service: every message of the system by number. It looks the
// number up in the message table (title, buttons and icon), loads the message
// text from the resource module, fills in the caller's arguments, and then
// shows a message box (interactive run) or writes one line to the trace log and
// answers a question itself (silent run: Yes, or what ScopedSilentAnswer
// gives). It also writes the error lines of a silent run.
//
// Preview mode (while the message-table viewer exists) fills placeholders with
// sample values from the sample-values file next to the program instead of
// the caller's arguments.
#pragma once

#include <string>
#include <vector>

#include "core/message_table.h"
#include "host/base/format.h"
#include "host/base/types.h"

class CMessageService {
public:
    CMessageService();
    virtual ~CMessageService();
    CMessageService(const CMessageService&) = delete;
    CMessageService& operator=(const CMessageService&) = delete;

    // The first row with that number; null for none and for 0.
    virtual const MessageEntry* FindMessageEntry(DWORD number);
    // The first row of the table (rows follow up to the one numbered 0).
    virtual const MessageEntry* GetMessageTable();
    // Shows message `number` with the arguments of its text's placeholders: the
    // message box's answer (IDOK 1, IDYES 6, IDNO 7 ...); 6 in a silent run
    // (7 for a question under a ScopedSilentAnswer of No); 2
    // when the number has no row (nothing is shown or logged).
    template <class... Args>
    INT ShowMessage(DWORD number, const Args&... args) {
        if constexpr (sizeof...(Args) == 0) {
            return ShowMessageArgs(number, nullptr, 0);
        } else {
            const host::FormatArg list[] = {host::MakeFormatArg(args)...};
            return ShowMessageArgs(number, list, sizeof...(Args));
        }
    }
    virtual INT ShowMessageArgs(DWORD number, const host::FormatArg* args, size_t count);
    // In a silent run, "*** ERROR : " and the text as one trace-log line; nothing
    // in an interactive run or for a null text.
    virtual void LogError(LPCWSTR text);
    // As ShowMessage, for texts with numbered inserts ("%1", "%2" ...).
    virtual INT ShowMessageV(DWORD number, const LPCWSTR* inserts, DWORD count);

    // Set while the message-table viewer exists.
    void SetPreview(DWORD preview) { preview_ = preview; }
    DWORD GetPreview() const { return preview_; }

protected:
    // A string of the framework's current resource module ("" when missing),
    // cut to 1023 characters.
    virtual std::u16string LoadText(UINT id);
    // The message of preview mode: the text as loaded.
    virtual std::u16string PreviewMessage(const MessageEntry& entry, const std::u16string& loaded);
    // Logs (silent run) or shows (interactive run) a built message.
    INT Present(const MessageEntry& entry, const std::u16string& message);
    // The owner of an interactive box.
    virtual HWND MessageOwner();

    DWORD preview_ = 0;
};

// The answer a silent run gives to the questions it logs while this object
// exists, on its thread (Yes without one): for a question whose answer the
// silent settings give, so that the trace log shows that answer.
class ScopedSilentAnswer {
public:
    explicit ScopedSilentAnswer(INT answer);
    ~ScopedSilentAnswer();
    ScopedSilentAnswer(const ScopedSilentAnswer&) = delete;
    ScopedSilentAnswer& operator=(const ScopedSilentAnswer&) = delete;
    // IDYES or IDNO.
    static INT Current();

private:
    INT outer_;
};

class CMessageServiceEx : public CMessageService {
public:
    CMessageServiceEx();
    ~CMessageServiceEx() override;

    // Empties the exclusion list; the next IsNotExcluded reads the file again.
    void ClearExcludedNames();
    // FALSE when the name (any case) is in the exclusion list of the
    // sample-values file; the list always holds kAlwaysExcluded.
    BOOL IsNotExcluded(LPCWSTR name);
    // Writes the dump list with sample values into the trace log.
    void DumpToLog();

    // Replaces each conversion letter after a percent sign (s, d, u, x) by the
    // running count 1..9 ("%s %d" becomes "%1 %2"); the count of replacements.
    static DWORD NumberPlaceholders(std::u16string& text);
    // The percent signs followed by a digit 1..9.
    static DWORD CountNumberedPlaceholders(const std::u16string& text);
    // Sample value `ordinal` (1-9) of a message's section; "" when missing.
    std::u16string ReadSampleValue(LPCWSTR section, DWORD ordinal);
    // <program folder>\MsgView\MsgSample.ini, or "" when the program's path is unknown.
    static std::u16string SampleValuesPath();

    static constexpr const char16_t* kAlwaysExcluded = u"IDS_END";
    static constexpr const char16_t* kExcludeSection = u"ExcludeList";

protected:
    std::u16string PreviewMessage(const MessageEntry& entry, const std::u16string& loaded) override;
    // Numbers the placeholders of `text` and fills them with the section's sample values.
    std::u16string FillSampleValues(const std::u16string& text, LPCWSTR section);

    std::vector<std::u16string> excluded_;
};
