/*
 * Tests the pairing file's format, the key derivation and the life of a registry, with real files
 * in a TestDir and a fixed service key. The registry tests drive Open, Grant and Revoke in
 * sequence and compare the keys and the file's text with what is expected. Opening the same path
 * again stands in for a restart: it brings back sites and keys, but not the used tickets, which
 * live in memory. The time is an argument of Grant, so testing expiry needs no waiting.
 */
#include "pairing/pairings.h"

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/limits.h"
#include "pairing/test_dir.h"

namespace fontloop {
namespace {

constexpr std::int64_t kNow = 1700000000;

// Bytes 0, 1, 2 and so on: the same on each call, so that a reopened registry derives the same
// keys.
SignKey ServiceKey() {
  SignKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
  return key;
}

// Binary mode keeps the line feeds as written, so the comparisons see the file's exact bytes.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The digit fills the nonce, so two calls with the same one make the same ticket. Grant reads the
// nonce and the expiry alone, so the third field can be a filler.
Ticket TicketWith(char nonce_digit) { return Ticket{kNow + 100, std::string(32, nonce_digit), std::string(64, '0')}; }

TEST(OriginKey, IsTheHmacOfTheOriginAndItsCounter) {
  const auto service = HmacSha256Key::New(ServiceKey()).value();
  // Each NUL is added as a char; inside a literal it would end the C string early.
  const std::string message = std::string("fontloop-origin") + '\0' + "https://example.com" + '\0' + "7";
  const Digest digest = HmacSha256(ServiceKey(), message).value();
  const SignKey key = OriginKey(service, "https://example.com", 7).value();
  EXPECT_TRUE(std::equal(key.begin(), key.end(), digest.begin()));
  EXPECT_NE(OriginKey(service, "https://example.com", 8).value(), key);
  EXPECT_NE(OriginKey(service, "https://example.org", 7).value(), key);
}

TEST(PairingFile, ReadsWhatItWrites) {
  // The gap between counters 1 and 4 is valid: revoked sites leave such gaps.
  const PairingFile file{5, {{1, "https://example.com"}, {4, "http://localhost:8080"}}};
  const std::string text = WritePairingFile(file);
  EXPECT_EQ(text, "fontloop pairings 1\nnext 5\n1 https://example.com\n4 http://localhost:8080\n");
  const auto read = ParsePairingFile(text).value();
  EXPECT_EQ(read.next, 5u);
  EXPECT_EQ(read.sites, file.sites);
}

TEST(PairingFile, RefusesAFileThatMakesNoSense) {
  const std::string head = "fontloop pairings 1\nnext 5\n";
  // The cases after `head` are, in turn: no last line feed, a counter equal to next, a leading
  // zero, an origin used twice, a counter used twice, an upper case host, a line without a space,
  // swapped fields and a counter too large.
  for (const std::string& bad : {
           std::string(), std::string("fontloop pairings 2\nnext 5\n"), std::string("fontloop pairings 1\n"),
           std::string("fontloop pairings 1\nnext 0\n"), std::string("fontloop pairings 1\nnext x\n"),
           head + "1 https://example.com", head + "5 https://example.com\n", head + "01 https://example.com\n",
           head + "1 https://example.com\n2 https://example.com\n", head + "1 https://a.example\n1 https://b.example\n",
           head + "1 https://Example.com\n", head + "1\n", head + "https://example.com 1\n",
           head + "99999999999999999999 https://example.com\n",
       }) {
    EXPECT_FALSE(ParsePairingFile(bad)) << bad;
  }
}

TEST(PairingRegistry, GrantsKeepsRevokesAndNeverGivesARevokedKeyAgain) {
  TestDir dir;
  const std::string path = dir.File("pairings.txt");
  auto registry = PairingRegistry::Open(path, ServiceKey()).value();
  EXPECT_EQ(registry->KeyOf("https://example.com"), nullptr);

  const std::string key = registry->Grant("https://example.com", TicketWith('a'), kNow).value();
  const auto service = HmacSha256Key::New(ServiceKey()).value();
  // The first grant of an empty registry uses counter 1, the default of `next`.
  EXPECT_EQ(key, HexLower(OriginKey(service, "https://example.com", 1).value()));
  ASSERT_NE(registry->KeyOf("https://example.com"), nullptr);
  EXPECT_EQ(ReadText(path), "fontloop pairings 1\nnext 2\n1 https://example.com\n");

  // A ticket is used once; another one for a paired site gives the same key.
  EXPECT_NE(registry->Grant("https://example.com", TicketWith('a'), kNow).error().message.find("used already"),
            std::string::npos);
  // No new counter is spent here, which is why the localhost site gets 2 further down.
  EXPECT_EQ(registry->Grant("https://example.com", TicketWith('b'), kNow), key);
  // ...and so does the registry read again from its file.
  registry = PairingRegistry::Open(path, ServiceKey()).value();
  EXPECT_EQ(registry->Grant("https://example.com", TicketWith('c'), kNow), key);
  EXPECT_TRUE(registry->Grant("http://localhost:8080", TicketWith('d'), kNow));
  EXPECT_EQ(registry->Origins(), (std::vector<std::string>{"https://example.com", "http://localhost:8080"}));

  ASSERT_TRUE(registry->Revoke("https://example.com"));
  EXPECT_EQ(registry->KeyOf("https://example.com"), nullptr);
  EXPECT_TRUE(registry->Revoke("https://example.com"));
  // next stays 3 after the revoke, so the grant below gets counter 3 instead of the 1 it had.
  EXPECT_EQ(ReadText(path), "fontloop pairings 1\nnext 3\n2 http://localhost:8080\n");
  registry = PairingRegistry::Open(path, ServiceKey()).value();
  const std::string again = registry->Grant("https://example.com", TicketWith('e'), kNow).value();
  EXPECT_NE(again, key);
  EXPECT_EQ(again, HexLower(OriginKey(service, "https://example.com", 3).value()));
}

// Open accepts the missing folder, because a path not found means an empty registry; the write in
// Grant is the first step to fail. Grant updates memory after the write, so KeyOf and Origins must
// still show nothing.
TEST(PairingRegistry, NothingChangesWhenTheFileCannotBeWritten) {
  TestDir dir;
  auto registry = PairingRegistry::Open(dir.File("missing-folder/pairings.txt"), ServiceKey()).value();
  EXPECT_FALSE(registry->Grant("https://example.com", TicketWith('a'), kNow));
  EXPECT_EQ(registry->KeyOf("https://example.com"), nullptr);
  EXPECT_TRUE(registry->Origins().empty());
}

TEST(PairingRegistry, AFileThatMakesNoSenseIsLeftAsItIs) {
  TestDir dir;
  const std::string path = dir.File("pairings.txt");
  // Counter 1 is not below next 1, so the third line is refused.
  std::ofstream(path, std::ios::binary) << "fontloop pairings 1\nnext 1\n1 https://example.com\n";
  const auto opened = PairingRegistry::Open(path, ServiceKey());
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().message.find("line 3"), std::string::npos);
  EXPECT_EQ(ReadText(path), "fontloop pairings 1\nnext 1\n1 https://example.com\n");
}

// The largest file the service could have written, every site with the
// longest origin a browser sends and the longest counter, opens; a file
// larger than any it could have written is refused before it is parsed.
TEST(PairingRegistry, OpensTheLargestFileItCouldWriteAndRefusesALargerOne) {
  // Nineteen nines, above all the counters given below, which start at the smallest number of 19
  // digits.
  PairingFile file{9999999999999999999u, {}};
  for (std::size_t i = 0; i < limits::kMaxPairings; ++i) {
    // A host of 253 bytes in labels of 63 (the first made distinct), and the
    // highest port.
    std::string label = std::to_string(i);
    // The padding is no digit, so 1 and 10 still give different labels; the parser would refuse a
    // repeated origin.
    label.append(63 - label.size(), 'a');
    // 63 + 63 + 63 + 61 bytes and three dots make 253.
    const std::string host = label + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(61, 'd');
    file.sites.emplace_back(1000000000000000000u + i, "https://" + host + ":65535");
  }
  const std::string text = WritePairingFile(file);
  ASSERT_LE(text.size(), limits::kMaxPairingsFileBytes);

  TestDir dir;
  const std::string path = dir.File("pairings.txt");
  std::ofstream(path, std::ios::binary) << text;
  const auto opened = PairingRegistry::Open(path, ServiceKey());
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ((*opened)->Origins().size(), limits::kMaxPairings);

  // This text is no pairing file either, so the message checked below shows that the size was
  // tested first.
  std::ofstream(path, std::ios::binary) << std::string(limits::kMaxPairingsFileBytes + 1, 'x');
  const auto larger = PairingRegistry::Open(path, ServiceKey());
  ASSERT_FALSE(larger);
  EXPECT_NE(larger.error().message.find("larger than the pairings of any user"), std::string::npos);
}

TEST(PairingRegistry, UsedTicketsAreForgottenOnceExpired) {
  TestDir dir;
  auto registry = PairingRegistry::Open(dir.File("pairings.txt"), ServiceKey()).value();
  // This ticket expires at kNow + 100, so at kNow + 101 Grant erases its nonce before looking it
  // up; at kNow + 100 it would still be refused.
  ASSERT_TRUE(registry->Grant("https://example.com", TicketWith('a'), kNow));
  // Past its expiry the nonce is dropped; CheckTicket refuses such a ticket
  // before it ever reaches the registry.
  EXPECT_TRUE(registry->Grant("https://example.com", TicketWith('a'), kNow + 101));
}

}  // namespace
}  // namespace fontloop
