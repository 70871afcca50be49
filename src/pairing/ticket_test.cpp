/*
 * Makes tickets under fixed keys, a fixed time and a fixed nonce, then checks them as they are, at
 * the edges of their lifetime, for another origin or key, and with their text altered. The clock
 * is a plain argument, so no test has to wait.
 */
#include "pairing/ticket.h"

#include "base/limits.h"

#include <gtest/gtest.h>

namespace fontloop {
namespace {

constexpr std::int64_t kNow = 1700000000;
constexpr std::string_view kNonce = "00112233445566778899aabbccddeeff";
constexpr std::string_view kOrigin = "https://example.com";

HmacSha256Key Key(std::uint8_t fill) {
  SignKey key{};
  key.fill(fill);
  return HmacSha256Key::New(key).value();
}

TEST(Ticket, HoldsForItsOriginUntilItExpires) {
  const auto key = Key(1);
  const std::string ticket = MakeTicket(key, kOrigin, kNow, kNonce).value();
  // Eleven characters are the ten digits of the expiry and the dot after them.
  EXPECT_EQ(ticket.substr(0, 11), std::to_string(kNow + limits::kTicketSeconds) + ".");
  for (const std::int64_t now : {kNow, kNow + limits::kTicketSeconds}) {
    const auto checked = CheckTicket(key, kOrigin, ticket, now);
    ASSERT_TRUE(checked) << checked.error().message;
    EXPECT_EQ(checked->nonce, kNonce);
    EXPECT_EQ(checked->expiry, kNow + limits::kTicketSeconds);
  }
  // One second past the last valid one; the "expired" message also shows that the MAC still held.
  EXPECT_NE(CheckTicket(key, kOrigin, ticket, kNow + limits::kTicketSeconds + 1).error().message.find("expired"), std::string::npos);
  EXPECT_FALSE(CheckTicket(key, "https://example.org", ticket, kNow));
  EXPECT_FALSE(CheckTicket(Key(2), kOrigin, ticket, kNow));
}

TEST(Ticket, AChangedFieldIsNoTicket) {
  const auto key = Key(1);
  const std::string ticket = MakeTicket(key, kOrigin, kNow, kNonce).value();
  const std::string expiry = std::to_string(kNow + limits::kTicketSeconds);
  const std::string mac = ticket.substr(ticket.rfind('.') + 1);
  std::string later = ticket;
  later[expiry.size() - 1] = '9';  // a later expiry under the same MAC
  std::string other_nonce = ticket;
  // The first nonce digit, a 0 in kNonce, so the shape stays valid and only the MAC can refuse it.
  other_nonce[expiry.size() + 1] = 'f';
  for (const std::string& bad : {
           // Dropping the first character leaves a well-formed, earlier expiry that fails by its
           // MAC, while the added "0" makes the MAC 65 digits long and fails in parsing.
           later, other_nonce, ticket + "0", ticket.substr(1), std::string(), std::string("."), std::string(".."),
           expiry + "." + std::string(kNonce), "0" + ticket, "+" + ticket, expiry + "." + std::string(kNonce) + "." +
           std::string(64, 'A'), expiry + ".." + mac, expiry + "." + std::string(kNonce) + ".." + mac,
       }) {
    EXPECT_FALSE(CheckTicket(key, kOrigin, bad, kNow)) << bad;
  }
}

}  // namespace
}  // namespace fontloop
