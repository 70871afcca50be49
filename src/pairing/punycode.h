// Punycode (RFC 3492), the encoding of a Unicode domain label in ASCII that
// follows "xn--", and the label-by-label conversion of a host name built on
// it. They serve to show a site's name both as a person reads it and as the
// browser writes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fontloop {

// The Punycode of `label` (code points, not UTF-8), without "xn--"; none
// when the result would overflow (a label far longer than any name has).
std::optional<std::string> PunycodeEncode(std::u32string_view label);

// The code points that `ascii` (without "xn--") encodes; none for anything
// that is not Punycode: a byte outside ASCII, a bad digit, an overflow, a
// code point past U+10FFFF or a surrogate.
std::optional<std::u32string> PunycodeDecode(std::string_view ascii);

// The host in ASCII: each label of `host` (UTF-8, labels split at ".") that
// holds anything beyond ASCII becomes "xn--" and its Punycode, as a browser
// writes it; ASCII letters are lower-cased. None for invalid UTF-8 or a label
// that does not encode. (No mapping of the UTS 46 table is applied: only
// names already in lower case and normalized come out as a browser's.)
std::optional<std::string> HostToAscii(std::string_view host);

// The host as a person reads it: each "xn--" label decoded into UTF-8. A
// label is decoded only when its Punycode is the one HostToAscii gives back,
// and holds nothing but letters, marks and digits of some script and "-";
// otherwise it stays as it is.
std::string HostToUnicode(std::string_view host);

}  // namespace fontloop
