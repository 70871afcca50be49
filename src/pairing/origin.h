// The origin a site is paired under: the rule for what is accepted, and the
// way it is shown to a person.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace fontloop {

// Whether `origin` is a serialized origin exactly as a browser writes it in
// its Origin header and in a message event's origin: "https://" then a host
// in lower case and ASCII (a name's other scripts as "xn--" labels of valid
// Punycode), with no trailing dot, then ":port" only for a port other than
// 443; nothing else (no user, no path, not even "/"). "http://" only for
// the loopback names localhost, 127.0.0.1 and [::1], whose pages the browser
// also counts as secure. An IPv4 address must be in dotted decimal as a
// browser writes it; of IPv6 addresses only [::1] is taken. The error says
// what is wrong, for a person to read.
Status CheckOrigin(std::string_view origin);

struct OriginParts {
  std::string_view scheme;  // "https" or "http"
  std::string_view host;    // as written, [::1] with its brackets
  std::string_view port;    // digits, or empty
};
// The parts of an origin that CheckOrigin accepted.
OriginParts SplitOrigin(std::string_view origin);

// The part of `host` (lower-case ASCII or UTF-8) that a person should read
// as the site's owner, as [begin, end) byte offsets: the whole of an IP
// address, of localhost and of a one-label name; else the last two labels,
// or three where the last is two letters (a country) and the one before it
// is one of the second levels that many countries sell names under ("co",
// "com", "org", "ac", "gov" ... as in example.co.uk). With no list of public
// suffixes at hand, names sold under other suffixes (a hosting provider's
// domain, say) show the provider's domain.
std::pair<std::size_t, std::size_t> RegistrableDomain(std::string_view host);

// Whether the letters of `host` (UTF-8) come from more than one script;
// digits, "-" and marks belong to none.
bool MixesScripts(std::string_view host);

// The origin as HTML for a person to read: the host in its Unicode form
// with the registrable domain in <b>, scheme and port in <span>s, and, when
// the host's letters mix scripts, the origin as the browser writes it (its
// Punycode) in a <span class="ascii"> after them. Every text is escaped.
// `origin` is one that CheckOrigin accepted.
std::string OriginHtml(std::string_view origin);

// Escapes &, <, >, " and ' for HTML text and attribute values.
std::string EscapeHtml(std::string_view text);

}  // namespace fontloop
