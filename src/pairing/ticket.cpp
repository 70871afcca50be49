/*
 * Makes and checks tickets that carry their expiry and nonce in the clear, with a keyed MAC
 * binding both to an origin the text itself leaves out. Making and checking go through the same
 * MAC function, so both sign the same bytes. A check goes from the ticket's shape to its MAC to
 * its expiry, and stops at the first that fails.
 */
#include "pairing/ticket.h"

#include <algorithm>
#include <string>

#include "base/limits.h"
#include "net/query.h"

namespace fontloop {
namespace {

bool IsLowerHex(std::string_view s, std::size_t length) {
  return s.size() == length &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

Result<std::string> TicketMac(const HmacSha256Key& key, std::string_view origin, std::int64_t expiry,
                              std::string_view nonce) {
  std::string message = "fontloop-ticket";
  // NUL keeps neighbouring fields apart: without it, an origin ending in "1" before expiry 700
  // would sign the same bytes as one without that "1" before 1700.
  message += '\0';
  message += origin;
  message += '\0';
  message += std::to_string(expiry);
  message += '\0';
  message += nonce;
  return SignSha256(key, message);
}

Result<std::string> MakeTicket(const HmacSha256Key& key, std::string_view origin, std::int64_t now,
                               std::string_view nonce) {
  const std::int64_t expiry = now + limits::kTicketSeconds;
  const auto mac = TicketMac(key, origin, expiry, nonce);
  if (!mac) return std::unexpected(mac.error());
  return std::to_string(expiry) + "." + std::string(nonce) + "." + *mac;
}

Result<Ticket> ParseTicket(std::string_view text) {
  const std::size_t first = text.find('.');
  // A missing first dot is passed on as npos, since npos + 1 would wrap to 0.
  const std::size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) return Fail(ErrorKind::kInvalid, "the ticket is not one the service made");
  const std::string_view expiry = text.substr(0, first);
  const std::string_view nonce = text.substr(first + 1, second - first - 1);
  const std::string_view mac = text.substr(second + 1);
  // Eighteen digits stay below the int64 limit of about 9.2e18, which the unchecked dereference of
  // ParseInt64 below relies on.
  const bool digits = !expiry.empty() && expiry.size() <= 18 && expiry[0] != '0' &&
                      std::all_of(expiry.begin(), expiry.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || !IsLowerHex(nonce, 32) || !IsLowerHex(mac, 64)) return Fail(ErrorKind::kInvalid, "the ticket is not one the service made");
  return Ticket{*ParseInt64(expiry), std::string(nonce), std::string(mac)};
}

Result<Ticket> CheckTicket(const HmacSha256Key& key, std::string_view origin, std::string_view text,
                           std::int64_t now) {
  auto ticket = ParseTicket(text);
  if (!ticket) return ticket;
  const auto mac = TicketMac(key, origin, ticket->expiry, ticket->nonce);
  // Comes before the expiry test, so only a ticket whose MAC holds is told it has expired.
  if (!mac || !ConstantTimeEqual(*mac, ticket->mac)) return Fail(ErrorKind::kRefused, "the ticket is not one the service made for this site");
  // The expiry second itself still passes.
  if (now > ticket->expiry) return Fail(ErrorKind::kRefused, "the ticket has expired: close this window and connect again from the site");
  return ticket;
}

}  // namespace fontloop
