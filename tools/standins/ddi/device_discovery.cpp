// Stand-in for the maker's discovery library DeviceDiscovery.dll. Its
// StartDiscovery returns at once; a thread of its own broadcasts one SNMP
// version 1 GetRequest for the system description to port 161, takes every
// agent that answers, asks each for the objects of the search description
// (tools/standins/ddi/search_description.h) one by one, calls the found
// callback per agent that answered and the done callback once at the end,
// also after TerminateDiscovery. TerminateDiscovery takes effect before the
// next question; the agents not asked to the end are then found without
// values. A device's addresses are its agent's and those it lists, each
// address once, however it is spelt. Texts that are valid UTF-8 are read so,
// others in the ANSI code page. It links no host: the socket and file
// functions come from the program that loads it.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/ip_address.h"
#include "discovery/discovery_library.h"
#include "discovery/discovery_settings.h"
#include "host/base/codepage.h"
#include "host/base/handles.h"
#include "host/net/winsock.h"
#include "printerutil/snmp_message.h"
#include "printerutil/snmp_socket.h"
#include "tools/standins/ddi/search_description.h"
#include "tools/standins/ddi/snmp_search.h"

namespace {

struct Session {
    std::atomic<bool> stop{false};
    HovaFoundCallback found = nullptr;
    HovaDoneCallback done = nullptr;
    DWORD user = 0;
};

std::mutex g_lock;
std::map<UINT_PTR, std::shared_ptr<Session>>& Sessions() {
    static auto* sessions = new std::map<UINT_PTR, std::shared_ptr<Session>>;
    return *sessions;
}
UINT_PTR g_nextHandle = 0x5D10;

// Puts an agent's text (UTF-8 when it is valid UTF-8, else ANSI) into its field.
void PutText(WCHAR* field, int capacity, const std::string& text) {
    std::memset(field, 0, sizeof(WCHAR) * static_cast<size_t>(capacity));
    const std::u16string wide = snmpsearch::AgentText(text);
    std::memcpy(field, wide.data(), sizeof(WCHAR) * std::min(wide.size(), static_cast<size_t>(capacity - 1)));
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text + " ") {
        if (c == ' ' || c == ',' || c == ';' || c == '\t') {
            if (!current.empty()) out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return out;
}

// A device without values: an agent the search was stopped before it had asked.
void NotAsked(ULONG agent, HovaDeviceInfo& info) {
    std::memset(&info, 0, sizeof info);
    PutText(info.address, kHovaAddressChars, snmpsearch::Dotted(agent));
    PutText(info.deviceText, kHovaDeviceTextChars, "SNMP");
}

// Describes the agent from its answers; false when the search was stopped
// before the last question, with the description holding the address only.
template <class Stop>
bool Describe(ULONG agent, const discovery::SearchSettings& settings, HovaDeviceInfo& info, Stop stop) {
    std::memset(&info, 0, sizeof info);
    const std::string address = snmpsearch::Dotted(agent);
    PutText(info.address, kHovaAddressChars, address);
    PutText(info.deviceText, kHovaDeviceTextChars, "SNMP");
    std::string mac, others;
    for (const auto& [name, oid] : settings.oids) {
        if (stop()) {
            NotAsked(agent, info);
            return false;
        }
        std::string value;
        if (name == discovery::kConfiguredAddressOidName || !snmpsearch::Exchange(agent, settings, oid, value)) continue;
        ++info.valueCount;
        if (name == discovery::kModelOidName) {
            PutText(info.modelName, kHovaModelChars, value);
        } else if (name == discovery::kAddressesOidName) {
            others = value;
        } else if (info.oidCount < kHovaMaxValues) {
            if (name == "macAddrOID") mac = value;
            PutText(info.oids[info.oidCount].name, kHovaKeyChars, name);
            PutText(info.oids[info.oidCount].value, kHovaValueChars, value);
            ++info.oidCount;
        }
    }
    // The device's addresses, each once: two spellings of one address are one
    // entry (the first spelling); a text that is no address goes as it is.
    auto plain = [](const std::string& text) { return PlainAddressText(std::u16string(text.begin(), text.end())); };
    std::vector<std::string> addresses = {address};
    for (const std::string& other : SplitList(others)) {
        const std::u16string value = plain(other);
        if (std::none_of(addresses.begin(), addresses.end(), [&](const std::string& a) {
                return value.empty() ? a == other : plain(a) == value;
            }))
            addresses.push_back(other);
    }
    for (const std::string& a : addresses) {
        if (info.addressCount >= kHovaMaxAddresses) break;
        PutText(info.addresses[info.addressCount].address, kHovaAddressChars, a);
        PutText(info.addresses[info.addressCount].mac, kHovaValueChars, mac);
        ++info.addressCount;
    }
    return true;
}

void Discover(UINT_PTR handle, std::shared_ptr<Session> session) {
    WSADATA data{};
    const bool started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    if (started) {
        const auto settings = ReadSearchDescription();
        const auto stop = [&] { return session->stop.load(); };
        // The stop is looked at before each question; the agents not asked to
        // the end are then reported without values, for the caller to name.
        for (ULONG agent : snmpsearch::FindAgents(settings, stop)) {
            HovaDeviceInfo info;
            if (!stop()) Describe(agent, settings, info, stop);
            else NotAsked(agent, info);
            session->found(&info, session->user);
        }
        WSACleanup();
    }
    session->done(started ? 0 : 1, session->user);
    std::lock_guard<std::mutex> guard(g_lock);
    Sessions().erase(handle);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HANDLE StartDiscovery(HovaFoundCallback found, HovaDoneCallback done,
                                                                       DWORD user, INT) {
    if (found == nullptr || done == nullptr) return nullptr;
    auto session = std::make_shared<Session>();
    session->found = found;
    session->done = done;
    session->user = user;
    UINT_PTR handle = 0;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        handle = g_nextHandle;
        g_nextHandle += 4;
        Sessions()[handle] = session;
    }
    std::thread(Discover, handle, session).detach();
    return reinterpret_cast<HANDLE>(handle);
}

extern "C" __attribute__((visibility("default"))) void TerminateDiscovery(HANDLE discovery) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = Sessions().find(reinterpret_cast<UINT_PTR>(discovery));
    if (it != Sessions().end()) it->second->stop = true;
}
