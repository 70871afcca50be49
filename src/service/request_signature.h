// Which keys may sign a request to the four endpoints.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "base/hmac.h"
#include "net/http.h"

namespace fontloop {

// The prepared key of an origin that has a key of its own (a paired site),
// else null. Asked on the event threads, so it must be quick. Start-up fills
// it in from the pairing registry; it stays empty while pairing is off.
using OriginKeyOf = std::function<std::shared_ptr<const HmacSha256Key>(std::string_view origin)>;

// Checks the request's signature (see sign) under the service key, and when
// that fails and the request carries an Origin that `origin_key` (which may
// be empty) gives a key for, under that origin's key. "Origin: null" and a
// request without Origin get the service key only. The error is the service
// key's: the time and random text steps are the same under any key.
Status CheckRequestSignature(const HmacSha256Key& service_key, const OriginKeyOf& origin_key, std::int64_t now,
                             const net::Request& request);

}  // namespace fontloop
