// What the service's answers to web pages share: the cross-origin headers
// that let a page of any origin read an endpoint's success (and the pairing
// ping), and the type of a JSON body.
#pragma once

#include <string_view>

#include "net/http.h"

namespace fontloop::net {

inline constexpr std::string_view kJsonContentType = "application/json;charset=UTF-8";

// The cross-origin headers of every success: the first four go before the
// endpoint's own headers, the last one after them.
void WriteLeadingCommonHeaders(Headers& headers);
void WriteTrailingCommonHeaders(Headers& headers);

}  // namespace fontloop::net
