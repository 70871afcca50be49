/*
 * Turns the body of a pairing post into a PairBody, checking its size, then the JSON, then the
 * members' types, and stopping at the first failure.
 */
#include "pairing/pair_body.h"

#include "base/limits.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

namespace fontloop {

Result<PairBody> ParsePairBody(std::string_view body) {
  // Comes before the parse, so an oversized body costs no parsing.
  if (body.size() > limits::kMaxPairBodyBytes) return Fail(ErrorKind::kInvalid, "the body is larger than a pairing request");
  boost::system::error_code ec;
  boost::json::parse_options options;
  options.max_depth = 4;
  const boost::json::value value = boost::json::parse(body, ec, {}, options);
  if (ec || !value.is_object()) return Fail(ErrorKind::kInvalid, "the body is not a JSON object");
  const auto& object = value.get_object();
  const auto* origin = object.if_contains("origin");
  if (origin == nullptr || !origin->is_string()) return Fail(ErrorKind::kInvalid, "the body has no \"origin\" string");
  PairBody parsed{std::string(origin->get_string()), {}};
  // An absent ticket stays empty: pairGrant leaves its refusal to CheckTicket, and pairingsRevoke
  // does not read it.
  if (const auto* ticket = object.if_contains("ticket")) {
    if (!ticket->is_string()) return Fail(ErrorKind::kInvalid, "the body's \"ticket\" is not a string");
    parsed.ticket = std::string(ticket->get_string());
  }
  return parsed;
}

}  // namespace fontloop
