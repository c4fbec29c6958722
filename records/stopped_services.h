// What the installation stopped of the computer's services, kept from the
// moment a run takes a stop until the service is given back or named as not
// given back: a file of the maker's folder,
// <Program Files>\Ordal\StoppedServices.txt (UTF-16LE, replaced whole; one
// line a service in the order kept: its name, or for a service that the stop
// of another took down with it, that service's name, a backslash and its own;
// a service name holds no backslash; the file goes with its last line). Its
// first line names the start of the computer it was written in,
// "\Start=<mark>" (computerstart::Mark); a record without one (written by
// the version before, or where the registry took no mark) belongs to the
// start its last write falls in.
//
// A stop is a run's own when the run took it: the service manager accepted
// the run's stop control, or a service that was running is stopping or
// stopped after the run's "net stop", whatever net's exit code. The record
// holds it before the stop is asked for (and forgets it when the stop is
// refused), so that a run cut off at any moment leaves it to whichever run
// comes next, whatever becomes of its restore data. Every run gives back
// what an earlier run kept before it takes its own stops, except what it
// stops as well, which it takes over as it is; its finish gives back what is
// still kept, then forgets it. A run that restarts the computer removes the
// record as it asks for the restart, which brings back what starts with the
// computer. The state a service is in never makes its stop the run's.
//
// A record written before the computer's last start is spent: the restart
// gave back what starts with the computer, and what is stopped since then
// (by the administrator, say) is no stop of a run. The run forgets it, with
// a line naming each service, and never starts, hands over or reports one.
#pragma once

#include <string>
#include <vector>

#include "host/base/types.h"
#include "host/services/services.h"

namespace stoppedservices {

struct Stop {
    std::u16string service;
    // The service whose stop took this one down with it (it depends on
    // that one), or "" for the service's own stop.
    std::u16string with;
};

struct Record {
    // The stops of this start of the computer.
    std::vector<Stop> stops;
    // Those of a record written before the computer's last start (then
    // `stops` is empty).
    std::vector<Stop> spent;
    // What of the record could not be read (a line that names no service,
    // a file that is no UTF-16 text or cannot be read), for the trace log;
    // "" when all was read.
    std::u16string unreadable;
    // False when the file is there but cannot be read at all (another
    // program holds it): nothing then writes over it.
    bool readable = true;
};

// The record's file ("" when the Program Files folder is not known).
std::u16string RecordPath();

Record Read();
// Keeps the stops the record does not hold yet, after those it holds (the
// file replaced whole): false, with an error line in the trace log, when
// the record could not be written (GetLastError says why).
bool Keep(const std::vector<Stop>& stops);
// Forgets a service's stop (a stop taken with it stays kept).
void Forget(const std::u16string& service);
// Writes the record anew with `stops` alone, naming this start of the
// computer: what could not be read goes.
bool Replace(const std::vector<Stop>& stops);
bool Holds(const std::u16string& service);
// Forgets a record's spent stops, with a line for each; true when it had any.
bool ForgetSpent(const Record& record);

// How the trace log names a service (or program) of the maker's that the
// installation stops: "printer-buddy agent service" ..., else "service".
std::u16string KindOf(const std::u16string& service);
// The line for a stop the run no longer holds, written before the
// computer's last start: the service, with `with` the service whose stop
// took it down, and `where` what kept the stop (a file).
std::u16string SpentLine(const std::u16string& service, const std::u16string& with, const std::u16string& where);
// Says in the trace log that a service is still starting after the run's
// wait for it: it takes no stop, and the installation goes on with it.
void SayStillStarting(const std::u16string& service);

// Whether a service in `state` is starting (or continuing): its start is
// under way, and it refuses a stop until it runs.
bool IsStarting(DWORD state);

// How long a stop waits for a start under way, in seconds.
constexpr DWORD kStartWaitSeconds = 15;

// The run's stop of an open service through the service manager: a start
// under way is waited for first (up to 15 seconds; one still under way then
// is named in the trace log and asked for no stop: FALSE, with
// ERROR_SERVICE_CANNOT_ACCEPT_CTRL); a running (or paused)
// service is kept, then the stop control is sent; a refused stop is
// forgotten again. ControlService's answer, its error in GetLastError.
BOOL TakeStop(SC_HANDLE service, const std::u16string& name, LPSERVICE_STATUS status);

}  // namespace stoppedservices
