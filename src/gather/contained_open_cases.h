// Cases of OpenContained for the gather tests of every platform.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gather/contained_open.h"
#include "gather/test_tree.h"

namespace fontloop::gather::testing {

// A path and what opening it gives: the file's content, or a refusal (with
// the reason when this system words it itself).
struct OpenCase {
  std::string path;
  std::string content;  // empty: refused
  std::string reason = {};
};

inline void ExpectOpens(const std::vector<OpenCase>& cases, const std::vector<std::string>& directories) {
  for (const auto& c : cases) {
    const auto file = OpenContained(c.path, directories);
    if (c.content.empty()) {
      EXPECT_FALSE(file.has_value()) << c.path;
      if (!file && !c.reason.empty()) {
        EXPECT_EQ(file.error().message, "open " + c.path + ": " + c.reason);
      }
    } else if (!file) {
      ADD_FAILURE() << c.path << ": " << file.error().message;
    } else {
      EXPECT_EQ(FirstBytes(*file), c.content) << c.path;
    }
  }
}

}  // namespace fontloop::gather::testing
