/*
 * Connects the four font endpoints to their handlers and answers the version request in full on
 * the spot. The signature check is shared here, so a handler only has to pass on its error
 * message.
 */
#include "service/handlers.h"

#include "base/json_string.h"
#include "net/common_headers.h"

namespace fontloop {

Status CheckSigned(const Service& service, const net::Request& request) {
  // The clock is read anew for each request, so the time is judged against the present moment.
  return CheckRequestSignature(service.signer, service.origin_key, service.clock(), request);
}

net::Response getVersion(const Service& service, const net::Request& request) {
  if (auto ok = CheckSigned(service, request); !ok)
    return net::ErrorResponse(ok.error().message);
  net::Response response;
  net::WriteLeadingCommonHeaders(response.headers);
  response.headers.Set("Content-Type", net::kJsonContentType);
  net::WriteTrailingCommonHeaders(response.headers);
  AppendJsonString(response.body, kVersion);
  return response;
}

void AddRoutes(net::Router& router, const Service& service) {
  // The lambdas keep a reference to `service`, so it must outlive their use by the router.
  router.Handle("/font/list", [&service](const net::Request& r) { return listFontInfo(service, r); });
  router.Handle("/font/file", [&service](const net::Request& r) { return getFontfile(service, r); });
  router.Handle("/font/version", [&service](const net::Request& r) { return getVersion(service, r); });
  router.Handle("/font/faces", [&service](const net::Request& r) { return listFaceInfo(service, r); });
}

}  // namespace fontloop
