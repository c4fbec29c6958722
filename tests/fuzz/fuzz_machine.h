// Support of the fuzz targets: a machine folder of the fuzzing process's own,
// and inputs placed in it as files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzsupport {

// Creates a fresh machine for this process once (removed when it ends) and uses it.
void UseOwnMachine();

// Writes `size` bytes as the file `windowsPath` (on drive C:, its folder made)
// and gives it a modification time of its own, so that readers that keep a
// parsed file by its size and time read it again.
void PutFile(std::string_view windowsPath, const uint8_t* data, size_t size);

// Removes a folder of drive C: with everything in it.
void RemoveFolder(std::string_view windowsPath);

// The input as UTF-16 units (pairs of bytes, little-endian; an odd last byte is dropped).
std::u16string Units(const uint8_t* data, size_t size);

}  // namespace fuzzsupport
