// `net start|stop` as CreateProcessW carries it out, and the `machine service` verbs.
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "host/base/clock.h"
#include "host/base/formatmessage.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/kernel/process.h"
#include "host/machine/cli.h"
#include "host/machine/machine.h"
#include "host/services/services.h"

namespace host::services {
namespace {

// How long `net stop` waits for the service to stop, in virtual
// milliseconds, and how often it looks: a stop that outlasts the wait goes on
// after the command, which gives up as net does, with exit 2.
constexpr DWORD kNetStopWaitMs = 20000;
constexpr DWORD kNetStopLookMs = 250;

// Whether the service has stopped within net's wait (on the shared clock
// the service's own transitions keep).
bool StoppedInNetsWait(const std::u16string& key) {
    const std::int64_t due = clock::RealDueMs(kNetStopWaitMs);
    while (StateOf(key) != SERVICE_STOPPED) {
        if (clock::RealNowMs() >= due) return false;
        Sleep(kNetStopLookMs);
    }
    return true;
}

// `net start NAME`, `net stop NAME [/Y]`: by key or display name. A start
// ends at once (exit 0) once the manager takes it; a stop the manager takes
// is waited for, as net does, and the command ends 0 once the service has
// stopped, or 2 when the stop outlasts its wait (the service goes on
// stopping). The command fails at once (exit 2) as net does: an unknown
// service, a service already started or not started, a stop the service
// refuses, and a stop with active dependants without /Y (net would ask, and
// nobody answers).
int NetCommand(const std::vector<std::u16string>& args) {
    std::u16string verb = args.size() > 1 ? args[1] : u"";
    std::u16string name;
    bool yes = false;
    for (size_t i = 2; i < args.size(); ++i) {
        if (EqualNoCase(args[i], u"/Y") || EqualNoCase(args[i], u"/YES")) yes = true;
        else if (!args[i].empty() && args[i][0] == u'/') continue;
        else if (name.empty()) name = args[i];
    }
    if (name.empty()) {
        Journal("service", "net " + U8(verb) + ": no service named");
        return EqualNoCase(verb, u"start") ? 0 : 2;
    }
    std::u16string key = Resolve(name);
    DWORD rc = ERROR_SERVICE_DOES_NOT_EXIST;
    if (!key.empty()) rc = EqualNoCase(verb, u"start") ? Start(key) : Stop(key, yes);
    Journal("service", "net " + U8(verb) + " \"" + U8(name) + "\"" + (yes ? " /Y" : "") + " -> " + std::to_string(rc));
    if (rc != ERROR_SUCCESS) return 2;
    return EqualNoCase(verb, u"start") || StoppedInNetsWait(key) ? 0 : 2;
}

struct InstallNetHandler {
    InstallNetHandler() { SetNetCommandHandler(NetCommand); }
} g_netHandler;

const char* StateName(DWORD state) {
    switch (state) {
        case SERVICE_STOPPED: return "stopped";
        case SERVICE_START_PENDING: return "start-pending";
        case SERVICE_STOP_PENDING: return "stop-pending";
        case SERVICE_RUNNING: return "running";
        case SERVICE_PAUSED: return "paused";
        default: return "pending";
    }
}

const char* StartName(DWORD start) {
    switch (start) {
        case SERVICE_BOOT_START: return "boot";
        case SERVICE_SYSTEM_START: return "system";
        case SERVICE_AUTO_START: return "auto";
        case SERVICE_DEMAND_START: return "demand";
        default: return "disabled";
    }
}

std::vector<std::u16string> SplitList(const std::string& text) {
    std::vector<std::u16string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t cut = text.find(',', start);
        if (cut == std::string::npos) cut = text.size();
        if (cut > start) out.push_back(U16(text.substr(start, cut - start)));
        start = cut + 1;
    }
    return out;
}

int Complain(const std::string& what) {
    std::cerr << "machine service: " << what << "\n";
    return 1;
}

int VerbService(const std::vector<std::string>& argsIn) {
    auto args = argsIn;
    if (args.empty()) return cli::Usage("service");
    std::string sub = args[0];
    args.erase(args.begin());
    if (sub == "list") {
        for (const auto& s : All()) {
            std::cout << U8(s.name) << "\t" << StateName(s.state) << "\t" << StartName(s.start) << "\t" << U8(s.display);
            if (s.pid) std::cout << "\tpid=" << s.pid;
            if (!s.dependOn.empty()) {
                std::cout << "\tdepends=";
                for (size_t i = 0; i < s.dependOn.size(); ++i) std::cout << (i ? "," : "") << U8(s.dependOn[i]);
            }
            std::cout << "\n";
        }
        return 0;
    }
    if (sub == "add") {
        NewService s;
        s.display = U16(cli::TakeOption(args, "--display"));
        s.dependOn = SplitList(cli::TakeOption(args, "--depend"));
        s.imagePath = U16(cli::TakeOption(args, "--image"));
        std::string start = cli::TakeOption(args, "--start", "demand");
        std::string state = cli::TakeOption(args, "--state");
        if (args.size() != 1) return cli::Usage("service");
        s.name = U16(args[0]);
        if (start == "auto") s.start = SERVICE_AUTO_START;
        else if (start == "demand") s.start = SERVICE_DEMAND_START;
        else if (start == "disabled") s.start = SERVICE_DISABLED;
        else return Complain("--start is auto, demand or disabled");
        if (state.empty()) state = s.start == SERVICE_AUTO_START ? "running" : "stopped";
        if (state != "running" && state != "stopped") return Complain("--state is running or stopped");
        s.running = state == "running";
        if (!Add(s)) return Complain("cannot add " + args[0]);
        return 0;
    }
    if (args.empty()) return cli::Usage("service");
    std::u16string key = Resolve(U16(args[0]));
    if (key.empty()) return Complain("no service " + args[0]);
    if (sub == "start" || sub == "stop") {
        bool yes = cli::TakeFlag(args, "--yes");
        DWORD rc = sub == "start" ? Start(key) : Stop(key, yes);
        if (rc != ERROR_SUCCESS) return Complain(sub + " " + args[0] + ": " + ErrorText(rc));
        return 0;
    }
    if (sub == "set") {
        std::string delay = cli::TakeOption(args, "--delay");
        std::string refuse = cli::TakeOption(args, "--refuse-stop");
        std::string hold = cli::TakeOption(args, "--hold");
        if (args.size() != 1 || (delay.empty() && refuse.empty() && hold.empty())) return cli::Usage("service");
        if (!hold.empty() && hold != "yes" && hold != "no") return Complain("--hold is yes or no");
        if (!delay.empty()) SetDelay(key, cli::Unsigned(delay, "--delay"));
        if (!refuse.empty()) {
            if (refuse != "yes" && refuse != "no") return Complain("--refuse-stop is yes or no");
            SetRefuseStop(key, refuse == "yes");
        }
        if (!hold.empty()) SetHold(key, hold == "yes");
        return 0;
    }
    return cli::Usage("service");
}

cli::VerbRegistrar g_verb("service",
                          "service list | start NAME | stop NAME [--yes] | add NAME [--display TEXT] [--depend A,B] "
                          "[--start auto|demand|disabled] [--state running|stopped] [--image PATH] | "
                          "set NAME [--delay MS] [--refuse-stop yes|no] [--hold yes|no]",
                          VerbService);

}  // namespace
}  // namespace host::services
