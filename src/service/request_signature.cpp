#include "service/request_signature.h"

#include "service/sign.h"

namespace fontloop {

Status CheckRequestSignature(const HmacSha256Key& service_key, const OriginKeyOf& origin_key, std::int64_t now,
                             const net::Request& request) {
  auto by_service = sign(service_key, now, request.path, request.raw_query);
  if (by_service || !origin_key || by_service.error().message != "sign wrong") return by_service;
  const std::string* origin = request.Field("Origin");
  if (origin == nullptr || *origin == "null") return by_service;
  const auto key = origin_key(*origin);
  if (!key) return by_service;
  if (sign(*key, now, request.path, request.raw_query)) return {};
  return by_service;
}

}  // namespace fontloop
