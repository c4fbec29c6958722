/*
 * Keeps a virtual clock and builds Windows-style time functions and the C runtime's time and clock
 * on top of it. Virtual time is the wall time fixed at first use, plus the real time elapsed since
 * then divided by the Scale from machine.ini. When ProgramsTakeNoTime is on and a wait has been
 * registered with SetStartedProgramsWait, the time threads spend in that wait during SleepVirtual
 * is taken out, so the clock stands still while they wait. FILETIME, SYSTEMTIME and Unix
 * conversions are done with integer civil-date arithmetic. Local time is system time plus a fixed
 * Bias in minutes.
 */
#include "host/base/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "host/base/lasterror.h"
#include "host/machine/machine.h"
#include "host/system/reboot.h"

namespace host::clock {
namespace {

constexpr std::uint64_t kFileTimeUnixOffset = 116444736000000000ULL;  // 1601 → 1970 in 100 ns

// Both fields are captured at the same moment. Virtual now is wallMs plus the real time elapsed
// since steady, scaled.
struct Origin {
    std::chrono::steady_clock::time_point steady;
    std::int64_t wallMs;
};

// The first call anywhere fixes the origin for the life of the process. Callers touch it before
// measuring so the origin never falls after a still period.
const Origin& TheOrigin() {
    static const Origin origin{std::chrono::steady_clock::now(), RealNowMs()};
    return origin;
}

// A value of -1 means the scale has not been read yet. Any non-positive value triggers a read of
// the ini.
std::atomic<double> g_scale{-1.0};

// The wait for the programs this process started (the kernel's), and the
// real time the clock stood still for them: the periods in which at least
// one thread waited, each counted once however many threads waited in it,
// and the one under way (since `g_stillSince`, while `g_stillWaiters` > 0).
std::atomic<void (*)()> g_programsWait{nullptr};
std::mutex g_stillMutex;
std::chrono::steady_clock::duration g_still{};
std::chrono::steady_clock::time_point g_stillSince;
int g_stillWaiters = 0;

// machine.ini [Clock] ProgramsTakeNoTime, read at the first sleep (-1: not yet).
std::atomic<int> g_programsTakeNoTime{-1};
// The registered callback sets the cached flag back to -1, so the next sleep reads the ini again.
host::ResetRegistrar g_programsTakeNoTimeRead([] { g_programsTakeNoTime.store(-1); });

// Concurrent first calls may each read the ini; they store the same value.
bool ProgramsTakeNoTime() {
    int on = g_programsTakeNoTime.load();
    if (on < 0) {
        on = host::Machine::Current().Ini().GetInt("Clock", "ProgramsTakeNoTime", 0) != 0 ? 1 : 0;
        g_programsTakeNoTime.store(on);
    }
    return on == 1;
}

// Example: with the origin 10000 ms ago, 3000 ms of finished still periods, and a wait under way
// for 1000 ms, the result is 6000. It is never below 0.
double RealElapsedMs() {
    const auto origin = TheOrigin().steady;
    const auto now = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration still;
    {
        std::lock_guard<std::mutex> lock(g_stillMutex);
        still = g_still + (g_stillWaiters > 0 ? now - g_stillSince : std::chrono::steady_clock::duration{});
    }
    return std::max(0.0, std::chrono::duration<double, std::milli>(now - origin - still).count());
}

}  // namespace

// A zero, negative or NaN ini value becomes 1.0. The value is cached until SetScale is called.
// With a scale of 2, 10000 real ms read as 5000 virtual ms, and a 1000 ms virtual sleep lasts 2000
// real ms.
double Scale() {
    double s = g_scale.load();
    if (s <= 0) {
        s = host::Machine::Current().Ini().GetDouble("Clock", "Scale", 1.0);
        if (!(s > 0)) s = 1.0;
        g_scale.store(s);
    }
    return s;
}

void SetScale(double scale) { g_scale.store(scale > 0 ? scale : 1.0); }

// Any fraction of a millisecond is dropped.
std::uint64_t ElapsedMs() {
    (void)TheOrigin();
    return static_cast<std::uint64_t>(RealElapsedMs() / Scale());
}

// Example: with wallMs at 1000000000000 and 500 ms elapsed, the result is 1000000000500 × 10000
// plus the 1601 offset, in 100 ns ticks.
std::uint64_t NowFileTime() {
    std::uint64_t virtualMs = static_cast<std::uint64_t>(TheOrigin().wallMs) + ElapsedMs();
    return virtualMs * 10000ULL + kFileTimeUnixOffset;
}

// Integer division rounds toward zero, down to whole seconds.
std::int64_t NowUnix() { return static_cast<std::int64_t>((NowFileTime() - kFileTimeUnixOffset) / 10000000ULL); }

std::int64_t RealNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Rounds to the nearest millisecond: 3 virtual ms at a scale of 0.5 gives 1.5, plus 0.5, which
// truncates to 2 ms after now.
std::int64_t RealDueMs(std::uint64_t virtualDelayMs) {
    return RealNowMs() + static_cast<std::int64_t>(RealMsFor(virtualDelayMs) + 0.5);
}

double RealMsFor(std::uint64_t virtualMs) { return static_cast<double>(virtualMs) * Scale(); }

void SetStartedProgramsWait(void (*wait)()) { g_programsWait.store(wait); }

// The waiter count makes overlapping waits count once. The first thread in starts the still period
// and the last one out adds it to g_still. The wait itself runs outside the mutex so other threads
// can join the period. The sleep that follows always uses real, scaled time.
void SleepVirtual(std::uint64_t virtualMs) {
    if (auto wait = g_programsWait.load(); wait != nullptr && ProgramsTakeNoTime()) {
        // The clock stands still from here: it began before the wait did.
        (void)TheOrigin();
        {
            std::lock_guard<std::mutex> lock(g_stillMutex);
            if (g_stillWaiters++ == 0) g_stillSince = std::chrono::steady_clock::now();
        }
        wait();
        std::lock_guard<std::mutex> lock(g_stillMutex);
        if (--g_stillWaiters == 0) g_still += std::chrono::steady_clock::now() - g_stillSince;
    }
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(RealMsFor(virtualMs)));
}

// Read once per process, and the reset callback does not clear it, unlike the ProgramsTakeNoTime
// flag.
int LocalBiasMinutes() {
    static std::once_flag once;
    static int bias = 0;
    std::call_once(once, [] { bias = host::Machine::Current().Ini().GetInt("Clock", "Bias", 0); });
    return bias;
}

}  // namespace host::clock

namespace {

// Days from the civil date (proleptic Gregorian), after Howard Hinnant's algorithm.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts years from March so that leap days fall at the end. Example, 1970-01-01: y=1969,
    // era=4, yoe=369, doy=306, doe=135080, and 4×146097+135080−719468 gives 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil: day 0 gives 1970-01-01, and day −1 gives 1969-12-31.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
}

constexpr std::uint64_t kTicksPerMs = 10000ULL;
constexpr std::uint64_t kUnixOffset = 116444736000000000ULL;

std::uint64_t ToTicks(const FILETIME& ft) {
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
FILETIME FromTicks(std::uint64_t t) {
    return FILETIME{static_cast<DWORD>(t & 0xFFFFFFFF), static_cast<DWORD>(t >> 32)};
}

}  // namespace

// INFINITE never returns, sleeping one real hour at a time without scaling. Any other value goes
// through the virtual sleep.
void Sleep(DWORD milliseconds) {
    if (milliseconds == INFINITE) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    host::clock::SleepVirtual(milliseconds);
}

// Truncating to 32 bits makes this wrap after about 49.7 days of virtual uptime.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

// The virtual milliseconds since the computer started: the system time less
// the machine's start (never less than 0, which only a process that
// restarted its own machine could meet).
ULONGLONG GetTickCount64() {
    const std::int64_t now = static_cast<std::int64_t>((host::clock::NowFileTime() - kUnixOffset) / kTicksPerMs);
    const std::int64_t up = now - host::StartedAtMs();
    return up > 0 ? static_cast<ULONGLONG>(up) : 0;
}

void GetSystemTimeAsFileTime(LPFILETIME time) {
    if (time) *time = FromTicks(host::clock::NowFileTime());
}

void GetSystemTime(LPSYSTEMTIME time) {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    FileTimeToSystemTime(&ft, time);
}

void GetLocalTime(LPSYSTEMTIME time) {
    FILETIME ft, local;
    GetSystemTimeAsFileTime(&ft);
    FileTimeToLocalFileTime(&ft, &local);
    FileTimeToSystemTime(&local, time);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME st) {
    if (!fileTime || !st) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::uint64_t ticks = ToTicks(*fileTime);
    // Values with the top bit set are rejected, so the tick count fits in a signed 64-bit value.
    if (ticks >= 0x8000000000000000ULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::int64_t ms = static_cast<std::int64_t>(ticks / kTicksPerMs) - static_cast<std::int64_t>(kUnixOffset / kTicksPerMs);
    // Divides toward minus infinity: ms = −1 gives days = −1 and msOfDay = 86399999, which is
    // 23:59:59.999 on 1969-12-31.
    std::int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    std::int64_t msOfDay = ms - days * 86400000;
    std::int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    st->wYear = static_cast<WORD>(y);
    st->wMonth = static_cast<WORD>(m);
    st->wDay = static_cast<WORD>(d);
    // Day −1 gives ((−1)+7+4)%7 = 3, a Wednesday.
    st->wDayOfWeek = static_cast<WORD>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    st->wHour = static_cast<WORD>(msOfDay / 3600000);
    st->wMinute = static_cast<WORD>((msOfDay / 60000) % 60);
    st->wSecond = static_cast<WORD>((msOfDay / 1000) % 60);
    st->wMilliseconds = static_cast<WORD>(msOfDay % 1000);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME fileTime) {
    // Years before 1601, where FILETIME starts, are rejected.
    if (!st || !fileTime || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 || st->wDay > 31 || st->wHour > 23 ||
        st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999 || st->wYear < 1601) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay);
    // Milliseconds are counted from the Unix epoch; the 1601 offset is then added in milliseconds
    // before scaling to 100 ns ticks.
    std::int64_t ms = days * 86400000 + st->wHour * 3600000LL + st->wMinute * 60000LL + st->wSecond * 1000LL + st->wMilliseconds;
    *fileTime = FromTicks(static_cast<std::uint64_t>(ms + static_cast<std::int64_t>(kUnixOffset / kTicksPerMs)) * kTicksPerMs);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME local) {
    if (!fileTime || !local) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Minutes are converted to 100 ns ticks: a Bias of 60 adds 36000000000 ticks, putting local
    // time one hour ahead. LocalFileTimeToFileTime subtracts the same amount, so the two
    // round-trip.
    std::int64_t bias = static_cast<std::int64_t>(host::clock::LocalBiasMinutes()) * 60 * 10000000LL;
    *local = FromTicks(static_cast<std::uint64_t>(static_cast<std::int64_t>(ToTicks(*fileTime)) + bias));
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME fileTime) {
    if (!fileTime || !local) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::int64_t bias = static_cast<std::int64_t>(host::clock::LocalBiasMinutes()) * 60 * 10000000LL;
    *fileTime = FromTicks(static_cast<std::uint64_t>(static_cast<std::int64_t>(ToTicks(*local)) - bias));
    return TRUE;
}

// Compares the two times as unsigned 64-bit tick counts.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
    std::uint64_t x = ToTicks(*a), y = ToTicks(*b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

namespace crt {

// Whole seconds from the virtual clock, so the scale and still periods apply here too.
std::time_t time(std::time_t* out) {
    std::time_t now = static_cast<std::time_t>(host::clock::NowUnix());
    if (out) *out = now;
    return now;
}

// Returns virtual milliseconds since the clock's origin.
std::clock_t clock() { return static_cast<std::clock_t>(host::clock::ElapsedMs()); }

}  // namespace crt
