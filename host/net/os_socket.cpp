/*
 * Implements the Linux half of Winsock on IPv4 sockets, and each call reports failure as a negated
 * Winsock code built by Fail from errno. A blocking call that a signal interrupts goes on through
 * GoOnAfterSignals. It rereads the socket's own SO_RCVTIMEO or SO_SNDTIMEO with TimeoutMs and
 * waits for the time left with WaitReady, timed by the monotonic NowMs. Addresses and ports go
 * into sockaddr_in by Address unchanged, so callers keep them in network order. Option names go
 * through Level to a Linux level and name, and Poll turns each item's asked read, write and except
 * into poll flags and back.
 */
#include "host/net/os_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace host::net::os {
namespace {

// Uses the monotonic clock, so a change of the wall clock never stretches or cuts a time-out; 5 s
// and 250,000,000 ns give 5250 ms.
long long NowMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The socket's time-out for receiving (or sending) in milliseconds, 0 for none.
long long TimeoutMs(int fd, bool receiving) {
    timeval tv{};
    socklen_t length = sizeof tv;
    if (::getsockopt(fd, SOL_SOCKET, receiving ? SO_RCVTIMEO : SO_SNDTIMEO, &tv, &length) != 0) return 0;
    // Microseconds are rounded up, so 1 s and 500 µs give 1001 ms and a short time-out never
    // becomes 0, which would mean none.
    return static_cast<long long>(tv.tv_sec) * 1000 + (tv.tv_usec + 999) / 1000;
}

// Waits until the socket can be read (or written), at most `leftMs` (-1 for
// ever), going on through signals with the time left: 1 ready, 0 the time is
// over, -1 failed (errno).
int WaitReady(int fd, bool receiving, long long leftMs) {
    // The end is fixed once, so each retry after a signal waits only what is left: a 2000 ms wait
    // cut at 1500 ms polls again for 500 ms.
    const long long end = NowMs() + leftMs;
    for (;;) {
        pollfd p{fd, static_cast<short>(receiving ? POLLIN : POLLOUT), 0};
        // A negative leftMs is passed as -1, which makes poll wait without limit.
        const int n = ::poll(&p, 1, leftMs < 0 ? -1 : static_cast<int>(leftMs));
        if (n >= 0) return n > 0 ? 1 : 0;
        if (errno != EINTR) return -1;
        if (leftMs >= 0 && (leftMs = end - NowMs()) <= 0) return 0;
    }
}

// A blocking socket call that a signal interrupted goes on, as Winsock never
// reports an interruption: it waits with what is left of the socket's
// time-out and is made again without blocking; when the time is over it
// reports the time-out (EAGAIN) as the call itself would have. `call(more)`
// makes the call with the flags `more` (MSG_DONTWAIT when it must not block).
template <class Call>
ssize_t GoOnAfterSignals(int fd, bool receiving, Call call) {
    // The start is taken before the first call, so the time spent blocked in it counts against the
    // socket's time-out.
    const long long startedMs = NowMs();
    // The first try blocks as the socket itself would; only an interruption leads into the loop.
    ssize_t n = call(0);
    if (n >= 0 || errno != EINTR) return n;
    const long long timeout = TimeoutMs(fd, receiving);
    for (;;) {
        long long left = -1;
        // A time-out of 0 leaves left at -1, an endless wait; otherwise a socket with 3000 ms
        // whose call was cut after 3100 ms reports EAGAIN at once.
        if (timeout > 0 && (left = startedMs + timeout - NowMs()) <= 0) {
            errno = EAGAIN;
            return -1;
        }
        const int ready = WaitReady(fd, receiving, left);
        if (ready < 0) return -1;
        if (ready == 0) {
            errno = EAGAIN;
            return -1;
        }
        // MSG_DONTWAIT keeps a retry from blocking past the time already measured by WaitReady.
        n = call(MSG_DONTWAIT);
        // Another thread may have taken what made the socket ready: wait again.
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return n;
    }
}

// errno → Winsock error code (WSAE*), negated.
int Fail() {
    // The default sends any errno not listed to the same code as EINVAL; EAGAIN is the code that
    // TimedOut in winsock.cpp turns into a time-out.
    switch (errno) {
        case EINTR: return -10004;
        case EBADF: return -10038;
        case EACCES: case EPERM: return -10013;
        case EFAULT: return -10014;
        case EINVAL: return -10022;
        case EMFILE: case ENFILE: return -10024;
        case EAGAIN: return -10035;
        case EINPROGRESS: return -10036;
        case EALREADY: return -10037;
        case ENOTSOCK: return -10038;
        case EDESTADDRREQ: return -10039;
        case EMSGSIZE: return -10040;
        case EPROTOTYPE: return -10041;
        case ENOPROTOOPT: return -10042;
        case EPROTONOSUPPORT: return -10043;
        case EOPNOTSUPP: return -10045;
        case EAFNOSUPPORT: return -10047;
        case EADDRINUSE: return -10048;
        case EADDRNOTAVAIL: return -10049;
        case ENETDOWN: return -10050;
        case ENETUNREACH: return -10051;
        case ENETRESET: return -10052;
        case ECONNABORTED: return -10053;
        case ECONNRESET: case EPIPE: return -10054;
        case ENOBUFS: case ENOMEM: return -10055;
        case EISCONN: return -10056;
        case ENOTCONN: return -10057;
        case ESHUTDOWN: return -10058;
        case ETIMEDOUT: return -10060;
        case ECONNREFUSED: return -10061;
        case EHOSTUNREACH: return -10065;
        default: return -10022;
    }
}

sockaddr_in Address(std::uint32_t address, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = port;
    return a;
}

// Has no default case, so any Option value outside the enumerators returns false, which SetOption
// and GetOption report as the same code Fail gives for ENOPROTOOPT.
bool Level(Option option, int& level, int& name) {
    switch (option) {
        case Option::ReuseAddr: level = SOL_SOCKET, name = SO_REUSEADDR; return true;
        case Option::Broadcast: level = SOL_SOCKET, name = SO_BROADCAST; return true;
        case Option::KeepAlive: level = SOL_SOCKET, name = SO_KEEPALIVE; return true;
        case Option::ReceiveBuffer: level = SOL_SOCKET, name = SO_RCVBUF; return true;
        case Option::SendBuffer: level = SOL_SOCKET, name = SO_SNDBUF; return true;
        case Option::Type: level = SOL_SOCKET, name = SO_TYPE; return true;
        case Option::Error: level = SOL_SOCKET, name = SO_ERROR; return true;
        case Option::NoDelay: level = IPPROTO_TCP, name = TCP_NODELAY; return true;
    }
    return false;
}

}  // namespace

// Type 1 is a stream and any other value a datagram socket; SOCK_CLOEXEC keeps the descriptor from
// passing into programs started by exec.
int Socket(int type, int protocol) {
    int fd = ::socket(AF_INET, (type == 1 ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, protocol);
    return fd < 0 ? Fail() : fd;
}

void Close(int fd) { ::close(fd); }

int Connect(int fd, std::uint32_t address, std::uint16_t port) {
    sockaddr_in a = Address(address, port);
    const long long started = NowMs();
    // A connect cut by a signal goes on in the kernel, so it is not made again.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return 0;
    if (errno != EINTR) return Fail();
    // An interrupted connect goes on in the background: wait for its end with
    // the time left, and take its outcome.
    const long long timeout = TimeoutMs(fd, false);
    // With a 3000 ms time-out and 1200 ms gone the wait is 1800 ms; past the time-out it is 0, so
    // poll answers at once; no time-out waits for ever.
    const long long left = timeout > 0 ? std::max(0LL, started + timeout - NowMs()) : -1;
    const int ready = WaitReady(fd, false, left);
    if (ready < 0) return Fail();
    if (ready == 0) {
        errno = ETIMEDOUT;
        return Fail();
    }
    int error = 0;
    socklen_t length = sizeof error;
    // Once the socket is writable, SO_ERROR holds the outcome of the connect that was cut: 0 means
    // connected.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return Fail();
    if (error == 0) return 0;
    errno = error;
    return Fail();
}

int Bind(int fd, std::uint32_t address, std::uint16_t port) {
    sockaddr_in a = Address(address, port);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : Fail();
}

int Listen(int fd, int backlog) { return ::listen(fd, backlog) == 0 ? 0 : Fail(); }

int Accept(int fd, std::uint32_t* address, std::uint16_t* port) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    // once ends false only when a retry produced the descriptor.
    bool once = true;  // taken at the first call: blocking, as a new socket is
    const int s = static_cast<int>(GoOnAfterSignals(fd, true, [&](int more) {
        len = sizeof a;
        once = more == 0;
        // Taken again once the socket is ready: without blocking (SOCK_NONBLOCK
        // makes accept4 return at once), the new socket made blocking below.
        return static_cast<ssize_t>(
            ::accept4(fd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC | (once ? 0 : SOCK_NONBLOCK)));
    }));
    if (s < 0) return Fail();
    // A descriptor taken by a retry was made with SOCK_NONBLOCK, which set O_NONBLOCK on the new
    // socket; this clears it, so every accepted socket starts blocking.
    if (!once) SetNonBlocking(s, false);
    if (address) *address = a.sin_addr.s_addr;
    if (port) *port = a.sin_port;
    return s;
}

long Send(int fd, const void* data, std::size_t size, int flags, const std::uint32_t* address,
          const std::uint16_t* port) {
    const sockaddr_in a = Address(address ? *address : 0, port ? *port : 0);
    const ssize_t n = GoOnAfterSignals(fd, false, [&](int more) {
        // Keeps only bit 0x1 of the caller's flags; MSG_NOSIGNAL makes a write to a closed stream
        // fail with EPIPE instead of raising SIGPIPE, and Fail maps EPIPE like ECONNRESET.
        const int f = (flags & 0x1) | MSG_NOSIGNAL | more;
        // With a destination the datagram goes to it; without one the socket's connected peer is
        // used and the zero address built above is unused.
        return address ? ::sendto(fd, data, size, f, reinterpret_cast<const sockaddr*>(&a), sizeof a)
                       : ::send(fd, data, size, f);
    });
    return n < 0 ? Fail() : static_cast<long>(n);
}

long Receive(int fd, void* data, std::size_t size, int flags, bool* truncated, std::uint32_t* address,
             std::uint16_t* port) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    int type = 0;
    socklen_t tl = sizeof type;
    ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &tl);
    int f = flags & 0x3;  // MSG_OOB, MSG_PEEK
    // MSG_TRUNC makes recvfrom return a datagram's full length even when the buffer is shorter,
    // which is how truncation is seen below.
    if (type == SOCK_DGRAM) f |= MSG_TRUNC;
    const ssize_t n = GoOnAfterSignals(fd, true, [&](int more) {
        len = sizeof a;
        return ::recvfrom(fd, data, size, f | more, reinterpret_cast<sockaddr*>(&a), &len);
    });
    if (n < 0) return Fail();
    if (truncated) *truncated = static_cast<std::size_t>(n) > size;
    if (address) *address = a.sin_addr.s_addr;
    if (port) *port = a.sin_port;
    // The count is clamped to the buffer: a 600-byte datagram into 512 bytes sets truncated and
    // returns 512.
    return static_cast<long>(static_cast<std::size_t>(n) > size ? size : static_cast<std::size_t>(n));
}

int Shutdown(int fd, int how) { return ::shutdown(fd, how) == 0 ? 0 : Fail(); }

int SetNonBlocking(int fd, bool on) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return Fail();
    flags = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    return ::fcntl(fd, F_SETFL, flags) == 0 ? 0 : Fail();
}

int SetTimeout(int fd, bool receive, std::uint32_t realMs) {
    timeval tv{};
    tv.tv_sec = realMs / 1000;
    // 1500 ms give 1 s and 500,000 µs; 0 clears the time-out, so the socket blocks without limit.
    tv.tv_usec = static_cast<suseconds_t>((realMs % 1000) * 1000);
    return ::setsockopt(fd, SOL_SOCKET, receive ? SO_RCVTIMEO : SO_SNDTIMEO, &tv, sizeof tv) == 0 ? 0 : Fail();
}

int Pending(int fd, std::uint32_t* bytes) {
    int n = 0;
    // FIONREAD gives the bytes waiting to be read, for a datagram socket the size of the next
    // datagram.
    if (::ioctl(fd, FIONREAD, &n) != 0) return Fail();
    *bytes = static_cast<std::uint32_t>(n);
    return 0;
}

int LocalName(int fd, std::uint32_t* address, std::uint16_t* port) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return Fail();
    *address = a.sin_addr.s_addr;
    *port = a.sin_port;
    return 0;
}

int PeerName(int fd, std::uint32_t* address, std::uint16_t* port) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return Fail();
    *address = a.sin_addr.s_addr;
    *port = a.sin_port;
    return 0;
}

int SetOption(int fd, Option option, int value) {
    int level = 0, name = 0;
    if (!Level(option, level, name)) return -10042;
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : Fail();
}

int GetOption(int fd, Option option, int* value) {
    int level = 0, name = 0;
    if (!Level(option, level, name)) return -10042;
    socklen_t len = sizeof *value;
    return ::getsockopt(fd, level, name, value, &len) == 0 ? 0 : Fail();
}

// Builds one pollfd per item in the same order, so revents of fds[k] answers items[k].
int Poll(std::vector<PollItem>& items, int realMs) {
    std::vector<pollfd> fds;
    for (const auto& i : items)
        fds.push_back(pollfd{i.fd, static_cast<short>((i.read ? POLLIN : 0) | (i.write ? POLLOUT : 0) |
                                                      (i.except ? POLLPRI : 0)),
                             0});
    // Interrupted, the wait goes on with the time left.
    const long long end = NowMs() + realMs;
    int n;
    // A wait cut by a signal is made again with the time left, floored at 0; a negative realMs
    // stays an endless wait on every retry.
    for (int wait = realMs; (n = ::poll(fds.data(), fds.size(), wait)) < 0 && errno == EINTR;) {
        if (realMs < 0) continue;
        wait = static_cast<int>(std::max(0LL, end - NowMs()));
    }
    if (n < 0) return Fail();
    int ready = 0;
    for (size_t k = 0; k < items.size(); ++k) {
        short r = fds[k].revents;
        auto& i = items[k];
        // A closed or failed socket is readable (recv reports it), as on Windows.
        i.canRead = i.read && (r & (POLLIN | POLLHUP | POLLERR));
        // An error makes a socket writable too, so a caller waiting for a connect sees its end.
        i.canWrite = i.write && (r & (POLLOUT | POLLERR));
        i.hasExcept = i.except && (r & POLLPRI);
        // Counts each answered kind apart, so a socket both readable and writable adds 2, as
        // select counts a socket once per set.
        ready += i.canRead + i.canWrite + i.hasExcept;
    }
    return ready;
}

}  // namespace host::net::os
