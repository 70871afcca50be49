// Turns the raw bytes of a name table entry into UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fontengine {

// UTF-16 big-endian, as the Windows and Unicode platforms store names.
// An unpaired surrogate becomes U+FFFD; U+0000 is dropped, since names are
// handed out NUL-terminated; a trailing odd byte is ignored.
std::string Utf16BeToUtf8(const std::uint8_t* bytes, std::size_t length);

// Mac OS Roman, as the Macintosh platform's Roman encoding stores names.
// NUL bytes are dropped.
std::string MacRomanToUtf8(const std::uint8_t* bytes, std::size_t length);

// ASCII out of bytes in an encoding not read otherwise: ASCII bytes stay, NUL
// bytes (the high halves of 16-bit ASCII) are dropped, and every other byte
// becomes U+FFFD.
std::string AsciiToUtf8(const std::uint8_t* bytes, std::size_t length);

}  // namespace fontengine
