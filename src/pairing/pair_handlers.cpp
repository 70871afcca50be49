/*
 * Answers the pairing routes: it shows the window that asks the user, trades that window's ticket
 * for a key, lists and revokes paired sites, and tells pages where the service is. Page loads go
 * through RefusePageLoad and posts through RefusePost before a handler looks at the registry, the
 * query or the body. pairPage makes a ticket for an origin, which pairGrant checks and hands to
 * the registry. Granting and revoking return SideWork instead of a finished response. The handlers
 * share one PairingService by reference, so it must outlive the router and any work still to run.
 */
#include "pairing/pair_handlers.h"

#include <array>
#include <string>

#include "base/json_string.h"
#include "base/limits.h"
#include "base/random.h"
#include "net/common_headers.h"
#include "net/query.h"
#include "pairing/connection_user.h"
#include "pairing/origin.h"
#include "pairing/pair_body.h"
#include "pairing/pair_pages.h"
#include "pairing/ticket.h"

namespace fontloop {
namespace {

constexpr std::string_view kOffTitle = "Pairing is off";
constexpr std::string_view kOffText =
    "The service could not read its list of paired sites, so it pairs none; its standard error says why.";
constexpr std::string_view kOtherUser = "only a program of the user the service runs as may do this";

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// An absent field matches no value, so a check built on this refuses a request that lacks the
// field.
bool FieldIs(const net::Request& request, std::string_view name, std::string_view value) {
  const std::string* field = request.Field(name);
  return field != nullptr && *field == value;
}

// Where a browser sends them: anything but loading a page into a window of
// its own (a frame, an image, a fetch) is refused.
bool IsTopLevelNavigation(const net::Request& request) {
  // A client that sends no Sec-Fetch fields passes; a field that is present must carry the
  // navigation value.
  const std::string* mode = request.Field("Sec-Fetch-Mode");
  const std::string* dest = request.Field("Sec-Fetch-Dest");
  return (mode == nullptr || *mode == "navigate") && (dest == nullptr || *dest == "document");
}

net::Response MethodNotAllowed(std::string_view allowed) {
  net::Response response = PairRefusal(405, "method not allowed");
  response.headers.Set("Allow", allowed);
  return response;
}

net::Response ForeignHost() {
  return PairRefusal(403, "the pairing pages answer only at http://127.0.0.1 on the service's port");
}

// The checks of a page load; none when it may go on.
std::optional<net::Response> RefusePageLoad(const net::Request& request) {
  if (!IsOwnHost(request)) return ForeignHost();
  if (request.method != "GET" && request.method != "HEAD") return MethodNotAllowed("GET, HEAD");
  if (!IsTopLevelNavigation(request))
    return RefusalPage(403, "Not shown here", "This page of fontloop is shown only in a window of its own.");
  return std::nullopt;
}

// The checks of a post from the service's own page; none when it may go on.
std::optional<net::Response> RefusePost(const net::Request& request) {
  if (!IsOwnHost(request)) return ForeignHost();
  if (request.method != "POST") return MethodNotAllowed("POST");
  const std::string port = std::to_string(request.local_port);
  // The whole string must match, port included: a page served from port 31249 fails when this
  // connection came in on 31248.
  if (!FieldIs(request, "Origin", "http://127.0.0.1:" + port) && !FieldIs(request, "Origin", "http://localhost:" + port))
    return PairRefusal(403, "only the service's own pages may post here");
  // Optional, since Origin has been matched already. The value same-site is refused too, which is
  // what a page on another port of the same host would send.
  if (const std::string* site = request.Field("Sec-Fetch-Site"); site != nullptr && *site != "same-origin")
    return PairRefusal(403, "only the service's own pages may post here");
  if (!FieldIs(request, kPairHeader, "1")) return PairRefusal(403, std::string(kPairHeader) + ": 1 is missing");
  return std::nullopt;
}

// An origin as a refusal shows it: whole while it is as long as an origin
// may be, else its start and an ellipsis, so that a refusal never repeats
// more than a few hundred bytes of a request (cut between characters).
std::string Shown(std::string_view origin) {
  if (origin.size() <= limits::kMaxOriginLength) return std::string(origin);
  // The origin is longer than cut here, so origin[cut] exists. UTF-8 continuation bytes have the
  // form 10xxxxxx: if a three-byte character begins at cut - 1, the loop steps back once to its
  // lead byte, and substr leaves the whole character out.
  std::size_t cut = limits::kMaxOriginLength;
  while (cut > 0 && (static_cast<unsigned char>(origin[cut]) & 0xC0) == 0x80) --cut;
  return std::string(origin.substr(0, cut)) + "\u2026";
}

ConnectionEnds EndsOf(const net::Request& request) {
  return ConnectionEnds{request.remote_address, request.remote_port, request.local_address, request.local_port};
}

// A failed look-up refuses as well, with its reason in brackets; pairPing treats the same failure
// the other way.
std::optional<net::Response> RefuseOtherUser(const PairingService& pairing, const ConnectionEnds& ends) {
  const auto same = pairing.same_user(ends);
  if (!same) return PairRefusal(403, std::string(kOtherUser) + " (" + same.error().message + ")");
  if (!*same) return PairRefusal(403, kOtherUser);
  return std::nullopt;
}

std::optional<std::string> NewNonce() {
  std::array<std::uint8_t, 16> bytes{};
  // When the random source fails there is no nonce, so no ticket is ever made from the zeroed
  // array.
  if (!FillRandom(bytes)) return std::nullopt;
  return HexLower(bytes);
}

}  // namespace

bool IsOwnHost(const net::Request& request) {
  const std::string* host = request.Field("Host");
  if (host == nullptr) return false;
  std::string_view name = *host;
  // Splits at the last colon and compares the port as text: "localhost:31248" gives "localhost"
  // and "31248", while "localhost:" has an empty port and fails. "[::1]:31248" leaves "[::1]",
  // which is neither of the names below.
  if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) {
    if (name.substr(colon + 1) != std::to_string(request.local_port)) return false;
    name = name.substr(0, colon);
  }
  return name == "127.0.0.1" || EqualsIgnoringCase(name, "localhost");
}

net::Answer pairPage(const PairingService& pairing, const net::Request& request) {
  if (auto refused = RefusePageLoad(request)) return std::move(*refused);
  if (!pairing.registry) return RefusalPage(503, kOffTitle, kOffText);
  const std::string origin(Query(request.raw_query).Get("origin"));
  if (auto ok = CheckOrigin(origin); !ok)
    return RefusalPage(400, "This site cannot be paired",
                       "The site's origin \"" + Shown(origin) + "\" is refused: " + ok.error().message + ".");
  const auto nonce = NewNonce();
  // A missing nonce is folded into the same Result as a failed MakeTicket, so both end in the one
  // 500 below.
  const auto ticket = nonce ? MakeTicket(pairing.registry->ticket_key(), origin, pairing.clock(), *nonce)
                            : Result<std::string>(Fail(ErrorKind::kIo, "no random nonce"));
  if (!ticket) return RefusalPage(500, "Pairing failed", ticket.error().message);
  return PairPage(origin, *ticket);
}

// Whose the connection is, the last of a post's or the list's checks: asked
// here, on the event thread, where it waits for nothing (see
// ConnectionIsSameUser). Only a request of this user goes on to work, which
// runs on a thread of pairing's own, never on the workers of the fonts.
net::Answer pairGrant(const PairingService& pairing, const net::Request& request) {
  if (auto refused = RefusePost(request)) return std::move(*refused);
  if (!pairing.registry) return PairRefusal(503, kOffText);
  auto body = ParsePairBody(request.body);
  if (!body) return PairRefusal(400, body.error().message);
  if (auto ok = CheckOrigin(body->origin); !ok) return PairRefusal(400, "the origin is refused: " + ok.error().message);
  // The origin comes from the body, so a ticket made for another origin fails here; a missing
  // ticket arrives as an empty string and is refused too.
  auto ticket = CheckTicket(pairing.registry->ticket_key(), body->origin, body->ticket, pairing.clock());
  if (!ticket) return PairRefusal(403, ticket.error().message);
  if (auto refused = RefuseOtherUser(pairing, EndsOf(request))) return std::move(*refused);
  // The work may run after the request and the parsed body are gone, so origin and ticket are
  // moved into it; pairing is held by reference.
  return net::SideWork{[&pairing, origin = std::move(body->origin), ticket = std::move(*ticket)] {
    // Grant can still refuse what CheckTicket passed, such as a ticket used before. The clock is
    // read anew because time may have gone by since the check.
    const auto key = pairing.registry->Grant(origin, ticket, pairing.clock());
    if (!key) return PairRefusal(403, key.error().message);
    net::Response response;
    response.headers.Set("Content-Type", net::kJsonContentType);
    // Keeps the key out of caches. With no CORS field set, a page of another origin cannot read it
    // either.
    response.headers.Set("Cache-Control", "no-store");
    response.headers.Set("X-Content-Type-Options", "nosniff");
    response.headers.Set("Cross-Origin-Resource-Policy", "same-origin");
    response.body = "{\"key\":";
    AppendJsonString(response.body, *key);
    response.body += '}';
    return response;
  }};
}

net::Answer pairingsPage(const PairingService& pairing, const net::Request& request) {
  if (auto refused = RefusePageLoad(request)) return std::move(*refused);
  if (!pairing.registry) return RefusalPage(503, kOffTitle, kOffText);
  if (RefuseOtherUser(pairing, EndsOf(request)))
    return RefusalPage(403, "Not yours", "Only the user the fontloop service runs as may see its paired sites.");
  return PairingsPage(pairing.registry->Origins());
}

net::Answer pairingsRevoke(const PairingService& pairing, const net::Request& request) {
  if (auto refused = RefusePost(request)) return std::move(*refused);
  if (!pairing.registry) return PairRefusal(503, kOffText);
  auto body = ParsePairBody(request.body);
  if (!body) return PairRefusal(400, body.error().message);
  if (auto refused = RefuseOtherUser(pairing, EndsOf(request))) return std::move(*refused);
  return net::SideWork{[&pairing, origin = std::move(body->origin)] {
    if (auto ok = pairing.registry->Revoke(origin); !ok) return PairRefusal(500, ok.error().message);
    return PairRefusal(200, "revoked");
  }};
}

// Needs neither the Host check nor the registry, so it answers under any name and while pairing is
// off.
net::Response pairPing(const PairingService& pairing, const net::Request& request) {
  // Asked here, on the event thread: the look-up costs the same whatever the
  // number of connections (see ConnectionIsSameUser), and waits for nothing.
  const auto same = pairing.same_user(EndsOf(request));
  net::Response response;
  net::WriteLeadingCommonHeaders(response.headers);
  response.headers.Set("Content-Type", net::kJsonContentType);
  response.headers.Set("Cache-Control", "no-store");
  net::WriteTrailingCommonHeaders(response.headers);
  // Only a look-up that succeeded and said no gives the other-user name; a failed one still gives
  // "fontloop".
  AppendJsonString(response.body, same && !*same ? "fontloop-other-user" : "fontloop");
  return response;
}

void AddPairingRoutes(net::Router& router, const PairingService& pairing) {
  // The lambdas hold pairing by reference and the handlers read its registry at each request, so
  // resetting the registry turns pairing off without new routes.
  router.Handle("/pair", [&pairing](const net::Request& r) { return pairPage(pairing, r); });
  router.Handle("/pair/grant", [&pairing](const net::Request& r) { return pairGrant(pairing, r); });
  router.Handle("/pair/ping", [&pairing](const net::Request& r) { return net::Answer(pairPing(pairing, r)); });
  router.Handle("/pairings", [&pairing](const net::Request& r) { return pairingsPage(pairing, r); });
  router.Handle("/pairings/revoke", [&pairing](const net::Request& r) { return pairingsRevoke(pairing, r); });
}

}  // namespace fontloop
