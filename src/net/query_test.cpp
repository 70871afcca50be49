#include "net/query.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace fontloop {
namespace {

TEST(Query, FollowsFormDecoding) {
  const Query q("a=1&b=x+y;c=%41%42&a=2&&d&e=&bad=%zz&%zz=1&f=%2B5;g=1=2");
  struct Case {
    const char* key;
    const char* want;
  } cases[] = {
      {"a", "1"},      // the first value counts
      {"b", "x y"},    // "+" is a space
      {"c", "AB"},     // ";" separates pairs too
      {"d", ""},       // no "=": an empty value
      {"e", ""},
      {"bad", ""},     // a bad escape drops the pair
      {"f", "+5"},
      {"g", "1=2"},    // split at the first "="
      {"missing", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(q.Get(c.key), c.want) << c.key;
  EXPECT_EQ(Query("bad=%zz&bad=ok").Get("bad"), "ok");  // the dropped pair does not count as first
  EXPECT_EQ(Query("T=1").Get("t"), "");                 // keys are case-sensitive
}

TEST(ParseInt64, Table) {
  struct Case {
    const char* in;
    std::optional<std::int64_t> want;
  } cases[] = {
      {"1652400000", 1652400000},
      {"+1652400000", 1652400000},
      {"-5", -5},
      {"0001", 1},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.5", std::nullopt},
      {"abc", std::nullopt},
      {"0x10", std::nullopt},
      {"1_000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInt64(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace fontloop
