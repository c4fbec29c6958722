// A printer's SNMP agent for tests: Debian's snmpd, started unprivileged in
// the foreground on a free UDP port of a loopback address of its own, with a
// configuration the test gives (community, system description, the maker's
// objects by `override`), mapped to port 161 of a host-table name with
// `machine net host add NAME IP --snmp-port P`, and stopped by its process id.
// The machine's clock must give it real time (a scale of 0.1 or more).
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/net/winsock.h"
#include "printerutil/snmp_message.h"
#include "printerutil/snmp_socket.h"
#include "tests/support/temp_machine.h"

extern char** environ;

namespace testsupport {

inline constexpr char kSnmpd[] = "/usr/sbin/snmpd";

// A UDP socket bound to a free port of `ip` (Winsock started), and its port.
inline SOCKET BoundUdpSocket(const char* ip, USHORT& port) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr(ip);
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    int length = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
    return s;
}

// A UDP port that was free on `ip` a moment ago (Winsock started).
inline USHORT FreeUdpPort(const char* ip) {
    USHORT port = 0;
    closesocket(BoundUdpSocket(ip, port));
    return port;
}

// An `override` line of snmpd's configuration for a text object.
inline std::string OverrideText(const snmp::Oid& oid, const std::string& text) {
    return "override ." + snmp::FormatOid(oid) + " octet_str \"" + text + "\"";
}
// An `override` line of snmpd's configuration for a text of any bytes (a NUL
// among them), which it is given in hexadecimal.
inline std::string OverrideOctets(const snmp::Oid& oid, const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) hex += {kDigits[c >> 4], kDigits[c & 0xF]};
    return "override ." + snmp::FormatOid(oid) + " octet_str 0x" + hex;
}
// The maker's object 1.3.6.1.4.1.<maker>.1.1.1.<n>.0 (4 model, 5 type, 6 MAC, 7 addresses).
inline snmp::Oid MakerOid(std::uint32_t n) {
    snmp::Oid oid = snmp::MakerDeviceTextOid();
    oid[oid.size() - 2] = n;
    return oid;
}

class SnmpAgent {
public:
    // An agent answering `community` with `sysDescr` and the extra lines of
    // configuration (override ..., sysname ..., syslocation ...).
    SnmpAgent(const std::filesystem::path& folder, const char* name, const char* ip, const std::string& community,
              const std::string& sysDescr, const std::vector<std::string>& extra) {
        Start(folder, name, ip, community, sysDescr, extra);
    }
    // An agent whose maker's device text is `deviceText`.
    SnmpAgent(const std::filesystem::path& folder, const char* name, const char* ip, const std::string& community,
              const std::string& sysDescr, const std::string& deviceText) {
        Start(folder, name, ip, community, sysDescr, {OverrideText(snmp::MakerDeviceTextOid(), deviceText)});
    }
    ~SnmpAgent() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    SnmpAgent(const SnmpAgent&) = delete;
    SnmpAgent& operator=(const SnmpAgent&) = delete;
    bool Ready() const { return ready_; }

private:
    void Start(const std::filesystem::path& folder, const char* name, const char* ip, const std::string& community,
               const std::string& sysDescr, const std::vector<std::string>& extra) {
        if (access(kSnmpd, X_OK) != 0) {
            ADD_FAILURE() << "snmpd is missing: install Debian's package snmpd (scripts/deps)";
            return;
        }
        const USHORT port = FreeUdpPort(ip);
        std::filesystem::create_directories(folder);
        const std::string conf = (folder / "snmpd.conf").string();
        std::string text = "agentaddress udp:" + std::string(ip) + ":" + std::to_string(port) + "\n" + "rocommunity " +
                           community + " 127.0.0.0/8\n" + "sysdescr " + sysDescr + "\n";
        for (const auto& line : extra) text += line + "\n";
        WriteFile(conf, text);
        const std::string persistent = "SNMP_PERSISTENT_DIR=" + folder.string();
        std::vector<std::string> env = {persistent, "MIBS=", "PATH=/usr/sbin:/usr/bin:/bin"};
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = {kSnmpd, "-f", "-C", "-c", conf, "-Lf", (folder / "snmpd.log").string(),
                                         "-I", "-smux", "-p", (folder / "snmpd.pid").string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, kSnmpd, nullptr, nullptr, argv.data(), envp.data()) != 0) {
            ADD_FAILURE() << "snmpd did not start";
            pid_ = 0;
            return;
        }
        auto tool = MachineTool({"net", "host", "add", name, ip, "--snmp-port", std::to_string(port)});
        EXPECT_EQ(tool.exitCode, 0) << tool.err;
        // Ready when it answers a request with its community (bounded).
        const auto request = snmp::BuildGetRequest(community, {snmp::SysDescrOid()}, 7);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ready_ && std::chrono::steady_clock::now() < deadline) {
            ready_ = snmp::Exchange(inet_addr(ip), request, 100).has_value();
            if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(ready_) << "snmpd did not answer on " << ip << ":" << port;
    }

    pid_t pid_ = 0;
    bool ready_ = false;
};

// Another maker's printer at `ip`: it answers `community` with its system
// description and its name, and has none of the maker's objects.
inline std::unique_ptr<SnmpAgent> OtherMakersAgent(const std::filesystem::path& folder, const char* name, const char* ip,
                                                   const std::string& community) {
    return std::make_unique<SnmpAgent>(folder, name, ip, community, "Laser printer",
                                       std::vector<std::string>{"sysname " + std::string(name)});
}

// A printer that answers the broadcast for its system description and then
// nothing (asleep, or behind a filter that passes only the broadcast): a UDP
// socket of its own on `ip`, mapped like SnmpAgent's, that answers the
// requests of the first socket that asks it (the searcher's broadcast socket,
// which sends every broadcast try) and no other. A thread of its own serves
// it until the destructor. A printer made `held` keeps its answer until the
// test calls Release(): so a test decides what a search has done before the
// printer answers, whatever the speed of the threads.
class BroadcastOnlyAgent {
public:
    BroadcastOnlyAgent(const char* name, const char* ip, const std::string& community, const std::string& sysDescr,
                       bool held = false)
        : community_(community), sysDescr_(sysDescr), held_(held) {
        USHORT port = 0;
        socket_ = BoundUdpSocket(ip, port);
        const DWORD wait = 50;  // virtual ms: how soon the thread sees the end
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
        auto tool = MachineTool({"net", "host", "add", name, ip, "--snmp-port", std::to_string(port)});
        EXPECT_EQ(tool.exitCode, 0) << tool.err;
        thread_ = std::thread([this] { Serve(); });
    }
    ~BroadcastOnlyAgent() {
        stop_ = true;
        thread_.join();
        closesocket(socket_);
    }
    BroadcastOnlyAgent(const BroadcastOnlyAgent&) = delete;
    BroadcastOnlyAgent& operator=(const BroadcastOnlyAgent&) = delete;
    // A held printer answers now what it was asked while held (and from now on).
    void Release() { held_ = false; }

private:
    void Serve() {
        bool first = true;
        sockaddr_in asker{};
        std::int32_t heldRequest = 0;  // the request id kept while held (0: none)
        while (!stop_) {
            if (heldRequest != 0 && !held_) {
                Answer(asker, heldRequest);
                heldRequest = 0;
            }
            char buffer[snmp::kAnswerBytes];
            sockaddr_in from{};
            int length = sizeof from;
            const int n = recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0) continue;
            if (!first && (from.sin_addr.s_addr != asker.sin_addr.s_addr || from.sin_port != asker.sin_port)) continue;
            const auto request = snmp::Decode(reinterpret_cast<const std::uint8_t*>(buffer), static_cast<size_t>(n));
            if (!request || request->pdu != snmp::kGetRequest || request->community != community_ ||
                request->bindings.size() != 1 || request->bindings[0].oid != snmp::SysDescrOid())
                continue;
            first = false;
            asker = from;
            if (held_) heldRequest = request->requestId;
            else Answer(from, request->requestId);
        }
    }
    void Answer(const sockaddr_in& to, std::int32_t requestId) {
        // A GetResponse is the SetRequest of the same value with the
        // response's tag: after the message's header, its version (3 bytes)
        // and its community.
        auto answer = snmp::BuildSetRequest(community_, snmp::SysDescrOid(), sysDescr_, requestId);
        const size_t header = answer[1] < 0x80 ? 2 : 2 + (answer[1] & 0x7F);
        answer[header + 3 + 2 + community_.size()] = snmp::kGetResponse;
        sendto(socket_, reinterpret_cast<const char*>(answer.data()), static_cast<int>(answer.size()), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    std::string community_;
    std::string sysDescr_;
    std::atomic<bool> held_;
    SOCKET socket_ = INVALID_SOCKET;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace testsupport
