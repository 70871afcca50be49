// The JSON body of the pairing posts.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace fontloop {

struct PairBody {
  std::string origin;
  std::string ticket;  // empty when absent
};

// A JSON object whose "origin" is a string and whose "ticket", if present,
// is one too; other members are ignored. The error says what is wrong.
Result<PairBody> ParsePairBody(std::string_view body);

}  // namespace fontloop
