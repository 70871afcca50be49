// The ticket of a pairing window: what /pair hands its page instead of a
// key, and what the page must bring back to be granted one. It names the
// origin, lasts two minutes, and holds a nonce that a grant uses up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/hmac.h"

namespace fontloop {

// The fields of a ticket as written: "<expiry>.<nonce>.<mac>", the expiry in
// Unix seconds (decimal, no sign, no leading zero), the nonce 32 and the MAC
// 64 lower-case hexadecimal digits.
struct Ticket {
  std::int64_t expiry = 0;
  std::string nonce;
  std::string mac;
};

// The MAC of a ticket for `origin`: HMAC-SHA256 under `key` of
// "fontloop-ticket", the origin, the expiry and the nonce, NUL between them.
Result<std::string> TicketMac(const HmacSha256Key& key, std::string_view origin, std::int64_t expiry,
                              std::string_view nonce);

// A fresh ticket for `origin`, made at `now` with `nonce` (32 hex digits).
Result<std::string> MakeTicket(const HmacSha256Key& key, std::string_view origin, std::int64_t now,
                               std::string_view nonce);

// The fields of `text`, or why it is no ticket.
Result<Ticket> ParseTicket(std::string_view text);

// Checks that `text` is a ticket made with `key` for `origin` that has not
// expired at `now`; gives its fields. Whether its nonce was used is the
// caller's to ask.
Result<Ticket> CheckTicket(const HmacSha256Key& key, std::string_view origin, std::string_view text,
                           std::int64_t now);

}  // namespace fontloop
