// The service's four endpoints and what they share.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/hmac.h"
#include "net/http.h"
#include "net/router.h"
#include "service/request_signature.h"
#include "service/version.h"

namespace fontloop {

// What the handlers need from outside, read-only while the service runs.
struct Service {
  HmacSha256Key signer;                               // the shared key, made ready once
  std::function<std::int64_t()> clock;                // whole Unix seconds
  std::function<void(std::string_view)> print_line;   // one progress line on standard output
  OriginKeyOf origin_key{};                           // the paired sites' keys; empty when pairing is off
};

// The signature check of the four endpoints: under the service key, or
// under the key of the paired origin that the request's Origin names.
Status CheckSigned(const Service& service, const net::Request& request);

// Each handler checks the signature at once, so that a request without the
// key costs nothing but its bytes; the list and the file are work for the
// server's workers, which the handler gives back when the check passes.
net::Response getVersion(const Service& service, const net::Request& request);
net::Answer listFontInfo(const Service& service, const net::Request& request);
// The list's faces with their details and named instances (docs/http.md).
net::Answer listFaceInfo(const Service& service, const net::Request& request);
net::Answer getFontfile(const Service& service, const net::Request& request);

// The route table, in its order: /font/list, /font/file, /font/version,
// /font/faces.
void AddRoutes(net::Router& router, const Service& service);

}  // namespace fontloop
