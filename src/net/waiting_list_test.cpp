#include "net/waiting_list.h"

#include <gtest/gtest.h>

#include <chrono>

namespace fontloop::net {
namespace {

TEST(WaitingList, OverTheBudgetTheLargestHolderIsShedOnce) {
  WaitingList<int> list(100);
  auto a = list.Add(1, 40, false);
  auto b = list.Add(2, 50, false);
  EXPECT_EQ(list.ChooseToShed(), std::nullopt) << "90 of 100";
  list.Update(a, 70, false);
  EXPECT_EQ(list.ChooseToShed(), 1) << "120 of 100: the one holding 70";
  EXPECT_EQ(list.total(), 50u) << "a chosen connection no longer counts";
  EXPECT_EQ(list.ChooseToShed(), std::nullopt);
  list.Update(a, 500, false);  // what a chosen one still reads does not count either
  EXPECT_EQ(list.total(), 50u);
  list.Remove(a);
  list.Remove(b);
  EXPECT_EQ(list.total(), 0u);
}

TEST(WaitingList, ForADescriptorTheIdleLongestGoesFirst) {
  WaitingList<int> list(1000);
  auto a = list.Add(1);
  auto b = list.Add(2);
  auto c = list.Add(3);
  list.Update(a, 10, false);  // a request arriving: not idle
  list.Update(b, 600, true);  // b waits for its client to read: idle, and it has waited the least of them
  EXPECT_EQ(list.ChooseLongestWaiting(), 3);
  EXPECT_EQ(list.ChooseLongestWaiting(), 2);
  EXPECT_EQ(list.ChooseLongestWaiting(), 1) << "with no idle one left, the silent longest";
  EXPECT_EQ(list.ChooseLongestWaiting(), std::nullopt);
  list.Remove(a);
  list.Remove(b);
  list.Remove(c);
}

// A connection that answers its client's pile of pipelined requests waits
// again after each answer, but its client has been silent since it sent
// them: it goes before one that has just come.
TEST(WaitingList, ForADescriptorTheClientSilentLongestGoesFirst) {
  using Clock = WaitingList<int>::Clock;
  WaitingList<int> list(1000);
  const auto long_ago = Clock::now() - std::chrono::seconds(5);
  auto fresh = list.Add(1);
  auto piled = list.Add(2, 0, true, long_ago);
  list.Update(piled, 100, true, long_ago);  // waits again, its client still silent
  EXPECT_EQ(list.ChooseLongestWaiting(), 2);
  EXPECT_EQ(list.ChooseLongestWaiting(), 1);
  list.Remove(fresh);
  list.Remove(piled);
}

}  // namespace
}  // namespace fontloop::net
