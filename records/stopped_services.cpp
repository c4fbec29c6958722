#include "records/stopped_services.h"

#include <string>
#include <vector>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/registry/registry.h"
#include "records/restore_support.h"

namespace stoppedservices {
namespace {

constexpr char16_t kKey[] = u"SOFTWARE\\Ordal\\StoppedServices";
constexpr char16_t kValue[] = u"Services";

bool Same(const std::u16string& a, const std::u16string& b) { return host::EqualNoCase(a, b); }

std::u16string ItemOf(const Stop& stop) { return stop.with.empty() ? stop.service : stop.with + u"\\" + stop.service; }

}  // namespace

Record Read() {
    Record record;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return record;
    DWORD type = 0, size = 0;
    std::u16string data;
    LSTATUS rc = RegQueryValueExW(key, kValue, nullptr, &type, nullptr, &size);
    if (rc == ERROR_SUCCESS && type == REG_MULTI_SZ) {
        data.assign(size / 2 + 2, u'\0');
        rc = RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size);
        data.resize(size / 2);
    }
    RegCloseKey(key);
    if (rc == ERROR_FILE_NOT_FOUND) return record;
    if (rc != ERROR_SUCCESS) {
        record.unreadable = u"the value cannot be read (error " + host::U16(std::to_string(rc)) + u")";
        return record;
    }
    if (type != REG_MULTI_SZ) {
        record.unreadable = u"the value is not a list of texts (REG_MULTI_SZ)";
        return record;
    }
    // Items end at their zero; a list cut short keeps its last item.
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find(u'\0', start);
        if (end == std::u16string::npos) end = data.size();
        if (end == start) break;  // the list's end
        const std::u16string item = data.substr(start, end - start);
        start = end + 1;
        const size_t slash = item.find(u'\\');
        Stop stop;
        if (slash == std::u16string::npos) {
            stop.service = item;
        } else {
            stop.with = item.substr(0, slash);
            stop.service = item.substr(slash + 1);
        }
        if (stop.service.empty() || (slash != std::u16string::npos && stop.with.empty()) ||
            stop.service.find(u'\\') != std::u16string::npos) {
            record.unreadable += (record.unreadable.empty() ? u"" : u"; ") + (u"the item \"" + item + u"\" names no service");
            continue;
        }
        record.stops.push_back(stop);
    }
    return record;
}

bool Replace(const std::vector<Stop>& stops) {
    if (stops.empty()) {
        const LSTATUS rc = RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey);
        if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) return true;
        SetLastError(static_cast<DWORD>(rc));
        return false;
    }
    std::u16string data;
    for (const Stop& stop : stops) data.append(ItemOf(stop)).append(1, u'\0');
    data.push_back(u'\0');
    HKEY key = nullptr;
    LSTATUS rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                                 &key, nullptr);
    if (rc == ERROR_SUCCESS) {
        rc = RegSetValueExW(key, kValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size() * 2));
        RegCloseKey(key);
    }
    if (rc == ERROR_SUCCESS) return true;
    SetLastError(static_cast<DWORD>(rc));
    return false;
}

bool Keep(const std::vector<Stop>& stops) {
    std::vector<Stop> kept = Read().stops;
    const size_t before = kept.size();
    for (const Stop& stop : stops) {
        bool held = false;
        for (const Stop& k : kept) held = held || Same(k.service, stop.service);
        if (!held) kept.push_back(stop);
    }
    if (kept.size() == before || Replace(kept)) return true;
    const DWORD error = GetLastError();
    for (const Stop& stop : stops)
        restoredata::Util().Log(u"*** ERROR : The stop of the service %s could not be recorded in %s: %s A run cut "
                                u"off before it gives the service back leaves it to nobody.",
                                stop.service, kRecordName, SystemErrorText(error));
    SetLastError(error);
    return false;
}

void Forget(const std::u16string& service) {
    std::vector<Stop> kept = Read().stops;
    const size_t before = kept.size();
    std::erase_if(kept, [&](const Stop& k) { return Same(k.service, service); });
    if (kept.size() != before) Replace(kept);
}

bool Holds(const std::u16string& service) {
    for (const Stop& stop : Read().stops)
        if (Same(stop.service, service)) return true;
    return false;
}

BOOL TakeStop(SC_HANDLE service, const std::u16string& name, LPSERVICE_STATUS status) {
    SERVICE_STATUS now = {};
    // Only a service that can take the stop is kept: one still stopping (its
    // stop is another's) or starting refuses it.
    const bool stoppable = QueryServiceStatus(service, &now) &&
                           (now.dwCurrentState == SERVICE_RUNNING || now.dwCurrentState == SERVICE_PAUSED);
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
