/*
 * Builds the pairing pages and the plain-text answers. A page is put together from Head, its own
 * markup and Tail, and Page adds the status and the headers. Its style and script are inline and
 * the policy header allows them by hash, so the script given to Tail must be the one given to
 * Page, or the browser will not run it. Text from callers goes through EscapeHtml or OriginHtml
 * before it enters the markup.
 */
#include "pairing/pair_pages.h"

#include "base/hmac.h"
#include "pairing/origin.h"

namespace fontloop {
namespace {

// Three bytes make four digits, and a short last group is filled up with '='. The single byte 77
// gives n = 77 << 16, then digits 19 and 16, so "TQ==".
std::string Base64(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t n = (bytes[i] << 16) | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                            (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

// A CSP source for the text's hash; one that cannot be computed allows
// nothing, and the page then shows without its script or style.
std::string HashSource(std::string_view text) {
  const auto digest = Sha256(text);
  return digest ? "'sha256-" + Base64(*digest) + "'" : "'none'";
}

std::string Policy(std::string_view script) {
  std::string policy = "default-src 'none'; style-src " + HashSource(kPagesCss);
  // An empty script gets 'none' instead of the hash of an empty text, so such a page can run no
  // script at all.
  policy += "; script-src " + (script.empty() ? std::string("'none'") : HashSource(script));
  policy += "; connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";
  return policy;
}

std::string Head(std::string_view title) {
  std::string html = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  html += "<title>" + EscapeHtml(title) + "</title>\n<style>";
  // Goes in unescaped and with nothing around it, as the policy's hash is taken over these exact
  // bytes.
  html += kPagesCss;
  html += "</style>\n</head>\n<body>\n";
  return html;
}

std::string Tail(std::string_view script) {
  std::string html;
  if (!script.empty()) {
    html += "<script>";
    html += script;
    html += "</script>\n";
  }
  return html + "</body>\n</html>\n";
}

net::Response Page(int status, std::string body, std::string_view script) {
  net::Response response;
  response.status = status;
  response.headers.Set("Content-Type", "text/html; charset=utf-8");
  WritePageHeaders(response.headers, script);
  response.body = std::move(body);
  return response;
}

}  // namespace

void WritePageHeaders(net::Headers& headers, std::string_view script) {
  // Computed once: the texts are the program's own and never change.
  static const std::string with_pair = Policy(kPairJs);
  static const std::string with_pairings = Policy(kPairingsJs);
  static const std::string without = Policy("");
  // Compares the texts, not their addresses; a script that is neither of the two gets the policy
  // that allows none.
  headers.Set("Content-Security-Policy", script == kPairJs       ? with_pair
                                         : script == kPairingsJs ? with_pairings
                                                                 : without);
  // Says the same as frame-ancestors 'none', for browsers that know only the older header.
  headers.Set("X-Frame-Options", "DENY");
  headers.Set("X-Content-Type-Options", "nosniff");
  headers.Set("Cross-Origin-Resource-Policy", "same-origin");
  // A page may carry a ticket or the list of paired sites, so it must not stay in a cache.
  headers.Set("Cache-Control", "no-store");
  // The address of the pairing window holds the site's origin in its query; this keeps it from
  // being sent on as a referrer.
  headers.Set("Referrer-Policy", "no-referrer");
}

net::Response PairPage(std::string_view origin, std::string_view ticket) {
  // The window names the program that asks: the page beneath it is the
  // site's, and its address bar shows only 127.0.0.1.
  std::string html = Head("fontloop: allow a site to use your fonts?");
  html += "<main id=\"pair\" data-origin=\"" + EscapeHtml(origin) + "\" data-ticket=\"" + EscapeHtml(ticket) + "\">\n";
  html += "<p class=\"program\">fontloop, the program that serves this computer's fonts to web pages</p>\n";
  html += "<h1>Allow a site to use your fonts?</h1>\n";
  // OriginHtml returns markup, so it is not escaped again; the attribute above holds the plain
  // origin.
  html += "<p><strong id=\"origin\" class=\"origin\">" + OriginHtml(origin) + "</strong>";
  html += "asks to use the fonts installed on this computer: their names, the folders they are in (which may "
          "show your user name), and the font files.</p>\n";
  html += "<p id=\"status\" role=\"status\" aria-live=\"polite\"></p>\n";
  // Allow starts disabled, so a window whose script does not run cannot grant anything.
  html += "<div class=\"buttons\"><button type=\"button\" id=\"deny\">Deny</button>"
          "<button type=\"button\" id=\"allow\" disabled>Allow</button></div>\n";
  html += "<small>Allow gives this site a key of its own. Revoke it at any time in the list of paired sites, "
          "<a href=\"/pairings\" target=\"_blank\">/pairings</a>.</small>\n";
  html += "</main>\n";
  html += Tail(kPairJs);
  return Page(200, std::move(html), kPairJs);
}

net::Response PairingsPage(const std::vector<std::string>& origins) {
  std::string html = Head("fontloop: sites paired with it");
  html += "<main id=\"pairings\">\n<p class=\"program\">fontloop, the program that serves this computer's fonts to "
          "web pages</p>\n<h1>Sites that may use your fonts</h1>\n";
  html += "<p id=\"none\"";
  if (!origins.empty()) html += " hidden";
  html += ">No site is paired.</p>\n<ul>\n";
  for (const auto& origin : origins) {
    html += "<li><span class=\"origin\">" + OriginHtml(origin) + "</span>";
    html += "<button type=\"button\" data-origin=\"" + EscapeHtml(origin) + "\">Revoke</button></li>\n";
  }
  html += "</ul>\n<p id=\"status\" role=\"status\" aria-live=\"polite\"></p>\n";
  html += "<small>A revoked site's key is refused from then on; the site must ask again.</small>\n</main>\n";
  html += Tail(kPairingsJs);
  return Page(200, std::move(html), kPairingsJs);
}

// Both texts are escaped here, so callers pass plain text, even text that repeats part of a
// request.
net::Response RefusalPage(int status, std::string_view title, std::string_view why) {
  std::string html = Head(title);
  html += "<main>\n<h1>" + EscapeHtml(title) + "</h1>\n<p>" + EscapeHtml(why) + "</p>\n</main>\n";
  html += Tail("");
  return Page(status, std::move(html), "");
}

// Also used for the 200 answer to a revocation. The text is not escaped, since text/plain with
// nosniff keeps a browser from reading it as HTML.
net::Response PairRefusal(int status, std::string_view why) {
  net::Response response;
  response.status = status;
  response.headers.Set("Content-Type", "text/plain; charset=utf-8");
  response.headers.Set("X-Content-Type-Options", "nosniff");
  response.headers.Set("Cache-Control", "no-store");
  response.headers.Set("Cross-Origin-Resource-Policy", "same-origin");
  response.body.assign(why);
  response.body += '\n';
  return response;
}

}  // namespace fontloop
