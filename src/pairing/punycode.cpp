/*
 * Converts host names between Unicode and their ASCII form, label by label, with the Punycode of
 * RFC 3492. HostToAscii lower-cases ASCII letters and encodes each label that holds other
 * characters; HostToUnicode goes back, but only for labels that pass Showable and encode again to
 * the same text. PunycodeEncode and PunycodeDecode step through the same values of n and bias, so
 * a change to Threshold or Adapt affects both. Malformed or overflowing input gives nullopt, while
 * HostToUnicode keeps such a label as it was.
 */
#include "pairing/punycode.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/unicode.h"

namespace fontloop {
namespace {

// The parameters of RFC 3492 section 5.
constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 0x80;
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
constexpr std::string_view kAcePrefix = "xn--";

// Sets the next bias from the delta just coded. With delta 2000, 10 points and `first` false: 1000
// plus 1000 / 10 is 1100; that is above 455, so it becomes 31 with k 36, and the result is 36 + 36
// * 31 / 69 = 52.
std::uint32_t Adapt(std::uint32_t delta, std::uint32_t points, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

char Digit(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

// A digit's value, either case, or kBase for a byte that is none.
std::uint32_t DigitValue(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a');
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 26);
  return kBase;
}

// Keeps the threshold between 1 and 26, so kBase - t is at least 10 and can be divided by. With
// bias 52, k = 36, 72 and 108 give 1, 20 and 26.
std::uint32_t Threshold(std::uint32_t k, std::uint32_t bias) {
  return k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
}

bool StartsWithAce(std::string_view label) {
  if (label.size() < kAcePrefix.size()) return false;
  for (std::size_t i = 0; i < kAcePrefix.size(); ++i) {
    const char c = label[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != kAcePrefix[i]) return false;
  }
  return true;
}

// What a decoded label may hold to be shown: letters, marks and digits of a
// script, or "-". Anything else (dots of other scripts, spaces, controls,
// bidirectional and joining controls, symbols, unassigned code points) keeps
// the label in its ASCII form.
bool Showable(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  if (c < 0xA0 || unicode::IsWhiteSpace(c)) return false;
  const int script = unicode::ScriptOf(c);
  if (script == unicode::kScriptUnknown) return false;
  // Common holds punctuation and symbols, formatting controls among them;
  // of it only the full-width digits are let through.
  if (script == unicode::kScriptCommon) return c >= 0xFF10 && c <= 0xFF19;
  return true;
}

// Calls `each` with a label and whether a dot follows it: "a.b." gives "a" and "b" with true, then
// an empty label with false, so a trailing dot survives.
template <class Each>
void ForEachLabel(std::string_view host, Each each) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = host.find('.', start);
    each(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start),
         dot != std::string_view::npos);
    if (dot == std::string_view::npos) return;
    start = dot + 1;
  }
}

}  // namespace

// Copies the ASCII characters, then codes where the others go, in order of code point. For "b",
// U+00FC, "cher": "bcher-" comes first, then delta is (252 - 128) * 6 = 744, plus 1 for the "b" in
// front. 745 becomes the digits 10, 21 and 0, giving "bcher-kva".
std::optional<std::string> PunycodeEncode(std::u32string_view label) {
  std::string out;
  for (const char32_t c : label)
    if (c < 0x80) out += static_cast<char>(c);
  const std::uint32_t basic = static_cast<std::uint32_t>(out.size());
  if (basic > 0) out += '-';
  std::uint32_t n = kInitialN;
  std::uint32_t delta = 0;
  std::uint32_t bias = kInitialBias;
  std::uint32_t handled = basic;
  while (handled < label.size()) {
    std::uint32_t m = kMax;
    for (const char32_t c : label)
      if (c >= n && c < m) m = c;
    // Tested by division, since the product on the next line could itself wrap round.
    if (m - n > (kMax - delta) / (handled + 1)) return std::nullopt;
    delta += (m - n) * (handled + 1);
    n = m;
    for (const char32_t c : label) {
      // Steps over a character placed already; a delta of 0 after the increment means it wrapped.
      if (c < n && ++delta == 0) return std::nullopt;
      if (c != n) continue;
      std::uint32_t q = delta;
      for (std::uint32_t k = kBase;; k += kBase) {
        const std::uint32_t t = Threshold(k, bias);
        if (q < t) break;
        out += Digit(t + (q - t) % (kBase - t));
        q = (q - t) / (kBase - t);
      }
      out += Digit(q);
      bias = Adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return out;
}

// Runs the encoder backwards: "bcher-kva" reads 10 + 21 * 35 = 745, and with 6 places 745 / 6
// moves n by 124 to U+00FC, while the remainder 1 is the position.
std::optional<std::u32string> PunycodeDecode(std::string_view ascii) {
  for (const char c : ascii)
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  std::u32string out;
  const std::size_t last_dash = ascii.rfind('-');
  std::size_t in = 0;
  if (last_dash != std::string_view::npos) {
    for (std::size_t i = 0; i < last_dash; ++i) out += static_cast<char32_t>(ascii[i]);
    in = last_dash + 1;
  }
  std::uint32_t n = kInitialN;
  std::uint32_t i = 0;
  std::uint32_t bias = kInitialBias;
  while (in < ascii.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (in >= ascii.size()) return std::nullopt;
      const std::uint32_t digit = DigitValue(ascii[in++]);
      if (digit >= kBase || digit > (kMax - i) / w) return std::nullopt;
      i += digit * w;
      const std::uint32_t t = Threshold(k, bias);
      if (digit < t) break;
      if (w > kMax / (kBase - t)) return std::nullopt;
      w *= kBase - t;
    }
    const auto length = static_cast<std::uint32_t>(out.size() + 1);
    // i is at least 1 after an insertion, so old_i is 0 for the first one alone, matching the
    // encoder's test.
    bias = Adapt(i - old_i, length, old_i == 0);
    if (i / length > kMax - n) return std::nullopt;
    n += i / length;
    i %= length;
    // Surrogates and values past U+10FFFF are no characters and have no valid UTF-8.
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    out.insert(out.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  return out;
}

std::optional<std::string> HostToAscii(std::string_view host) {
  std::string out;
  bool ok = true;
  // ForEachLabel cannot be stopped early, so once `ok` is false the remaining labels add nothing.
  ForEachLabel(host, [&](std::string_view label, bool more) {
    std::u32string points;
    bool ascii = true;
    for (std::size_t at = 0; at < label.size() && ok;) {
      const auto d = unicode::DecodeUtf8(label, at);
      ok = d.valid;
      const char32_t c = d.code_point;
      points += c >= 'A' && c <= 'Z' ? c + 32 : c;
      ascii = ascii && c < 0x80;
      at += d.length;
    }
    if (!ok) return;
    // A label that starts with "xn--" already is ASCII and passes through here, lower-cased but
    // not decoded.
    if (ascii) {
      for (const char32_t c : points) out += static_cast<char>(c);
    } else if (const auto encoded = PunycodeEncode(points)) {
      out += kAcePrefix;
      out += *encoded;
    } else {
      ok = false;
    }
    if (more) out += '.';
  });
  if (!ok) return std::nullopt;
  return out;
}

std::string HostToUnicode(std::string_view host) {
  std::string out;
  ForEachLabel(host, [&](std::string_view label, bool more) {
    // Without the prefix, or when decoding fails, `decoded` is empty and the label is copied
    // unchanged.
    const auto decoded = StartsWithAce(label) ? PunycodeDecode(label.substr(kAcePrefix.size())) : std::nullopt;
    // A label of ASCII alone is never written as Punycode.
    bool show = decoded && std::any_of(decoded->begin(), decoded->end(), [](char32_t c) { return c >= 0x80; });
    for (std::size_t i = 0; show && i < decoded->size(); ++i) show = Showable((*decoded)[i]);
    // Only the one Punycode of a label names it: "xn--" before another
    // spelling of the same code points (upper case digits, say) is no name a
    // browser makes.
    if (show) {
      const auto again = PunycodeEncode(*decoded);
      show = again && label.substr(kAcePrefix.size()) == *again;
    }
    if (show) {
      for (const char32_t c : *decoded) unicode::AppendUtf8(out, c);
    } else {
      out += label;
    }
    if (more) out += '.';
  });
  return out;
}

}  // namespace fontloop
