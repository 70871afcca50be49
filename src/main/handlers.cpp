/*
 * Binds the three font endpoints to their handlers and answers the version request. A handler
 * checks the signature first, then fills the response between the leading and trailing header
 * calls, so its own headers land between the two groups.
 */
#include "main/handlers.h"

#include "lib/json_string.h"
#include "main/request_signature.h"

namespace fontloop {

void WriteLeadingCommonHeaders(net::Headers& headers) {
  headers.Set("Access-Control-Allow-Origin", "*");
  headers.Add("Access-Control-Allow-Headers", "Content-Type,AccessToken,X-CSRF-Token, Authorization, Token");
  headers.Add("Access-Control-Allow-Credentials", "true");
  headers.Add("Access-Control-Allow-Methods", "GET, OPTIONS");
}

void WriteTrailingCommonHeaders(net::Headers& headers) {
  headers.Set("Access-Control-Allow-Private-Network", "true");
}

Status CheckSigned(const Service& service, const net::Request& request) {
  return CheckRequestSignature(service.signer, service.pairings.get(), service.clock(), request);
}

net::Response getVersion(const Service& service, const net::Request& request) {
  // The error leaves before the common headers are written, so a failure carries no
  // Access-Control-Allow-Origin.
  if (auto ok = CheckSigned(service, request); !ok)
    return net::ErrorResponse(ok.error().message);
  net::Response response;
  WriteLeadingCommonHeaders(response.headers);
  response.headers.Set("Content-Type", kJsonContentType);
  WriteTrailingCommonHeaders(response.headers);
  AppendJsonString(response.body, kVersion);
  return response;
}

// The lambdas keep a reference to the service, not a copy: it must outlive the router and stay at
// the same address.
void AddRoutes(net::Router& router, const Service& service) {
  router.Handle("/font/list", [&service](const net::Request& r) { return listFontInfo(service, r); });
  router.Handle("/font/file", [&service](const net::Request& r) { return getFontfile(service, r); });
  router.Handle("/font/version", [&service](const net::Request& r) { return getVersion(service, r); });
}

}  // namespace fontloop
