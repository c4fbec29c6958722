// The virtual-table slot of a member-function pointer, for the tests that walk
// a class's table of operations. On the Itanium C++ ABI (GCC and Clang on
// Linux) a pointer to a virtual member holds 1 plus the slot's byte offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace enginetest {

template <class F>
std::ptrdiff_t VtableSlot(F member) {
    struct Representation {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    } representation;
    static_assert(sizeof(F) == sizeof(Representation));
    std::memcpy(&representation, &member, sizeof representation);
    if ((representation.pointer & 1) == 0) return -1;  // not virtual
    return static_cast<std::ptrdiff_t>((representation.pointer - 1) / sizeof(void*));
}

// The destructor takes the first two slots (complete and deleting).
constexpr std::ptrdiff_t kFirstSlotAfterDestructor = 2;

}  // namespace enginetest
