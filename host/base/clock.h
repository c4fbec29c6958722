// The virtual clock. Every time the system reads or waits on goes through it.
// machine.ini [Clock] Scale is real milliseconds per virtual millisecond: with
// 0.001 a 30-second poll takes 30 ms of real time. Virtual time starts at the
// real wall time when the process first reads the clock and runs `1/Scale`
// times as fast from there. Events shared between processes (a service that
// finishes starting, a device that arrives) are scheduled in real wall time
// through RealDueMs, so every process sees them at the same moment.
#pragma once

#include <cstdint>
#include <ctime>

#include "host/base/types.h"

namespace host::clock {

double Scale();
void SetScale(double scale);  // for tests; normally read from machine.ini
// Virtual milliseconds since the process's clock origin.
std::uint64_t ElapsedMs();
// Virtual wall time, in 100 ns units since 1601-01-01 (FILETIME).
std::uint64_t NowFileTime();
// Virtual wall time, in seconds since 1970.
std::int64_t NowUnix();
// Real wall-clock milliseconds since 1970 (shared across processes).
std::int64_t RealNowMs();
// The real wall time at which `virtualDelayMs` of virtual time will have passed.
std::int64_t RealDueMs(std::uint64_t virtualDelayMs);
// Sleeps for a virtual duration (real time: duration × scale). Where the
// programs a process starts take no virtual time (machine.ini [Clock]
// ProgramsTakeNoTime=1: a test's stand-in for a program that a process polls
// for, however long the stand-in takes on a loaded machine), the process's
// clock stands still while one runs: a sleep first waits until each has ended.
void SleepVirtual(std::uint64_t virtualMs);
// How a process waits for the programs it started (given by the kernel).
void SetStartedProgramsWait(void (*wait)());
// Real milliseconds a virtual duration takes.
double RealMsFor(std::uint64_t virtualMs);
// Minutes the local time differs from UTC (machine.ini [Clock] Bias, minutes east).
int LocalBiasMinutes();

}  // namespace host::clock

void Sleep(DWORD milliseconds);
// Virtual milliseconds since the computer started (host/system/reboot.h).
DWORD GetTickCount();
ULONGLONG GetTickCount64();
void GetSystemTime(LPSYSTEMTIME time);
void GetLocalTime(LPSYSTEMTIME time);
void GetSystemTimeAsFileTime(LPFILETIME time);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// The C runtime's clock functions as the system calls them, on the virtual clock.
namespace crt {
std::time_t time(std::time_t* out);
std::clock_t clock();  // virtual milliseconds since the process started (CLOCKS_PER_SEC is 1000 on Windows)
constexpr std::clock_t CLOCKS_PER_SECOND = 1000;
}  // namespace crt
