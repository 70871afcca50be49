// The parsers of pairing: the origin rule, Punycode, the ticket, the file of
// paired sites and the body of a pairing post. Each takes any bytes; what it
// accepts it gives back unchanged when written again, and what it shows a
// person is escaped.
//
// The first input byte chooses the parser.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "base/limits.h"
#include "pairing/origin.h"
#include "pairing/pair_body.h"
#include "pairing/pairings.h"
#include "pairing/punycode.h"
#include "pairing/ticket.h"

namespace {

using fontloop::fuzz::Check;

// The text of HTML with its tags taken out.
std::string TextOf(std::string_view html) {
  std::string text;
  bool in_tag = false;
  // A '<' sets the flag before the append test and a '>' clears it after, so both ends of a tag
  // are dropped. A '>' outside a tag is kept: "<b>a</b>>" gives "a>", which lets the caller notice
  // it.
  for (const char c : html) {
    if (c == '<') in_tag = true;
    if (!in_tag) text += c;
    if (c == '>') in_tag = false;
  }
  return text;
}

void CheckOriginRule(std::string_view origin) {
  if (!fontloop::CheckOrigin(origin)) return;
  const auto parts = fontloop::SplitOrigin(origin);
  // The colon is added back only for a non-empty port, so the rebuilt text must match the accepted
  // origin byte for byte.
  const std::string again = std::string(parts.scheme) + "://" + std::string(parts.host) +
                            (parts.port.empty() ? "" : ":" + std::string(parts.port));
  Check(again == origin, "the parts of an accepted origin do not make it again", {origin, again});
  const std::string unicode = fontloop::HostToUnicode(parts.host);
  const auto ascii = fontloop::HostToAscii(unicode);
  Check(ascii && *ascii == parts.host, "the host shown does not lead back to the host", {origin, unicode});
  // The range is a pair of offsets into the Unicode form, not the ASCII host, and it has to run to
  // the end of the name.
  const auto [begin, end] = fontloop::RegistrableDomain(unicode);
  Check(begin <= end && end == unicode.size(), "the registrable domain lies outside the host", {unicode});
  const std::string text = TextOf(fontloop::OriginHtml(origin));
  Check(text.find_first_of("<>\"'") == std::string::npos, "the origin shown holds markup", {origin, text});
}

void CheckPunycode(FuzzedDataProvider& input) {
  const std::string ascii = input.ConsumeRandomLengthString(128);
  if (const auto decoded = fontloop::PunycodeDecode(ascii)) {
    const auto encoded = fontloop::PunycodeEncode(*decoded);
    Check(encoded.has_value(), "a decoded label does not encode", {ascii});
    // The decoded forms are compared, not the labels, because Punycode digits ignore case and two
    // spellings can decode alike.
    Check(fontloop::PunycodeDecode(*encoded) == decoded, "a label does not decode to what it encodes", {ascii, *encoded});
  }
  std::u32string points;
  // A value up to 0x10FFFF takes three bytes of input, so the loop stops before the provider runs
  // short and pads with zeros.
  while (input.remaining_bytes() >= 3 && points.size() < 64)
    points += static_cast<char32_t>(input.ConsumeIntegralInRange<std::uint32_t>(0, 0x10FFFF));
  if (const auto encoded = fontloop::PunycodeEncode(points)) {
    const auto decoded = fontloop::PunycodeDecode(*encoded);
    bool surrogate = false;
    for (const char32_t c : points) surrogate = surrogate || (c >= 0xD800 && c <= 0xDFFF);
    // Surrogates are not Unicode scalar values, so a sequence holding one is encoded and decoded
    // but need not come back equal.
    if (!surrogate) Check(decoded == points, "code points do not come back from their encoding", {*encoded});
  }
}

void CheckTicketText(std::string_view text) {
  const auto ticket = fontloop::ParseTicket(text);
  if (!ticket) return;
  // The expiry is printed in plain decimal, so accepting "007.n.m" would fail here, as it is
  // rebuilt as "7.n.m".
  const std::string again = std::to_string(ticket->expiry) + "." + ticket->nonce + "." + ticket->mac;
  Check(again == text, "a ticket reads as another", {text, again});
  fontloop::SignKey key{};
  const auto signer = fontloop::HmacSha256Key::New(key).value();
  // The lifetime is taken off the parsed expiry to get the time passed in, and the nonce is
  // reused, so the two tickets can be compared as text.
  const auto made = fontloop::MakeTicket(signer, "https://example.com", ticket->expiry - fontloop::limits::kTicketSeconds,
                                         ticket->nonce).value();
  if (made != text)
    Check(!fontloop::CheckTicket(signer, "https://example.com", text, 0), "a ticket not made passes", {text});
}

void CheckPairingFile(std::string_view text) {
  const auto file = fontloop::ParsePairingFile(text);
  if (!file) return;
  Check(fontloop::WritePairingFile(*file) == text, "a pairing file reads as another", {text});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without this, data[0] would be read from empty input and size - 1 would wrap around.
  if (size == 0) return 0;
  FuzzedDataProvider input(data + 1, size - 1);
  // A first byte of 7 gives 2, the ticket parser; that byte is not part of the parser's input.
  switch (data[0] % 5) {
    case 0: CheckOriginRule(input.ConsumeRemainingBytesAsString()); break;
    case 1: CheckPunycode(input); break;
    case 2: CheckTicketText(input.ConsumeRemainingBytesAsString()); break;
    case 3: CheckPairingFile(input.ConsumeRemainingBytesAsString()); break;
    default: (void)fontloop::ParsePairBody(input.ConsumeRemainingBytesAsString()); break;
  }
  return 0;
}
