// The owner of a handle: each handle closed once, by whoever holds it last.
#include "base/owned.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

namespace fontloop {
namespace {

// A handle that counts its closes.
struct Probe {
  int closes = 0;
};

struct ProbeTraits {
  using Handle = Probe*;
  static constexpr Handle kNone = nullptr;
  static void Close(Handle probe) noexcept { ++probe->closes; }
};
using OwnedProbe = Owned<ProbeTraits>;

static_assert(!std::is_copy_constructible_v<OwnedProbe> && !std::is_copy_assignable_v<OwnedProbe>);
static_assert(std::is_nothrow_move_constructible_v<OwnedProbe> && std::is_nothrow_move_assignable_v<OwnedProbe>);

TEST(Owned, ClosesWhatItHoldsOnceWhenItGoes) {
  Probe probe;
  {
    const OwnedProbe owner(&probe);
    EXPECT_TRUE(owner);
    EXPECT_EQ(owner.get(), &probe);
    EXPECT_EQ(probe.closes, 0);
  }
  EXPECT_EQ(probe.closes, 1);
  { const OwnedProbe empty; EXPECT_FALSE(empty); }
}

TEST(Owned, ReleaseGivesTheHandleUpUnclosed) {
  Probe probe;
  {
    OwnedProbe owner(&probe);
    Probe* const given = owner.release();
    EXPECT_EQ(given, &probe);
    EXPECT_FALSE(owner);
  }
  EXPECT_EQ(probe.closes, 0);
}

TEST(Owned, ResetClosesTheOldHandleAndKeepsTheNewOne) {
  Probe first, second;
  {
    OwnedProbe owner(&first);
    owner.reset(&second);
    EXPECT_EQ(first.closes, 1);
    EXPECT_EQ(second.closes, 0);
    EXPECT_EQ(owner.get(), &second);
    owner.reset();
    EXPECT_EQ(second.closes, 1);
    EXPECT_FALSE(owner);
    owner.reset();  // nothing held: nothing closed
  }
  EXPECT_EQ(first.closes, 1);
  EXPECT_EQ(second.closes, 1);
}

// reset with its own handle would close the handle and go on holding it, to
// close it a second time later (by then perhaps another file's descriptor).
// Debug builds stop; the others refuse it and keep the handle open.
TEST(Owned, ResetRefusesTheHandleItHolds) {
  Probe probe;
  {
    OwnedProbe owner(&probe);
    EXPECT_DEBUG_DEATH(owner.reset(owner.get()), "already held");
    EXPECT_EQ(probe.closes, 0);
    EXPECT_EQ(owner.get(), &probe);
  }
  EXPECT_EQ(probe.closes, 1);
}

TEST(Owned, MovesHandTheHandleOver) {
  Probe first, second;
  {
    OwnedProbe a(&first);
    OwnedProbe b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), &first);

    OwnedProbe c(&second);
    c = std::move(b);  // c's own handle closes; it takes b's
    EXPECT_EQ(second.closes, 1);
    EXPECT_EQ(first.closes, 0);
    EXPECT_FALSE(b);
    EXPECT_EQ(c.get(), &first);

    OwnedProbe& same = c;
    c = std::move(same);  // to itself: keeps it, closes nothing
    EXPECT_EQ(c.get(), &first);
    EXPECT_EQ(first.closes, 0);
  }
  EXPECT_EQ(first.closes, 1);
  EXPECT_EQ(second.closes, 1);
}

}  // namespace
}  // namespace fontloop
