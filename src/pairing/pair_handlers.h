// The pairing endpoints: a page of a site gets a key of its own once the
// user allows it in a window of the service's own.
//
//   GET  /pair?origin=O   the window that asks the user, with a ticket for O
//   POST /pair/grant      {"origin", "ticket"}: O's key, for that window
//   GET  /pairings        the paired sites, each with a Revoke button
//   POST /pairings/revoke {"origin"}: O's key refused from then on
//   GET  /pair/ping       "fontloop", readable by any page: where to pair;
//                         "fontloop-other-user" to a connection known to be
//                         another user's
//
// All but the ping answer only under the service's own names (127.0.0.1 or
// localhost), so that a page whose name was pointed at 127.0.0.1 (DNS
// rebinding) reaches none of them; the posts and the list answer only a
// connection of the user the service runs as, from the service's own pages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "net/http.h"
#include "net/router.h"
#include "pairing/connection_user.h"
#include "pairing/pairings.h"

namespace fontloop {

// What the pairing handlers need from outside: read-only while the service
// runs, but for the registry, which guards its own state.
struct PairingService {
  std::function<std::int64_t()> clock;              // whole Unix seconds
  std::unique_ptr<PairingRegistry> registry{};      // null when pairing is off
  // Whether a connection's client end is of this user.
  std::function<Result<bool>(const ConnectionEnds&)> same_user = ConnectionIsSameUser;
};

// The header that the service's own pages send with their posts: a page of
// another origin cannot send it without a preflight, which gets no CORS
// answer.
inline constexpr std::string_view kPairHeader = "X-Fontloop-Pair";

// Whether the Host field is 127.0.0.1 or localhost, with `local_port` or no port.
bool IsOwnHost(const net::Request& request);

net::Answer pairPage(const PairingService& pairing, const net::Request& request);
net::Answer pairGrant(const PairingService& pairing, const net::Request& request);
net::Answer pairingsPage(const PairingService& pairing, const net::Request& request);
net::Answer pairingsRevoke(const PairingService& pairing, const net::Request& request);
net::Response pairPing(const PairingService& pairing, const net::Request& request);

// Adds the routes above.
void AddPairingRoutes(net::Router& router, const PairingService& pairing);

}  // namespace fontloop
