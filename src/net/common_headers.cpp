/*
 * Writes the fixed cross-origin headers in two steps; a handler sets its own headers between the
 * calls, since the order of calls decides the order of entries.
 */
#include "net/common_headers.h"

namespace fontloop::net {

void WriteLeadingCommonHeaders(Headers& headers) {
  headers.Set("Access-Control-Allow-Origin", "*");
  headers.Add("Access-Control-Allow-Headers", "Content-Type,AccessToken,X-CSRF-Token, Authorization, Token");
  headers.Add("Access-Control-Allow-Credentials", "true");
  headers.Add("Access-Control-Allow-Methods", "GET, OPTIONS");
}

void WriteTrailingCommonHeaders(Headers& headers) {
  headers.Set("Access-Control-Allow-Private-Network", "true");
}

}  // namespace fontloop::net
