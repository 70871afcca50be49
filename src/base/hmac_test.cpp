/*
 * Checks the digests against known answers, then uses the checked one-call HmacSha256 as the
 * reference for the other ways to sign. The RFC 4231 vectors are read from a file and decoded with
 * FromHex; the prepared key and SignSha256 are then compared with what HmacSha256 gives. If the
 * vectors test fails, the expected values of those comparisons are in doubt too. Results are
 * unwrapped with value(), which throws on an error, so a crypto failure fails the test.
 */
#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/hmac.h"

namespace fontloop {
namespace {

std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::vector<std::uint8_t> out;
  // Takes whole pairs only: "0aff" gives 0x0A and 0xFF, while a last digit without a partner is
  // ignored.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(HmacSha256, MatchesRfc4231Vectors) {
  std::ifstream in(FONTLOOP_VECTORS_DIR "/hmac-rfc4231.json");
  ASSERT_TRUE(in) << "missing vectors";
  std::stringstream text;
  text << in.rdbuf();
  const std::string json = text.str();
  // Matches the three fields only when they follow one another in this order, so a vectors file
  // laid out otherwise yields fewer matches.
  const std::regex entry(
      R"re("key_hex":\s*"([0-9a-f]*)",\s*"data_hex":\s*"([0-9a-f]*)",\s*"hmac_sha256_hex":\s*"([0-9a-f]*)")re");
  int cases = 0;
  for (auto it = std::sregex_iterator(json.begin(), json.end(), entry); it != std::sregex_iterator(); ++it) {
    const auto key = FromHex((*it)[1]);
    const auto data = FromHex((*it)[2]);
    const std::string want = (*it)[3];
    const std::string got =
        HexLower(HmacSha256(key, std::string_view(reinterpret_cast<const char*>(data.data()), data.size())).value());
    // One case lists only the leading 128 bits of the digest.
    EXPECT_EQ(got.substr(0, want.size()), want) << "case " << cases + 1;
    ++cases;
  }
  // Without this count, a pattern that matched nothing would leave the loop empty and the test
  // passing.
  EXPECT_EQ(cases, 7);
}

// One prepared key serves every request: no call may leave anything behind
// for the next, nor disturb a call running beside it.
TEST(HmacSha256Key, EachSignIsAFreshMac) {
  SignKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0x30 + i);
  HmacSha256Key signer = HmacSha256Key::New(key).value();
  // Covers an empty message, one longer than SHA-256's 64-byte block, and the first message again
  // at the end, where leftover state would show.
  const std::vector<std::string> messages = {"/font/version1652400000k7Qz", "", "/font/list1a", std::string(200, 'x'),
                                             "/font/version1652400000k7Qz"};
  std::vector<std::string> want;
  for (const auto& m : messages) want.push_back(HexLower(HmacSha256(key, m).value()));

  std::vector<std::thread> threads;
  // Atomic because four threads may count at once, over 4 * 200 * 5 = 4000 signatures.
  std::atomic<int> wrong = 0;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 200; ++round)
        for (std::size_t i = 0; i < messages.size(); ++i)
          if (HexLower(signer.Sign(messages[i]).value()) != want[i]) ++wrong;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);

  // The threads are joined by now, so none still reads signer as its state changes hands.
  const HmacSha256Key moved = std::move(signer);
  EXPECT_EQ(HexLower(moved.Sign(messages[0]).value()), want[0]);
}

TEST(Sha256, MatchesTheStandardsVectors) {
  EXPECT_EQ(HexLower(Sha256("").value()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(HexLower(Sha256("abc").value()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(SignSha256, GivesLowerHexOfTheMessage) {
  SignKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
  const std::string sig = SignSha256(key, "/font/version1652400000k7Qz").value();
  EXPECT_EQ(sig.size(), 64u);
  EXPECT_EQ(sig.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(sig, HexLower(HmacSha256(key, "/font/version1652400000k7Qz").value()));
  // One changed digit in the text must change the signature.
  EXPECT_NE(sig, SignSha256(key, "/font/version1652400001k7Qz").value());
}

}  // namespace
}  // namespace fontloop
