/*
 * Shows the program's messages by number. Each number is looked up in a table that ends with a
 * zero number, its text is loaded from the resources and formatted with its inserts, and the
 * result is either shown in a message box or, in a silent run, logged with an answer taken from
 * ScopedSilentAnswer. In preview mode the Ex service ignores the caller's inserts and fills the
 * placeholders with sample values from MsgView\MsgSample.ini beside the program. The Ex service
 * also writes every dump row's message to the log, skipping names on an exclusion list that is
 * read once and kept until ClearExcludedNames.
 */
#include "core/message_service.h"

#include <algorithm>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/text_helpers.h"
#include "host/base/formatmessage.h"
#include "host/base/utf.h"
#include "host/fs/profile.h"
#include "host/kernel/module.h"
#include "host/ui/afxwin.h"
#include "host/ui/ui.h"
#include "host/ui/winuser.h"

namespace {

// Text buffers are kTextMax + 1 characters so that a text of full length still has room for its
// terminating NUL.
constexpr size_t kTextMax = 1023;      // loaded texts, formatted messages, error lines
constexpr size_t kPreviewMax = 1022;   // a message filled with sample values
constexpr DWORD kMaxNumbered = 9;
// NumberPlaceholders turns a "%" followed by one of these letters into a numbered insert.
constexpr char16_t kNumberedLetters[] = {u's', u'd', u'u', u'x'};

// Formats a text with numbered inserts, each a text; "" when it fails.
std::u16string FormatNumbered(const std::u16string& text, const std::vector<std::u16string>& values) {
    std::vector<DWORD_PTR> arguments;
    for (const auto& v : values) arguments.push_back(reinterpret_cast<DWORD_PTR>(v.c_str()));
    std::vector<WCHAR> buffer(32768, 0);
    // Without values the inserts stay as they stand. The buffer holds nine
    // values of 1023 characters and the text.
    const DWORD flags = FORMAT_MESSAGE_FROM_STRING |
                        (arguments.empty() ? FORMAT_MESSAGE_IGNORE_INSERTS : FORMAT_MESSAGE_ARGUMENT_ARRAY);
    // Each argument is a pointer into one of the caller's strings, which `values` keeps alive for
    // the whole call.
    DWORD n = FormatMessageW(flags, text.c_str(), 0, 0,
                             buffer.data(), static_cast<DWORD>(buffer.size()),
                             reinterpret_cast<va_list*>(arguments.empty() ? nullptr : arguments.data()));
    // FormatMessageW returns 0 on failure, so a failed format gives "" and not leftover buffer
    // contents.
    return std::u16string(buffer.data(), n);
}

}  // namespace

// ---- the answer of a silent run ----------------------------------------------------------

namespace {
// Each thread has its own answer, and it starts as Yes.
thread_local INT t_silentAnswer = IDYES;
}  // namespace

// Any answer other than IDNO is stored as IDYES. The destructor puts back the outer value, so
// nested scopes unwind in order.
ScopedSilentAnswer::ScopedSilentAnswer(INT answer) : outer_(t_silentAnswer) {
    t_silentAnswer = answer == IDNO ? IDNO : IDYES;
}
ScopedSilentAnswer::~ScopedSilentAnswer() { t_silentAnswer = outer_; }
INT ScopedSilentAnswer::Current() { return t_silentAnswer; }

// ---- the generic service -------------------------------------------------------------

CMessageService::CMessageService() = default;
CMessageService::~CMessageService() = default;

const MessageEntry* CMessageService::GetMessageTable() { return GetMessageTableRows(); }

const MessageEntry* CMessageService::FindMessageEntry(DWORD number) {
    // Number 0 is the table's end marker, so it can never match a real entry.
    if (number == 0) return nullptr;
    for (const MessageEntry* e = GetMessageTable(); e->number != 0; ++e)
        if (e->number == number) return e;
    return nullptr;
}

std::u16string CMessageService::LoadText(UINT id) {
    WCHAR text[kTextMax + 1] = {};
    int n = LoadStringW(AfxGetResourceHandle(), id, text, static_cast<int>(kTextMax + 1));
    // LoadStringW returns 0 for a missing string, so an unknown id gives "".
    return std::u16string(text, n > 0 ? static_cast<size_t>(n) : 0);
}

std::u16string CMessageService::PreviewMessage(const MessageEntry&, const std::u16string& loaded) { return loaded; }

INT CMessageService::ShowMessageArgs(DWORD number, const host::FormatArg* args, size_t count) {
    const MessageEntry* entry = FindMessageEntry(number);
    if (entry == nullptr) return IDCANCEL;
    // The loaded text is cut before formatting, and the formatted result is cut again because the
    // inserts can make it longer.
    const std::u16string text = Cut(LoadText(number), kTextMax);
    const std::u16string message =
        preview_ ? Cut(PreviewMessage(*entry, text), kPreviewMax) : Cut(host::FormatArgs(text, args, count, false), kTextMax);
    return Present(*entry, message);
}

INT CMessageService::ShowMessageV(DWORD number, const LPCWSTR* inserts, DWORD count) {
    const MessageEntry* entry = FindMessageEntry(number);
    if (entry == nullptr) return IDCANCEL;
    const std::u16string text = Cut(LoadText(number), kTextMax);
    if (preview_) return Present(*entry, Cut(PreviewMessage(*entry, text), kPreviewMax));
    std::vector<std::u16string> values;
    // A null array counts as no values, which makes FormatNumbered leave "%1" and the others as
    // written. A null insert becomes "".
    for (DWORD i = 0; i < count && inserts != nullptr; ++i) values.push_back(inserts[i] ? inserts[i] : u"");
    return Present(*entry, Cut(FormatNumbered(text, values), kTextMax));
}

INT CMessageService::Present(const MessageEntry& entry, const std::u16string& message) {
    const AppServices services = CurrentAppServices();
    if (services.runMode != 0) {
        // A silent run never waits for an answer: it logs the message and
        // answers a question itself.
        const bool question = (entry.style & 0x4) != 0;
        const INT answer = question ? ScopedSilentAnswer::Current() : IDYES;
        const std::u16string prefix = LoadText(IDS_SILENT_MSG_PREFIX);
        const std::u16string answerText =
            question ? LoadText(answer == IDNO ? IDS_SILENT_ANSWER_NO : IDS_SILENT_ANSWER_YES) : std::u16string();
        if (services.commonUtil != nullptr)
            services.commonUtil->LogLine((prefix + message + u"   " + answerText).c_str());
        return answer;
    }
    const std::u16string title = LoadText(entry.title);
    // Nobody answers a question once the display of the windows is gone: the
    // box then gets the answer that keeps what exists, as the table has it
    // for this message (or none), and the trace log says so.
    const INT withoutPerson = AnswerWithoutPerson(entry.number);
    INT answer = 0;
    {
        // The scope sets the answer used when no person can respond, and only for the time of this
        // one box.
        host::ui::ScopedAnswerWithoutPerson scope(withoutPerson);
        answer = MessageBoxW(MessageOwner(), message.c_str(), title.c_str(), entry.style);
    }
    const bool question = (entry.style & 0xF) != 0;
    if (question && host::ui::DisplayLost() && services.commonUtil != nullptr) {
        // For example, a lost display with the answer IDNO logs "the question is taken as answered
        // No".
        const std::u16string taken = answer == IDYES      ? u"taken as answered Yes"
                                     : answer == IDNO     ? u"taken as answered No"
                                     : answer == IDCANCEL ? u"taken as answered Cancel"
                                     : answer == 0        ? u"left unanswered"
                                                          : u"taken as answered by its button " +
                                                                host::U16(std::to_string(answer));
        services.commonUtil->LogLine(
            host::FormatW(u"The display of Setup's windows was lost while it asked \"%s\" (message %u): the "
                          u"question is %s, the answer that keeps what exists.",
                          message, static_cast<unsigned>(entry.number), taken)
                .c_str());
    }
    return answer;
}

HWND CMessageService::MessageOwner() {
    // The page or dialog on screen owns the box; the program names it.
    // Otherwise the foreground window does.
    CAppLink* link = CurrentAppLink();
    // When no app link is present, the box is owned by the foreground window.
    return link ? link->GetMessageOwner() : GetForegroundWindow();
}

void CMessageService::LogError(LPCWSTR text) {
    if (text == nullptr) return;
    const AppServices services = CurrentAppServices();
    // Errors are logged only in a silent run; in an interactive run this does nothing.
    if (services.runMode == 0 || services.commonUtil == nullptr) return;
    services.commonUtil->LogLine(Cut(host::FormatW(u"*** ERROR : %s", text), kTextMax).c_str());
}

// ---- the product service: sample values, exclusion list, dump ---------------------------

CMessageServiceEx::CMessageServiceEx() = default;
CMessageServiceEx::~CMessageServiceEx() = default;

std::u16string CMessageServiceEx::SampleValuesPath() {
    WCHAR program[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH);
    // A result of MAX_PATH means the path was truncated, so no sample file is used.
    if (n == 0 || n >= MAX_PATH) return {};
    std::u16string path(program, n);
    size_t slash = path.find_last_of(u'\\');
    if (slash == std::u16string::npos) return {};
    // For example, C:\Setup\setup.exe gives C:\Setup\MsgView\MsgSample.ini.
    return path.substr(0, slash) + u"\\MsgView\\MsgSample.ini";
}

DWORD CMessageServiceEx::NumberPlaceholders(std::u16string& text) {
    DWORD count = 0;
    // For example, "%s of %d" becomes "%1 of %2" and the count is 2. Placeholders that are already
    // numbered are not counted here.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'%') continue;
        if (std::find(std::begin(kNumberedLetters), std::end(kNumberedLetters), text[i + 1]) ==
            std::end(kNumberedLetters))
            continue;
        ++count;
        text[i + 1] = host::FormatW(u"%u", count)[0];  // the tenth is "1" again
    }
    return count;
}

DWORD CMessageServiceEx::CountNumberedPlaceholders(const std::u16string& text) {
    DWORD count = 0;
    // This counts every "%1" to "%9", including any the text had before NumberPlaceholders ran.
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == u'%' && text[i + 1] >= u'1' && text[i + 1] <= u'9') ++count;
    return count;
}

std::u16string CMessageServiceEx::ReadSampleValue(LPCWSTR section, DWORD ordinal) {
    const std::u16string path = SampleValuesPath();
    if (path.empty() || section == nullptr) return {};
    const std::u16string key = host::FormatW(u"Arg%u", ordinal);
    WCHAR value[kTextMax + 1] = {};
    // A missing file, section or key gives "" as the sample value.
    GetPrivateProfileStringW(section, key.c_str(), u"", value, kTextMax + 1, path.c_str());
    return value;
}

std::u16string CMessageServiceEx::FillSampleValues(const std::u16string& text, LPCWSTR section) {
    std::u16string numbered = text;
    NumberPlaceholders(numbered);
    const DWORD n = CountNumberedPlaceholders(numbered);
    // With no placeholders, or more than nine, the numbered text is returned without any values
    // filled in.
    if (n == 0 || n > kMaxNumbered) return numbered;
    std::vector<std::u16string> values;
    for (DWORD i = 1; i <= n; ++i) values.push_back(ReadSampleValue(section, i));
    return FormatNumbered(numbered, values);
}

std::u16string CMessageServiceEx::PreviewMessage(const MessageEntry& entry, const std::u16string& loaded) {
    std::u16string numbered = loaded;
    NumberPlaceholders(numbered);
    const DWORD n = CountNumberedPlaceholders(numbered);
    // In this case the loaded text is returned unchanged. Otherwise FillSampleValues numbers the
    // loaded text again, so numbering twice has no effect on the result.
    if (n == 0 || n > kMaxNumbered) return loaded;  // shown as loaded
    return FillSampleValues(loaded, entry.name);
}

void CMessageServiceEx::ClearExcludedNames() { excluded_.clear(); }

BOOL CMessageServiceEx::IsNotExcluded(LPCWSTR name) {
    // kAlwaysExcluded is always appended, so the list is never empty after the first call, and the
    // file is read only once until ClearExcludedNames.
    if (excluded_.empty()) {
        const std::u16string path = SampleValuesPath();
        std::vector<WCHAR> section(32767, 0);
        if (!path.empty())
            GetPrivateProfileSectionW(kExcludeSection, section.data(), static_cast<DWORD>(section.size()), path.c_str());
        // The buffer holds NUL-separated lines that end with an empty one. Because it starts
        // zeroed, a failed read gives an empty list, and each line is compared exactly as it
        // stands.
        for (const WCHAR* line = section.data(); *line != 0; line += std::char_traits<char16_t>::length(line) + 1)
            excluded_.emplace_back(line);
        excluded_.emplace_back(kAlwaysExcluded);
    }
    for (const auto& entry : excluded_)
        if (lstrcmpiW(entry.c_str(), name ? name : u"") == 0) return FALSE;
    return TRUE;
}

void CMessageServiceEx::DumpToLog() {
    CCommonUtil* util = CurrentAppServices().commonUtil;
    if (util == nullptr) return;
    util->LogLine(u"--- Message dump ---");
    const std::u16string prefix = LoadText(IDS_SILENT_MSG_PREFIX);
    const MessageDumpEntry* rows = GetMessageDumpRows();
    for (size_t i = 0; i < kMessageDumpRows; ++i) {
        // Rows with number 0 are skipped, as are rows whose names are on the exclusion list.
        if (rows[i].number == 0 || !IsNotExcluded(rows[i].name)) continue;
        std::u16string text = LoadText(rows[i].number);
        // Newlines become spaces so that each message stays on a single log line.
        std::replace(text.begin(), text.end(), u'\n', u' ');
        const std::u16string filled = FillSampleValues(text, rows[i].name);
        util->Log(u"[%s] %s%s", rows[i].name, prefix.c_str(), filled.c_str());
    }
    util->LogLine(u"--- End of message dump ---");
}
