#include "records/stopped_services.h"

#include <string>
#include <vector>

#include "core/computer_start.h"
#include "host/base/clock.h"
#include "host/base/format.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "records/maker_file.h"
#include "records/printer_list_layout.h"
#include "records/restore_support.h"

namespace stoppedservices {
namespace {

constexpr char16_t kRecordFile[] = u"StoppedServices.txt";
// The first line's start: no service name begins with a backslash.
constexpr char16_t kStartLine[] = u"\\Start=";
// How long a stop waits for a start under way: looks 100 ms apart.
constexpr DWORD kStartPolls = kStartWaitSeconds * 10;

bool Same(const std::u16string& a, const std::u16string& b) { return host::EqualNoCase(a, b); }

std::u16string LineOf(const Stop& stop) { return stop.with.empty() ? stop.service : stop.with + u"\\" + stop.service; }

void Note(Record& record, const std::u16string& what) {
    record.unreadable += (record.unreadable.empty() ? u"" : u"; ") + what;
}

}  // namespace

bool IsStarting(DWORD state) { return state == SERVICE_START_PENDING || state == SERVICE_CONTINUE_PENDING; }

std::u16string RecordPath() { return makerfile::Path(kRecordFile); }

Record Read() {
    Record record;
    std::vector<std::u16string> lines;
    bool cut = false;
    const DWORD error = makerfile::ReadLines(RecordPath(), lines, &cut);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return record;
    if (error != 0) {
        record.readable = false;
        Note(record, u"the file cannot be read: " + SystemErrorText(error));
        return record;
    }
    if (cut) Note(record, u"the file is no UTF-16 text");
    const std::u16string startLine = kStartLine;
    std::u16string start;
    if (!lines.empty() && lines.front().rfind(startLine, 0) == 0) {
        start = lines.front().substr(startLine.size());
        lines.erase(lines.begin());
    }
    for (const std::u16string& line : lines) {
        const size_t slash = line.find(u'\\');
        Stop stop;
        if (slash == std::u16string::npos) {
            stop.service = line;
        } else {
            stop.with = line.substr(0, slash);
            stop.service = line.substr(slash + 1);
        }
        if (stop.service.empty() || (slash != std::u16string::npos && stop.with.empty()) ||
            stop.service.find(u'\\') != std::u16string::npos || line.find(u'\0') != std::u16string::npos) {
            Note(record, u"the line \"" + line + u"\" names no service");
            continue;
        }
        record.stops.push_back(stop);
    }
    // Of an earlier start of the computer: the start it names is not this
    // one's, or it names none and was last written before this start.
    const bool earlier = !start.empty() ? start != computerstart::CurrentMark()
                                        : computerstart::WrittenBefore(RecordPath().c_str());
    if (earlier) record.spent.swap(record.stops);
    return record;
}

bool Replace(const std::vector<Stop>& stops) {
    std::vector<std::u16string> lines;
    if (!stops.empty())
        if (const std::u16string mark = computerstart::Mark(); !mark.empty()) lines.push_back(kStartLine + mark);
    for (const Stop& stop : stops) lines.push_back(LineOf(stop));
    const DWORD error = makerfile::WriteLines(RecordPath(), lines);
    if (error == 0) return true;
    SetLastError(error);
    return false;
}

bool Keep(const std::vector<Stop>& stops) {
    const Record record = Read();
    // A record of an earlier start is forgotten (its file is written anew).
    if (record.readable) ForgetSpent(record);
    std::vector<Stop> kept = record.stops;
    const size_t before = kept.size();
    for (const Stop& stop : stops) {
        bool held = false;
        for (const Stop& k : kept) held = held || Same(k.service, stop.service);
        if (!held) kept.push_back(stop);
    }
    if (kept.size() == before) return true;
    // A record that cannot be read is not written over: what it holds would be lost.
    if (record.readable && Replace(kept)) return true;
    const DWORD error = record.readable ? GetLastError() : ERROR_SHARING_VIOLATION;
    for (const Stop& stop : stops)
        restoredata::Util().Log(u"*** ERROR : The stop of the service %s could not be recorded in %s: %s A run cut "
                                u"off before it gives the service back leaves it to nobody.",
                                stop.service, RecordPath(),
                                record.readable ? SystemErrorText(error) : record.unreadable + u".");
    SetLastError(error);
    return false;
}

void Forget(const std::u16string& service) {
    const Record record = Read();
    if (!record.readable) return;
    std::vector<Stop> kept = record.stops;
    const size_t before = kept.size();
    std::erase_if(kept, [&](const Stop& k) { return Same(k.service, service); });
    if (kept.size() != before) Replace(kept);
}

bool Holds(const std::u16string& service) {
    for (const Stop& stop : Read().stops)
        if (Same(stop.service, service)) return true;
    return false;
}

bool ForgetSpent(const Record& record) {
    if (record.spent.empty()) return false;
    for (const Stop& stop : record.spent) restoredata::Util().Log(u"%s", SpentLine(stop.service, stop.with, RecordPath()));
    if (record.readable) Replace({});
    return true;
}

std::u16string KindOf(const std::u16string& service) {
    for (const auto& field : listheader::kCompanionFields)
        if (Same(service, field.name)) return field.kind;
    return u"service";
}

std::u16string SpentLine(const std::u16string& service, const std::u16string& with, const std::u16string& where) {
    return host::FormatW(u"The %s %s, which a run of Setup stopped%s before the computer's last start, is no longer "
                         u"held: the restart gave back what starts with the computer, and this run leaves it as it "
                         u"is (kept in %s).",
                         KindOf(service), service, with.empty() ? std::u16string() : u" with " + with, where);
}

void SayStillStarting(const std::u16string& service) {
    restoredata::Util().Log(u"The %s %s is still starting after the run waited %u seconds for it: it is not stopped, "
                            u"and the installation goes on with it starting.",
                            KindOf(service), service, kStartWaitSeconds);
}

BOOL TakeStop(SC_HANDLE service, const std::u16string& name, LPSERVICE_STATUS status) {
    SERVICE_STATUS now = {};
    bool known = QueryServiceStatus(service, &now);
    // A start under way refuses the stop: it is waited for (bounded), so that
    // the run does not go on with the service running.
    for (DWORD poll = 0; known && IsStarting(now.dwCurrentState) && poll < kStartPolls; ++poll) {
        Sleep(100);
        known = QueryServiceStatus(service, &now);
    }
    // Only a service that can take the stop is kept: one still stopping (its
    // stop is another's) or starting refuses it.
    const bool stoppable =
        known && (now.dwCurrentState == SERVICE_RUNNING || now.dwCurrentState == SERVICE_PAUSED);
    // One still starting after the wait is named, and asked for no stop it
    // would refuse: the installation goes on with it starting.
    if (known && IsStarting(now.dwCurrentState)) {
        SayStillStarting(name);
        if (status != nullptr) *status = now;
        SetLastError(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
        return FALSE;
    }
    if (stoppable) Keep({{name, u""}});
    const BOOL taken = ControlService(service, SERVICE_CONTROL_STOP, status);
    const DWORD error = GetLastError();
    if (!taken && stoppable) Forget(name);
    // Taken although it was in no state to take it when asked (it started
    // meanwhile): kept now.
    if (taken && !stoppable) Keep({{name, u""}});
    SetLastError(error);
    return taken;
}

}  // namespace stoppedservices
