#include "service/request_signature.h"

#include "service/sign.h"

namespace fontloop {

Status CheckRequestSignature(const HmacSha256Key& service_key, const OriginKeyOf& origin_key, std::int64_t now,
                             const net::Request& request) {
  // Only the signature itself depends on the key: a request whose time or
  // random text is wrong is wrong under every key.
  const SignStep by_service = CheckSign(service_key, now, request.path, request.raw_query);
  if (by_service != SignStep::kSignWrong || !origin_key) return SignStatus(by_service);
  const std::string* origin = request.Field("Origin");
  if (origin == nullptr || *origin == "null") return SignStatus(by_service);
  const auto key = origin_key(*origin);
  if (key && CheckSign(*key, now, request.path, request.raw_query) == SignStep::kSigned) return {};
  return SignStatus(by_service);
}

}  // namespace fontloop
