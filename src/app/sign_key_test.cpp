/*
 * Checks the decoding of a good key, and that refusals name the variable and the expected form
 * without repeating the value.
 */
#include "app/sign_key.h"

#include <gtest/gtest.h>

#include <string>

namespace fontloop {
namespace {

TEST(ParseSignKey, Table) {
  // Each byte equals its index, so a swapped or shifted pair would show; the digits mix both
  // cases.
  auto key = ParseSignKey("000102030405060708090a0B0c0D0e0F");
  ASSERT_TRUE(key);
  EXPECT_EQ((*key)[0], 0x00);
  EXPECT_EQ((*key)[11], 0x0b);
  EXPECT_EQ((*key)[15], 0x0f);
  // 31 and 33 digits sit on either side of the right length; the last two have 32 characters, so
  // only the digit check can refuse them.
  for (const char* bad : {"", "00", "000102030405060708090a0b0c0d0e0", "000102030405060708090a0b0c0d0e0f0",
                          "000102030405060708090a0b0c0d0e0g", "00 102030405060708090a0b0c0d0e0f"}) {
    auto r = ParseSignKey(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_NE(r.error().message.find("FONTLOOP_SIGN_KEY"), std::string::npos);
    EXPECT_NE(r.error().message.find("32 hexadecimal digits"), std::string::npos);
  }
  EXPECT_FALSE(ParseSignKey(nullptr));
  // The error never echoes the value.
  EXPECT_EQ(ParseSignKey("secretsecretsecretsecretsecretsecret").error().message.find("secret"), std::string::npos);
}

}  // namespace
}  // namespace fontloop
