#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include "base/hmac.h"

namespace fontloop {
namespace {

struct MacTraits {
  using Handle = EVP_MAC*;
  static constexpr Handle kNone = nullptr;
  static void Close(Handle mac) noexcept { EVP_MAC_free(mac); }
};
struct MacContextTraits {
  using Handle = EVP_MAC_CTX*;
  static constexpr Handle kNone = nullptr;
  static void Close(Handle context) noexcept { EVP_MAC_CTX_free(context); }
};
using MacContext = Owned<MacContextTraits>;

}  // namespace

// OpenSSL 3 looks the MAC and the digest up by name in its provider tables,
// under locks, on every one-shot call; the context keyed here holds both.
// The context goes before the MAC it was made from.
struct HmacSha256Key::Keyed {
  Owned<MacTraits> mac;
  MacContext context;
};

Result<HmacSha256Key> HmacSha256Key::New(std::span<const std::uint8_t> key) {
  HmacSha256Key made(new Keyed);
  Keyed& k = *made.keyed_.get();
  k.mac.reset(EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr));
  if (k.mac) k.context.reset(EVP_MAC_CTX_new(k.mac.get()));
  char digest[] = OSSL_DIGEST_NAME_SHA2_256;
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_construct_end()};
  if (!k.context || EVP_MAC_init(k.context.get(), key.data(), key.size(), params) != 1)
    return Fail(ErrorKind::kIo, "HMAC-SHA256 failed");
  return made;
}

void HmacSha256Key::KeyedTraits::Close(Keyed* keyed) noexcept { delete keyed; }

Result<Digest> HmacSha256Key::Sign(std::string_view data) const {
  Digest digest{};
  // The shared context is only read: each call works on its own copy.
  const MacContext context(!keyed_ ? nullptr : EVP_MAC_CTX_dup(keyed_.get()->context.get()));
  std::size_t length = 0;
  const bool ok =
      context &&
      EVP_MAC_update(context.get(), reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1 &&
      EVP_MAC_final(context.get(), digest.data(), &length, digest.size()) == 1 && length == digest.size();
  if (!ok) return Fail(ErrorKind::kIo, "HMAC-SHA256 failed");
  return digest;
}

Result<Digest> Sha256(std::string_view data) {
  Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size())
    return Fail(ErrorKind::kIo, "SHA-256 failed");
  return digest;
}

}  // namespace fontloop
