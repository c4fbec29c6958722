// The Linux side of Winsock: real sockets, called by winsock.cpp only. It is
// kept apart because the Linux socket headers and the Windows declarations
// cannot share a translation unit. Addresses and ports are in network order;
// failures come back as negative Winsock error codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host::net::os {

int Socket(int type, int protocol);  // type 1 stream, 2 datagram; an fd or -code
void Close(int fd);
int Connect(int fd, std::uint32_t address, std::uint16_t port);
int Bind(int fd, std::uint32_t address, std::uint16_t port);
int Listen(int fd, int backlog);
int Accept(int fd, std::uint32_t* address, std::uint16_t* port);  // an fd or -code
long Send(int fd, const void* data, std::size_t size, int flags, const std::uint32_t* address = nullptr,
          const std::uint16_t* port = nullptr);
// `truncated` is set when a datagram was longer than the buffer.
long Receive(int fd, void* data, std::size_t size, int flags, bool* truncated, std::uint32_t* address = nullptr,
             std::uint16_t* port = nullptr);
int Shutdown(int fd, int how);
int SetNonBlocking(int fd, bool on);
int SetTimeout(int fd, bool receive, std::uint32_t realMs);  // 0 = none
int Pending(int fd, std::uint32_t* bytes);                   // FIONREAD
int LocalName(int fd, std::uint32_t* address, std::uint16_t* port);
int PeerName(int fd, std::uint32_t* address, std::uint16_t* port);

enum class Option { ReuseAddr, Broadcast, KeepAlive, ReceiveBuffer, SendBuffer, Type, Error, NoDelay };
int SetOption(int fd, Option option, int value);
int GetOption(int fd, Option option, int* value);

struct PollItem {
    int fd;
    bool read, write, except;            // asked
    bool canRead, canWrite, hasExcept;   // answered
};
// Waits up to `realMs` (-1: without limit); the number of ready items or -code.
int Poll(std::vector<PollItem>& items, int realMs);

}  // namespace host::net::os
