// The service's own pages for pairing: the window that asks the user, the
// list of paired sites, and the page that says why a request was refused.
// Each carries only its own inline script and style, allowed by their
// SHA-256 hashes in its Content-Security-Policy.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "net/http.h"

namespace fontloop {

// The texts built into the program from src/pairing/pages/.
extern const std::string_view kPagesCss;
extern const std::string_view kPairJs;
extern const std::string_view kPairingsJs;

// The pairing window for `origin` (which CheckOrigin accepted) with its
// ticket: status 200, and the security headers below.
net::Response PairPage(std::string_view origin, std::string_view ticket);

// The list of paired sites, each with a Revoke button.
net::Response PairingsPage(const std::vector<std::string>& origins);

// A page that says why: `status` and the text, with the same headers.
net::Response RefusalPage(int status, std::string_view title, std::string_view why);

// A plain-text answer of the pairing endpoints (mostly a refusal): `status`,
// the text and a line feed, not to be stored, read by the service's own
// origin alone.
net::Response PairRefusal(int status, std::string_view why);

// The headers every pairing page carries: the policy (its script and style
// by hash), no framing, no sniffing, no storing, no referrer, and read by
// the service's own origin alone. `script` is empty for a page without one.
void WritePageHeaders(net::Headers& headers, std::string_view script);

}  // namespace fontloop
