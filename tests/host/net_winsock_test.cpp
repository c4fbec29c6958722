// Winsock over loopback: the SNMP exchange with a responder, the loopback-only
// rule, the host table, and the Winsock error codes the system relies on.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/machine/machine.h"
#include "host/net/winsock.h"
#include "tests/support/temp_machine.h"

namespace net_winsock_test {

using namespace testsupport;

// Builds an IPv4 address with the port in network byte order. Every caller passes valid dotted
// text.
sockaddr_in Addr(const char* ip, USHORT port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr(ip);
    return a;
}

USHORT LocalPort(SOCKET s) {
    sockaddr_in a{};
    int len = sizeof a;
    EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
    return ntohs(a.sin_port);
}

// A UDP agent on a loopback address: answers one request with `reply` and
// records what it received. It stops by itself after one exchange or a bounded wait.
class Responder {
public:
    // Binds to port 0 so the system picks a free port, which is then read back for callers. Both
    // happen before the thread starts, so Port() is ready at once.
    Responder(const char* ip, std::string reply) {
        sock_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in a = Addr(ip, 0);
        EXPECT_EQ(bind(sock_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << WSAGetLastError();
        DWORD timeout = 5000000;  // virtual ms: 5 s of real time at the test clock's scale
        setsockopt(sock_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
        port_ = LocalPort(sock_);
        // The thread captures `reply` by value and `this`. It receives one datagram and answers to
        // the sender's address.
        thread_ = std::thread([this, reply] {
            char buf[4096];
            sockaddr_in from{};
            int len = sizeof from;
            int n = recvfrom(sock_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            // On a time-out or any other failure, nothing is recorded and no answer is sent.
            if (n < 0) return;
            received_.assign(buf, static_cast<size_t>(n));
            sendto(sock_, reply.data(), static_cast<int>(reply.size()), 0, reinterpret_cast<sockaddr*>(&from), len);
        });
    }
    // Joins before closing, so the thread never uses a closed socket.
    ~Responder() {
        if (thread_.joinable()) thread_.join();
        closesocket(sock_);
    }
    USHORT Port() const { return port_; }
    // Joins first, so `received_` is complete and no longer written while it is read. Later calls
    // return the same value.
    std::string Received() {
        if (thread_.joinable()) thread_.join();
        return received_;
    }

private:
    SOCKET sock_;
    USHORT port_ = 0;
    std::thread thread_;
    std::string received_;
};

// Winsock starts after the base fixture has set up the machine. It is cleaned up before the base
// fixture tears the machine down.
class WinsockTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override {
        WSACleanup();
        MachineTest::TearDown();
    }
    // Writes the host row straight into the machine's state. The key is the upper-cased name, so
    // lookups ignore case (see 844). A port of 0 means there is no agent.
    void AddHost(const std::string& name, const std::string& ip, int snmpPort = 0) {
        host::Machine::Current().State().Run(
            "INSERT INTO net_hosts(key, name, address, snmp_port) VALUES(?, ?, ?, ?)",
            host::U8(host::ToUpper(host::U16(name))), name, ip, snmpPort);
    }
};

// Forty-eight identical bytes. Only their length and the echo of them matter to the tests.
const std::string kGetRequest(48, '\x30');

TEST_F(WinsockTest, SnmpRequestReachesTheMappedResponder) {
    Responder agent("127.0.0.5", "sysDescr: Ordal LP-100");
    auto tool = MachineTool({"net", "host", "add", "printer1", "127.0.0.5", "--snmp-port", std::to_string(agent.Port())});
    ASSERT_EQ(tool.exitCode, 0) << tool.err;

    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    // The client uses port 161, not the agent's port. The mapping must route the request.
    sockaddr_in printer = Addr("127.0.0.5", 161);
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&printer), sizeof printer), 0) << WSAGetLastError();
    EXPECT_EQ(send(s, kGetRequest.data(), 48, 0), 48);
    char reply[4096];
    int n = recv(s, reply, sizeof reply, 0);
    ASSERT_GT(n, 0) << WSAGetLastError();
    EXPECT_EQ(std::string(reply, static_cast<size_t>(n)), "sysDescr: Ordal LP-100");
    EXPECT_EQ(agent.Received(), kGetRequest);
    EXPECT_EQ(closesocket(s), 0);

    // The request is journalled as an snmp entry with the address it was sent to and its size in
    // bytes.
    auto journal = host::ReadJournal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back().kind, "snmp");
    EXPECT_EQ(journal.back().text, "127.0.0.5 request of 48 bytes");
}

TEST_F(WinsockTest, SendtoAndRecvfromWithTheMapping) {
    Responder agent("127.0.0.7", "pong");
    // Same mapping, added through the table instead of the tool, and used with an unconnected
    // socket.
    AddHost("printer7", "127.0.0.7", agent.Port());
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in printer = Addr("127.0.0.7", 161);
    EXPECT_EQ(sendto(s, "ping", 4, 0, reinterpret_cast<sockaddr*>(&printer), sizeof printer), 4);
    char buf[16];
    sockaddr_in from{};
    int len = sizeof from;
    ASSERT_EQ(recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len), 4);
    EXPECT_EQ(std::string(buf, 4), "pong");
    // The reply is reported as coming from the printer's address, not from wherever the agent
    // listens.
    EXPECT_STREQ(inet_ntoa(from.sin_addr), "127.0.0.7");
    EXPECT_EQ(agent.Received(), "ping");
    closesocket(s);
}

TEST_F(WinsockTest, BroadcastToPort161ReachesEveryAgentAndAnswersComeFrom161) {
    Responder a("127.0.0.8", "from 8"), b("127.0.0.9", "from 9");
    AddHost("printer8", "127.0.0.8", a.Port());
    AddHost("printer9", "127.0.0.9", b.Port());
    AddHost("printer10", "127.0.0.10");  // no agent
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    DWORD timeout = 2000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    sockaddr_in everyone = Addr("255.255.255.255", 161);
    // Without SO_BROADCAST, sending to the broadcast address fails with WSAEACCES.
    EXPECT_EQ(sendto(s, "ping", 4, 0, reinterpret_cast<sockaddr*>(&everyone), sizeof everyone), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEACCES);
    BOOL on = TRUE;
    ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on), 0);
    EXPECT_EQ(sendto(s, "ping", 4, 0, reinterpret_cast<sockaddr*>(&everyone), sizeof everyone), 4);
    std::set<std::string> answers;
    // Two answers are expected: printer10 has no agent and sends nothing. The 2000 time-out bounds
    // the wait if an answer never comes.
    for (int i = 0; i < 2; ++i) {
        char buf[16];
        sockaddr_in from{};
        int len = sizeof from;
        const int n = recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        ASSERT_GT(n, 0) << WSAGetLastError();
        // Every answer appears to come from port 161, whatever the agent's real port.
        EXPECT_EQ(ntohs(from.sin_port), 161);
        answers.insert(std::string(inet_ntoa(from.sin_addr)) + " " + std::string(buf, static_cast<size_t>(n)));
    }
    // A set is compared because the answers may arrive in either order.
    EXPECT_EQ(answers, (std::set<std::string>{"127.0.0.8 from 8", "127.0.0.9 from 9"}));
    EXPECT_EQ(a.Received(), "ping");
    EXPECT_EQ(b.Received(), "ping");
    // To another port a broadcast reaches nobody.
    sockaddr_in other = Addr("255.255.255.255", 162);
    // The send succeeds, but only port 161 broadcasts are delivered to agents.
    EXPECT_EQ(sendto(s, "ping", 4, 0, reinterpret_cast<sockaddr*>(&other), sizeof other), 4);
    closesocket(s);
    // The broadcast is journalled once, under the broadcast address, rather than once per agent.
    auto journal = host::ReadJournal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back().kind, "snmp");
    EXPECT_EQ(journal.back().text, "255.255.255.255 request of 4 bytes");
}

TEST_F(WinsockTest, OnlyLoopbackIsReachable) {
    const char* far[] = {"192.168.1.20", "10.0.0.1", "8.8.8.8", "255.255.255.255", "0.0.0.0"};
    for (const char* ip : far) {
        SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to = Addr(ip, 161);
        // Cleared first, so the error checked next comes from this call.
        WSASetLastError(0);
        EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), SOCKET_ERROR) << ip;
        EXPECT_EQ(WSAGetLastError(), WSAENETUNREACH) << ip;
        EXPECT_EQ(sendto(s, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), SOCKET_ERROR) << ip;
        // The broadcast address needs SO_BROADCAST first.
        EXPECT_EQ(WSAGetLastError(), std::string(ip) == "255.255.255.255" ? WSAEACCES : WSAENETUNREACH) << ip;
        EXPECT_EQ(LocalPort(s), 0) << ip;  // never bound: nothing was sent
        closesocket(s);

        // TCP connects are refused in the same way for every non-loopback address.
        SOCKET t = socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_EQ(connect(t, reinterpret_cast<sockaddr*>(&to), sizeof to), SOCKET_ERROR) << ip;
        EXPECT_EQ(WSAGetLastError(), WSAENETUNREACH) << ip;
        closesocket(t);
    }
}

// Rows: the address a socket binds to -> the result and the address it has then.
TEST_F(WinsockTest, ListeningStaysOnLoopback) {
    struct Case {
        const char* ip;
        int error;           // 0: bound
        const char* bound;   // the socket's own address afterwards
    };
    const Case cases[] = {
        {"0.0.0.0", 0, "127.0.0.1"},
        {"127.0.0.1", 0, "127.0.0.1"},
        {"127.0.0.7", 0, "127.0.0.7"},
        {"192.168.1.20", WSAEADDRNOTAVAIL, "0.0.0.0"},
        {"10.0.0.1", WSAEADDRNOTAVAIL, "0.0.0.0"},
        {"255.255.255.255", WSAEADDRNOTAVAIL, "0.0.0.0"},
    };
    // Each address is tried with both a TCP socket and a UDP socket.
    for (const auto& c : cases) {
        for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
            SCOPED_TRACE(std::string(c.ip) + (type == SOCK_STREAM ? " tcp" : " udp"));
            SOCKET s = socket(AF_INET, type, 0);
            sockaddr_in a = Addr(c.ip, 0);
            // Cleared, so an expected 0 shows that the bind left no error behind.
            WSASetLastError(0);
            EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), c.error ? SOCKET_ERROR : 0);
            EXPECT_EQ(WSAGetLastError(), c.error);
            sockaddr_in own{};
            int len = sizeof own;
            // After a failed bind, the socket reports 0.0.0.0. After a wildcard bind, it reports
            // 127.0.0.1.
            getsockname(s, reinterpret_cast<sockaddr*>(&own), &len);
            EXPECT_STREQ(inet_ntoa(own.sin_addr), c.bound);
            closesocket(s);
        }
    }
    // A passive lookup without a node gives what a listener may bind: loopback.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* result = nullptr;
    // Service "0" leaves the port for the system to choose when the socket is bound.
    ASSERT_EQ(getaddrinfo(nullptr, "0", &hints, &result), 0);
    EXPECT_STREQ(inet_ntoa(reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr), "127.0.0.1");
    SOCKET server = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(bind(server, result->ai_addr, static_cast<int>(result->ai_addrlen)), 0);
    freeaddrinfo(result);
    ASSERT_EQ(listen(server, 1), 0);
    SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
    // The connect proves the listener really took a loopback address and a port.
    sockaddr_in to = Addr("127.0.0.1", LocalPort(server));
    EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    closesocket(client);
    closesocket(server);
}

TEST_F(WinsockTest, NoAgentMeansConnectionReset) {
    // A closed port: the real one behind the mapping was released.
    SOCKET gone = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any = Addr("127.0.0.8", 0);
    ASSERT_EQ(bind(gone, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    USHORT closedPort = LocalPort(gone);
    closesocket(gone);
    AddHost("closed", "127.0.0.8", closedPort);
    // Port 0 in the table: no agent is mapped for this host.
    AddHost("silent", "127.0.0.9");  // a simulated printer with no agent at all

    for (const char* ip : {"127.0.0.8", "127.0.0.9"}) {
        SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
        DWORD bound = 5000000;  // a safety net only: the reset comes at once
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&bound), sizeof bound);
        sockaddr_in to = Addr(ip, 161);
        ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        EXPECT_EQ(send(s, kGetRequest.data(), 48, 0), 48);
        char buf[4096];
        // Both cases end in WSAECONNRESET on the receive: one has a closed port, the other no
        // agent at all.
        EXPECT_EQ(recv(s, buf, sizeof buf, 0), SOCKET_ERROR) << ip;
        EXPECT_EQ(WSAGetLastError(), WSAECONNRESET) << ip;
        closesocket(s);
    }
}

TEST_F(WinsockTest, TcpOverLoopbackAndRefusal) {
    SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in local = Addr("127.0.0.1", 0);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(listen(server, SOMAXCONN), 0);
    sockaddr_in to = Addr("127.0.0.1", LocalPort(server));
    SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    // The connect at 602 has already completed, so accept returns the pending connection.
    SOCKET peer = accept(server, nullptr, nullptr);
    ASSERT_NE(peer, INVALID_SOCKET);
    EXPECT_EQ(send(client, "hello", 5, 0), 5);

    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(peer, &readable);
    // The listener is watched too. It must not be readable because no further connection is
    // waiting.
    FD_SET(server, &readable);
    timeval wait{5000, 0};
    // The first argument of select is 0 here, and the sets alone decide what is watched. One
    // socket is ready.
    EXPECT_EQ(select(0, &readable, nullptr, nullptr, &wait), 1);
    EXPECT_TRUE(FD_ISSET(peer, &readable));
    EXPECT_FALSE(FD_ISSET(server, &readable));
    char buf[8];
    EXPECT_EQ(recv(peer, buf, sizeof buf, 0), 5);

    // Non-blocking with nothing to read, then a receive time-out.
    ULONG on = 1;
    // FIONBIO with 1 makes the socket non-blocking. A receive with no data fails with
    // WSAEWOULDBLOCK instead of waiting.
    EXPECT_EQ(ioctlsocket(peer, FIONBIO, &on), 0);
    EXPECT_EQ(recv(peer, buf, sizeof buf, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    on = 0;
    EXPECT_EQ(ioctlsocket(peer, FIONBIO, &on), 0);
    DWORD timeout = 10;
    // The value is read back unchanged at 629, then used by the blocking receive at 631.
    ASSERT_EQ(setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout), 0);
    DWORD got = 0;
    int len = sizeof got;
    ASSERT_EQ(getsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&got), &len), 0);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(recv(peer, buf, sizeof buf, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);

    closesocket(peer);
    closesocket(client);
    closesocket(server);  // the port is closed now
    SOCKET late = socket(AF_INET, SOCK_STREAM, 0);
    // After the listener is closed, a new connect to its port is refused.
    EXPECT_EQ(connect(late, reinterpret_cast<sockaddr*>(&to), sizeof to), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    closesocket(late);
    // A second close of the same socket fails with WSAENOTSOCK.
    EXPECT_EQ(closesocket(late), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

// A call that a signal interrupts goes on, as Winsock never reports an
// interruption: with the time-out that is left, so that signals coming one
// after another never make it wait longer than its time-out. Each row's call
// runs on a thread that a handler without SA_RESTART interrupts every
// millisecond (as the end of a program this process started does, when a
// handler for it is installed) until the call has ended.
std::atomic<int> g_interruptions{0};
// Only counts deliveries. The counter is atomic because the handler runs on the interrupted thread
// while the test thread reads it.
void CountInterruption(int) { ++g_interruptions; }

TEST_F(WinsockTest, AnInterruptedCallGoesOnWithTheTimeLeft) {
    // The previous handler is kept in `was` and restored at 833.
    struct sigaction handler {}, was{};
    handler.sa_handler = &CountInterruption;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = 0;  // no SA_RESTART: every blocked call is interrupted
    ASSERT_EQ(sigaction(SIGUSR1, &handler, &was), 0);

    // A UDP socket bound on loopback, and its address.
    auto boundUdp = [](sockaddr_in& at) {
        // Binds to port 0 on loopback, then writes the chosen port into `at` in network byte
        // order.
        SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        at = Addr("127.0.0.1", 0);
        EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        at.sin_port = htons(LocalPort(s));
        return s;
    };
    // A TCP socket listening on loopback, and its address; the connections it
    // takes receive into `receiveBuffer` bytes when given.
    auto listening = [](sockaddr_in& at, int receiveBuffer = 0) {
        // The receive buffer is set on the listening socket before bind and listen, for the
        // connections it will accept.
        const SOCKET server = socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) {
            EXPECT_EQ(setsockopt(server, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer),
                                 sizeof receiveBuffer),
                      0);
        }
        at = Addr("127.0.0.1", 0);
        EXPECT_EQ(bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        EXPECT_EQ(listen(server, 1), 0);
        at.sin_port = htons(LocalPort(server));
        return server;
    };
    auto setTimeout = [](SOCKET s, int option, DWORD virtualMs) {
        EXPECT_EQ(setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&virtualMs), sizeof virtualMs), 0);
    };
    constexpr DWORD kTimeout = 200000;  // virtual ms: 0.2 s at the test clock
    struct Row {
        const char* what;
        // Prepares the sockets; gives the call (its result and WSAGetLastError
        // afterwards) and what comes from outside after the interruptions.
        std::function<void(std::function<int(int&)>&, std::function<void()>&, std::vector<SOCKET>&)> make;
        int result;  // -1: SOCKET_ERROR
        int error;
    };
    const std::vector<Row> rows = {
        {"a receive that runs out of its time-out",
         [&](auto& call, auto&, auto& sockets) {
             sockaddr_in at{};
             const SOCKET s = boundUdp(at);
             sockets.push_back(s);
             setTimeout(s, SO_RCVTIMEO, kTimeout);
             call = [s](int& error) {
                 char buffer[16];
                 const int n = recv(s, buffer, sizeof buffer, 0);
                 error = WSAGetLastError();
                 return n;
             };
         },
         -1, WSAETIMEDOUT},
        {"a receive without a time-out, answered after the interruptions",
         [&](auto& call, auto& after, auto& sockets) {
             sockaddr_in at{};
             const SOCKET s = boundUdp(at);
             sockets.push_back(s);
             call = [s](int& error) {
                 char buffer[16];
                 sockaddr_in from{};
                 int length = sizeof from;
                 const int n = recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
                 error = WSAGetLastError();
                 return n;
             };
             after = [s, at] {
                 EXPECT_EQ(sendto(s, "ping", 4, 0, reinterpret_cast<const sockaddr*>(&at), sizeof at), 4);
             };
         },
         4, 0},
        {"a send that runs out of its time-out (the peer reads nothing)",
         [&](auto& call, auto&, auto& sockets) {
             // Small buffers of fixed sizes (the system grows others as data
             // comes) on both ends.
             const int small = 8192;
             sockaddr_in at{};
             const SOCKET server = listening(at, small);
             const SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
             EXPECT_EQ(setsockopt(client, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&small), sizeof small), 0);
             EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
             const SOCKET peer = accept(server, nullptr, nullptr);
             sockets.insert(sockets.end(), {server, client, peer});
             // Both buffers full: a blocking send can queue nothing more. What
             // the loopback moves on to the peer a moment later frees room in
             // the sender's buffer, until the peer's is full: filled until the
             // socket stays unwritable for a fifth of a second.
             ULONG on = 1;
             // Non-blocking while filling: sends stop with WSAEWOULDBLOCK instead of blocking on
             // the test thread.
             EXPECT_EQ(ioctlsocket(client, FIONBIO, &on), 0);
             static char block[65536];
             for (;;) {
                 while (send(client, block, sizeof block, 0) != SOCKET_ERROR) {}
                 EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
                 fd_set writable;
                 FD_ZERO(&writable);
                 FD_SET(client, &writable);
                 timeval wait{200, 0};  // virtual seconds
                 // The loop ends when select finds the socket still unwritable after the wait
                 // (result 0). Otherwise the loopback has freed room and the loop fills again.
                 if (select(0, nullptr, &writable, nullptr, &wait) == 0) break;
             }
             on = 0;
             EXPECT_EQ(ioctlsocket(client, FIONBIO, &on), 0);
             // Blocking again with the send time-out, so the next 65536-byte send waits and then
             // times out.
             setTimeout(client, SO_SNDTIMEO, kTimeout);
             call = [client](int& error) {
                 const int n = send(client, block, sizeof block, 0);
                 error = WSAGetLastError();
                 return n;
             };
         },
         -1, WSAETIMEDOUT},
        {"a connection accepted after the interruptions",
         [&](auto& call, auto& after, auto& sockets) {
             sockaddr_in at{};
             const SOCKET server = listening(at);
             const SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
             sockets.insert(sockets.end(), {server, client});
             call = [server](int& error) {
                 const SOCKET peer = accept(server, nullptr, nullptr);
                 error = WSAGetLastError();
                 if (peer == INVALID_SOCKET) return -1;
                 closesocket(peer);
                 return 1;
             };
             after = [client, at] {
                 EXPECT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
             };
         },
         1, 0},
        {"a select that runs out of its time-out",
         [&](auto& call, auto&, auto& sockets) {
             sockaddr_in at{};
             const SOCKET s = boundUdp(at);
             sockets.push_back(s);
             call = [s](int& error) {
                 fd_set readable;
                 FD_ZERO(&readable);
                 FD_SET(s, &readable);
                 // 200000 / 1000 = 200 seconds of select time, the same span as kTimeout in the
                 // other rows.
                 timeval wait{static_cast<long>(kTimeout / 1000), 0};
                 const int n = select(0, &readable, nullptr, nullptr, &wait);
                 error = WSAGetLastError();
                 return n;
             };
         },
         0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::function<int(int&)> call;
        std::function<void()> after;
        std::vector<SOCKET> sockets;
        // Each row fills in its own call, its `after` step and the sockets to close.
        row.make(call, after, sockets);
        std::atomic<bool> ended{false};
        int result = 0, error = -1;
        // The call runs on its own thread, so that thread alone receives the signals.
        std::thread caller([&] {
            result = call(error);
            ended = true;
        });
        // Interrupted every millisecond until the call ends: a hundred times
        // before what comes from outside, then on. Without the time that is
        // left a call with a time-out would never end; that is a failure at
        // ten seconds (the time-outs are a fifth of one).
        g_interruptions = 0;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // One signal per millisecond. The 100th round first runs `after`, if the row has one.
        for (int sent = 0; !ended && std::chrono::steady_clock::now() < limit; ++sent) {
            if (sent == 100 && after) after();
            // pthread_kill aims the signal at the caller thread only.
            pthread_kill(caller.native_handle(), SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(ended.load()) << "the call did not end";
        // If the time limit hit, `after` still runs, so a call waiting for it can end and the join
        // does not hang.
        if (!ended && after) after();
        caller.join();
        // At least one signal must have arrived, or the row would not have tested an interruption.
        EXPECT_GT(g_interruptions.load(), 0);
        // Rows write -1 for SOCKET_ERROR.
        EXPECT_EQ(result, row.result == -1 ? SOCKET_ERROR : row.result);
        EXPECT_EQ(error, row.error);
        for (SOCKET s : sockets) closesocket(s);
    }
    // Restores the earlier handler for SIGUSR1.
    sigaction(SIGUSR1, &was, nullptr);
}

TEST_F(WinsockTest, NamesComeFromTheHostTable) {
    AddHost("printer1", "127.0.0.5");
    struct Case {
        const char* name;
        const char* hName;  // nullptr: not found
        const char* address;
    };
    const Case cases[] = {
        {"PRINTER1", "printer1", "127.0.0.5"}, {"localhost", "localhost", "127.0.0.1"},
        {"ordal-pc", "ORDAL-PC", "127.0.0.1"}, {"127.0.0.44", "127.0.0.44", "127.0.0.44"},
        {"www.example.com", nullptr, nullptr}, {"printer2", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        hostent* h = gethostbyname(c.name);
        if (!c.hName) {
            EXPECT_EQ(h, nullptr) << c.name;
            EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND) << c.name;
            continue;
        }
        ASSERT_NE(h, nullptr) << c.name;
        EXPECT_STREQ(h->h_name, c.hName);
        EXPECT_EQ(h->h_addrtype, AF_INET);
        EXPECT_EQ(h->h_length, 4);
        in_addr a;
        std::memcpy(&a, h->h_addr, 4);
        EXPECT_STREQ(inet_ntoa(a), c.address) << c.name;
        // Each found name has exactly one address.
        EXPECT_EQ(h->h_addr_list[1], nullptr);
    }
    ULONG addr = inet_addr("127.0.0.5");
    // The reverse lookup finds the table name. An address with no host row gives null.
    hostent* back = gethostbyaddr(reinterpret_cast<const char*>(&addr), 4, AF_INET);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->h_name, "printer1");
    addr = inet_addr("127.0.0.99");
    EXPECT_EQ(gethostbyaddr(reinterpret_cast<const char*>(&addr), 4, AF_INET), nullptr);

    char name[64];
    ASSERT_EQ(gethostname(name, sizeof name), 0);
    EXPECT_STREQ(name, "ORDAL-PC");
    // A 4-byte buffer cannot hold the name, so the call fails with WSAEFAULT.
    EXPECT_EQ(gethostname(name, 4), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* result = nullptr;
    // The service "snmp" resolves to port 161. The canonical name is the stored spelling of the
    // host.
    ASSERT_EQ(getaddrinfo("Printer1", "snmp", &hints, &result), 0);
    auto* in = reinterpret_cast<sockaddr_in*>(result->ai_addr);
    EXPECT_STREQ(inet_ntoa(in->sin_addr), "127.0.0.5");
    EXPECT_EQ(ntohs(in->sin_port), 161);
    EXPECT_STREQ(result->ai_canonname, "printer1");
    EXPECT_EQ(result->ai_next, nullptr);
    freeaddrinfo(result);
    // getaddrinfo returns the error code itself.
    EXPECT_EQ(getaddrinfo("nowhere", "161", nullptr, &result), WSAHOST_NOT_FOUND);
    ADDRINFOW* wide = nullptr;
    // The wide form takes the port as UTF-16 text.
    ASSERT_EQ(GetAddrInfoW(u"localhost", u"8080", nullptr, &wide), 0);
    EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in*>(wide->ai_addr)->sin_port), 8080);
    FreeAddrInfoW(wide);
}

// The narrow name functions take and give names in the machine's ANSI code
// page (1252 here), as the wide ones take UTF-16: "drucker-büro" is
// "drucker-b\xFCro" to a narrow caller.
TEST_F(WinsockTest, NarrowNamesAreInTheAnsiCodePage) {
    // The name is stored from UTF-8. Narrow callers must pass its ANSI bytes.
    AddHost("drucker-b\u00fcro", "127.0.0.6");
    const char* ansi = "drucker-b\xFCro";
    hostent* h = gethostbyname(ansi);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, ansi);
    ULONG addr = inet_addr("127.0.0.6");
    h = gethostbyaddr(reinterpret_cast<const char*>(&addr), 4, AF_INET);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, ansi);
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    addrinfo* result = nullptr;
    // Upper-case ANSI text still matches, so case folding covers this non-ASCII letter too.
    ASSERT_EQ(getaddrinfo("DRUCKER-B\xDCRO", nullptr, &hints, &result), 0);
    EXPECT_STREQ(inet_ntoa(reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr), "127.0.0.6");
    EXPECT_STREQ(result->ai_canonname, ansi);
    freeaddrinfo(result);
    ADDRINFOW* wide = nullptr;
    ASSERT_EQ(GetAddrInfoW(u"drucker-b\u00fcro", nullptr, nullptr, &wide), 0);
    EXPECT_STREQ(inet_ntoa(reinterpret_cast<sockaddr_in*>(wide->ai_addr)->sin_addr), "127.0.0.6");
    FreeAddrInfoW(wide);
    EXPECT_EQ(gethostbyname("drucker-b\xC3\xBCro"), nullptr);  // its UTF-8 bytes are another name
}

TEST_F(MachineTest, WinsockStartupAndCleanup) {
    SetLastError(0);
    // Before WSAStartup, socket and name calls fail with WSANOTINITIALISED.
    EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(gethostbyname("localhost"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    struct Case {
        WORD requested;
        int result;
        WORD version;
    };
    // Requests above 2.2 are given 2.2. Requests below 1.1 are refused with WSAVERNOTSUPPORTED and
    // version 0.
    const Case cases[] = {{MAKEWORD(1, 1), 0, MAKEWORD(1, 1)},
                          {MAKEWORD(2, 0), 0, MAKEWORD(2, 0)},
                          {MAKEWORD(2, 2), 0, MAKEWORD(2, 2)},
                          {MAKEWORD(3, 0), 0, MAKEWORD(2, 2)},
                          {MAKEWORD(1, 0), WSAVERNOTSUPPORTED, 0},
                          {MAKEWORD(0, 9), WSAVERNOTSUPPORTED, 0}};
    int started = 0;
    for (const auto& c : cases) {
        WSADATA data{};
        EXPECT_EQ(WSAStartup(c.requested, &data), c.result) << std::hex << c.requested;
        if (c.result == 0) {
            // Counts only successful starts, because each needs its own WSACleanup.
            ++started;
            EXPECT_EQ(data.wVersion, c.version);
            EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
        }
    }
    for (int i = 0; i < started; ++i) EXPECT_EQ(WSACleanup(), 0);
    // One cleanup more than the number of starts fails with WSANOTINITIALISED.
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(WinsockAddresses, InetAddrAndByteOrder) {
    struct Case {
        const char* text;
        ULONG hostOrder;
    };
    // Short forms fill the last part into the low bits: "10.1" gives 0x0A000001 and "127.1.2"
    // gives 0x7F010002. Hex and octal parts and a single number are accepted too.
    const Case cases[] = {
        {"127.0.0.1", 0x7F000001},   {"192.168.1.20", 0xC0A80114}, {"10.1", 0x0A000001},
        {"127.1.2", 0x7F010002},     {"0x7f.0.0.1", 0x7F000001},   {"0177.0.0.1", 0x7F000001},
        {"2130706433", 0x7F000001},  {"1.2.3.256", INADDR_NONE},    {"1.2.3.4.5", INADDR_NONE},
        {"", INADDR_NONE},           {"printer1", INADDR_NONE},     {"1.2.3.", INADDR_NONE},
        {"255.255.255.255", 0xFFFFFFFF},
    };
    // inet_addr returns network byte order, so ntohl turns it into the host-order values in the
    // table.
    for (const auto& c : cases) EXPECT_EQ(ntohl(inet_addr(c.text)), c.hostOrder) << c.text;
    EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);
    EXPECT_EQ(htons(0x0102), 0x0201);
    EXPECT_EQ(htonl(0x01020304u), 0x04030201u);
    in_addr a;
    a.s_addr = inet_addr("127.0.0.5");
    // s_b1 is the first byte in memory, which is the first dotted number, 127.
    EXPECT_EQ(a.S_un.S_un_b.s_b1, 127);
    EXPECT_EQ(a.S_un.S_un_b.s_b4, 5);
    EXPECT_STREQ(inet_ntoa(a), "127.0.0.5");
}

}  // namespace net_winsock_test
