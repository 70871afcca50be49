// The JSON body of the pairing posts.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace fontloop {

// The largest body a pairing post needs: an origin and a ticket.
inline constexpr std::size_t kMaxPairBodyBytes = 4096;

struct PairBody {
  std::string origin;
  std::string ticket;  // empty when absent
};

// A JSON object whose "origin" is a string and whose "ticket", if present,
// is one too; other members are ignored. The error says what is wrong.
Result<PairBody> ParsePairBody(std::string_view body);

}  // namespace fontloop
