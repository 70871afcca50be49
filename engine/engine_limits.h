// Every limit of the engine, each with the reason for its value. The
// service's own are in src/base/limits.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fontengine::limits {

// The most bytes a set is opened over: 4 GiB less one. Every offset and
// length in an sfnt file is 32 bits, so no font needs more, and a face shown
// to the platform's engine alone keeps its tables where they lie, within
// that. The same on every platform.
inline constexpr std::uint64_t kMostSetBytes = 0xFFFFFFFF;

// How many bytes of `name` tables the faces of one file may read in all:
// kNameBytesPerFileByte times the file's size, and kNameBytesBeyondFile more.
// Each face's name table is read (as far as it can matter), and the faces of
// a collection may have directories of their own that all point at one
// large name table:
// without a bound a file of a few megabytes would cost minutes. The faces of
// a real collection read far less.
inline constexpr std::size_t kNameBytesPerFileByte = 16;
inline constexpr std::size_t kNameBytesBeyondFile = std::size_t{16} << 20;

}  // namespace fontengine::limits
