// Which keys may sign a request to the three endpoints.
#pragma once

#include <cstdint>
#include <string_view>

#include "lib/error.h"
#include "lib/otherlib.h"
#include "net/http.h"

namespace fontloop {

class PairingRegistry;

// Checks the request's signature (see sign) under the service key, and when
// that fails and the request carries an Origin that is paired in `pairings`
// (which may be null), under that origin's key. "Origin: null" and a request
// without Origin get the service key only. The error is the service key's:
// the time and random text steps are the same under any key.
Status CheckRequestSignature(const HmacSha256Key& service_key, const PairingRegistry* pairings, std::int64_t now,
                             const net::Request& request);

}  // namespace fontloop
