#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include "base/hmac.h"

namespace fontloop {

// OpenSSL 3 looks the MAC and the digest up by name in its provider tables,
// under locks, on every one-shot call; the context keyed here holds both.
struct HmacSha256Key::Keyed {
  EVP_MAC* mac = nullptr;
  EVP_MAC_CTX* context = nullptr;
  ~Keyed() {
    EVP_MAC_CTX_free(context);
    EVP_MAC_free(mac);
  }
};

Result<HmacSha256Key> HmacSha256Key::New(std::span<const std::uint8_t> key) {
  HmacSha256Key made(new Keyed);
  Keyed& k = *made.keyed_.get();
  k.mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
  if (k.mac != nullptr) k.context = EVP_MAC_CTX_new(k.mac);
  char digest[] = OSSL_DIGEST_NAME_SHA2_256;
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_construct_end()};
  if (k.context == nullptr || EVP_MAC_init(k.context, key.data(), key.size(), params) != 1)
    return Fail("HMAC-SHA256 failed");
  return made;
}

void HmacSha256Key::KeyedTraits::Close(Keyed* keyed) noexcept { delete keyed; }

Result<Digest> HmacSha256Key::Sign(std::string_view data) const {
  Digest digest{};
  // The shared context is only read: each call works on its own copy.
  EVP_MAC_CTX* context = !keyed_ ? nullptr : EVP_MAC_CTX_dup(keyed_.get()->context);
  std::size_t length = 0;
  const bool ok = context != nullptr &&
                  EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1 &&
                  EVP_MAC_final(context, digest.data(), &length, digest.size()) == 1 && length == digest.size();
  EVP_MAC_CTX_free(context);
  if (!ok) return Fail("HMAC-SHA256 failed");
  return digest;
}

Result<Digest> Sha256(std::string_view data) {
  Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size())
    return Fail("SHA-256 failed");
  return digest;
}

}  // namespace fontloop
