#include "host/system/reboot.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "host/base/utf.h"
#include "host/fs/path.h"
#include "host/machine/cli.h"
#include "host/machine/machine.h"
#include "host/registry/pending.h"
#include "host/registry/registry.h"

namespace host {
namespace {

struct Hook {
    int order;
    std::string name;
    RebootHook fn;
};

std::vector<Hook>& Hooks() {
    static auto* hooks = new std::vector<Hook>;
    return *hooks;
}

std::u16string StripPrefixes(std::u16string path) {
    if (!path.empty() && path[0] == u'!') path.erase(0, 1);
    if (path.rfind(u"\\??\\", 0) == 0) path.erase(0, 4);
    return path;
}

void DropVolatile() { reg::DropVolatileKeys(); }

void CarryOutRenames() {
    namespace sfs = std::filesystem;
    for (const auto& [source, target] : PendingFileRenames()) {
        const std::string shown = U8(source) + (target.empty() ? "" : " -> " + U8(target));
        sfs::path from = fs::ToLinux(StripPrefixes(source));
        std::error_code ec;
        if (from.empty() || !sfs::exists(sfs::symlink_status(from, ec))) {
            Journal("reboot", "skipped (source missing): " + shown);
            continue;
        }
        if (target.empty()) {
            sfs::remove(from, ec);
            Journal("reboot", (ec ? "could not delete: " : "deleted: ") + shown);
            continue;
        }
        sfs::path to = fs::ToLinux(StripPrefixes(target));
        if (to.empty()) {
            Journal("reboot", "could not rename (no such drive): " + shown);
            continue;
        }
        sfs::rename(from, to, ec);
        if (ec) {  // another file system: copy, then remove the source
            ec.clear();
            sfs::copy(from, to, sfs::copy_options::overwrite_existing | sfs::copy_options::recursive, ec);
            if (!ec) sfs::remove_all(from, ec);
        }
        Journal("reboot", (ec ? "could not rename: " : "renamed: ") + shown);
    }
    ClearPendingFileRenames();
}

void RunOnce() {
    const char16_t* path = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        const std::string rootName = root == HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU";
        for (const auto& v : reg::Values(root, path)) {
            Journal("reboot", "runonce " + rootName + " " + U8(v.name) + ": " + U8(reg::TextOf(v.data)));
            reg::DeleteValue(root, path, v.name);
        }
    }
}

RebootRegistrar g_volatile(100, "volatile registry keys", DropVolatile);
RebootRegistrar g_renames(200, "pending file renames", CarryOutRenames);
RebootRegistrar g_runOnce(300, "RunOnce entries", RunOnce);

int VerbReboot(const std::vector<std::string>& args) {
    if (!args.empty()) return cli::Usage("reboot");
    SimulateReboot();
    std::cout << "restarted\n";
    return 0;
}
cli::VerbRegistrar g_verb("reboot",
                          "reboot                       restart: volatile keys go, pending renames and RunOnce are done",
                          VerbReboot);

}  // namespace

RebootRegistrar::RebootRegistrar(int order, const char* name, RebootHook hook) {
    Hooks().push_back(Hook{order, name, hook});
}

void SimulateReboot() {
    auto hooks = Hooks();
    std::stable_sort(hooks.begin(), hooks.end(), [](const Hook& a, const Hook& b) { return a.order < b.order; });
    Journal("reboot", "restarting");
    for (const auto& h : hooks) h.fn();
    Journal("reboot", "restarted");
}

}  // namespace host
