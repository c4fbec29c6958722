// `machine device`: printers plugged in, unplugged, arriving later, and an
// installation that stays pending.
#include <cmath>
#include <iostream>

#include "host/base/clock.h"
#include "host/base/utf.h"
#include "host/machine/cli.h"
#include "host/pnp/pnp.h"
#include "host/registry/registry.h"

namespace host::pnp {
namespace {

// Prints to stderr and returns exit status 1, so a caller can write `return Complain(...)`.
int Complain(const std::string& what) {
    std::cerr << "machine device: " << what << "\n";
    return 1;
}

// Decimal seconds to whole milliseconds, rounded to nearest: "1.5" gives 1500, "0.0004" gives 0.
std::uint64_t Milliseconds(const std::string& seconds, const std::string& what) {
    return static_cast<std::uint64_t>(std::llround(cli::Decimal(seconds, what) * 1000.0));
}

// Splits on commas and drops empty items: "a,,b," gives {a, b}, and "" gives an empty list.
std::vector<std::u16string> Items(const std::string& list) {
    std::vector<std::u16string> out;
    size_t start = 0;
    while (start < list.size()) {
        size_t cut = list.find(',', start);
        if (cut == std::string::npos) cut = list.size();
        if (cut > start) out.push_back(U16(list.substr(start, cut - start)));
        start = cut + 1;
    }
    return out;
}

std::string JoinWithCommas(const std::vector<std::u16string>& items) {
    std::string out;
    for (const auto& i : items) out += (out.empty() ? "" : ",") + U8(i);
    return out;
}

// Options are taken out first, so they may come anywhere on the line; exactly BUS and HARDWAREID
// must remain.
int Add(std::vector<std::string> args) {
    NewDevice d;
    d.description = U16(cli::TakeOption(args, "--desc"));
    d.manufacturer = U16(cli::TakeOption(args, "--mfg"));
    d.instance = U16(cli::TakeOption(args, "--instance"));
    d.compatibleIds = Items(cli::TakeOption(args, "--compatible"));
    std::string after = cli::TakeOption(args, "--connect-after");
    d.connected = !cli::TakeFlag(args, "--disconnected");
    if (args.size() != 2) return cli::Usage("device");
    auto bus = ParseBus(args[0]);
    if (!bus) return Complain("unknown bus " + args[0] + " (usb, lpt, 1394)");
    d.bus = *bus;
    d.hardwareId = U16(args[1]);
    // Without --connect-after, connectAfterMs stays 0.
    if (!after.empty()) d.connectAfterMs = Milliseconds(after, "--connect-after");
    std::string error;
    std::u16string id = AddDevice(d, error);
    // AddDevice reports failure with an empty id and puts the reason in `error`.
    if (id.empty()) return Complain(error);
    std::cout << U8(id) << "\n";
    return 0;
}

int List() {
    // Taken once, so every row's remaining time is measured against the same moment.
    std::int64_t now = clock::RealNowMs();
    const auto devices = Devices();
    for (const auto& d : devices) {
        std::cout << U8(d.id) << "\t" << BusName(d.bus) << "\t";
        if (d.present) {
            std::cout << "connected";
        } else if (d.connected) {
            // Connected but not yet present means a scheduled arrival. The remaining real time is
            // clamped at 0 for one already due.
            std::cout << "arriving in " << std::max<std::int64_t>(0, d.arrivalMs - now) << " real ms";
        } else {
            std::cout << "disconnected";
        }
        std::cout << "\thwid=" << JoinWithCommas(d.hardwareIds);
        if (!d.compatibleIds.empty()) std::cout << "\tcompatible=" << JoinWithCommas(d.compatibleIds);
        std::cout << "\tdesc=" << U8(d.description);
        // The driver is shown through its Driver value, which names its key under Control\Class,
        // and that key's DriverDesc; nothing is shown unless both exist.
        std::u16string key = std::u16string(kEnumKey) + u"\\" + d.id;
        if (auto driver = reg::Get(HKEY_LOCAL_MACHINE, key, u"Driver")) {
            auto desc = reg::Get(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Class\\" + reg::TextOf(driver->data),
                                 u"DriverDesc");
            if (desc) std::cout << "\tdriver=" << U8(reg::TextOf(desc->data));
        }
        std::cout << "\n";
    }
    cli::EndListing(!devices.empty());
    if (InstallPending()) std::cout << "installation pending\n";
    return 0;
}

int VerbDevice(const std::vector<std::string>& argsIn) {
    // A copy, because the subcommand is erased from the front before the rest is parsed.
    auto args = argsIn;
    if (args.empty()) return cli::Usage("device");
    std::string sub = args[0];
    args.erase(args.begin());
    if (sub == "add") return Add(args);
    if (sub == "list") return args.empty() ? List() : cli::Usage("device");
    if (sub == "pending") {
        std::string s = cli::TakeOption(args, "--seconds");
        // --seconds is required and nothing else may follow; 0 is accepted and ends the pending
        // installation.
        if (!args.empty() || s.empty()) return cli::Usage("device");
        InjectPending(Milliseconds(s, "--seconds"));
        return 0;
    }
    // The remaining subcommands each take exactly one instance id or instance name.
    if (args.size() != 1) return cli::Usage("device");
    std::u16string id = U16(args[0]);
    // For an unknown subcommand, the message is printed inside the conditional and the expression
    // yields false.
    bool ok = sub == "connect"      ? Connect(id)
              : sub == "disconnect" ? Disconnect(id)
              : sub == "remove"     ? RemoveDevice(id)
                                    : (std::cerr << "machine device: unknown command " << sub << "\n", false);
    // A known subcommand that returns false means no such device (exit 1); an unknown subcommand
    // exits 2.
    if (!ok && (sub == "connect" || sub == "disconnect" || sub == "remove")) return Complain("no device " + args[0]);
    return ok ? 0 : 2;
}

cli::VerbRegistrar g_device(
    "device",
    "device add BUS HARDWAREID [--desc TEXT] [--mfg TEXT] [--compatible ID,...] [--instance NAME]\n"
    "              [--connect-after SECONDS] [--disconnected]   a printer on usb, lpt or 1394\n"
    "       device connect|disconnect|remove ID   by instance id or instance name\n"
    "       device list\n"
    "       device pending --seconds N   an installation that stays pending (0 ends it)",
    VerbDevice);

}  // namespace
}  // namespace host::pnp
