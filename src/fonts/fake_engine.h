// A font engine for tests: the same C functions as the real one, linked in
// its place, playing a script and recording every call it receives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fontloop::fake_engine {

struct FakeFace {
  // nullopt makes the name call answer null.
  std::optional<std::string> postscript = "Fake-Regular";
  std::optional<std::string> family = "Fake";
  std::int32_t weight = 400;
  std::int32_t width = 5;
  std::int32_t slant = 0;
};

struct Script {
  bool open_fails = false;
  std::int32_t count = 1;
  // Face i as getTypeface answers it; nullopt, or an index past the end,
  // makes it answer null.
  std::vector<std::optional<FakeFace>> faces = {FakeFace{}};
  // What getTypefaceSource gives for face i; the index itself when there is
  // no entry for it (every face read from bytes of its own).
  std::vector<std::uint64_t> sources = {};
};

// Starts a new script and forgets earlier calls.
void Play(Script script);

// Every call since Play, e.g. "openFontSet 4", "getTypeface 1", "freeString F1.family".
// Handles are named: the set "S", faces "F<index>", names "F<index>.postscript"
// and "F<index>.family".
const std::vector<std::string>& Calls();

// Handles and names handed out and not yet released.
int Outstanding();

// Problems the fake saw: a release of an unknown handle, a set released
// before its faces, or bytes changed or gone before the set was released.
const std::vector<std::string>& Misuse();

}  // namespace fontloop::fake_engine
