#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <memory>
#include <utility>

#include "lib/otherlib.h"

namespace fontloop {
namespace {

constexpr std::size_t kBlockSize = 64;  // SHA-256's

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// A context that has hashed the key padded with `pad` (RFC 2104).
Context PaddedKey(const EVP_MD* sha256, std::span<const std::uint8_t> key, std::uint8_t pad) {
  std::array<std::uint8_t, kBlockSize> block{};
  for (std::size_t i = 0; i < key.size(); ++i) block[i] = key[i];
  for (auto& b : block) b ^= pad;
  Context context(EVP_MD_CTX_new());
  const bool ok = context && EVP_DigestInit_ex(context.get(), sha256, nullptr) == 1 &&
                  EVP_DigestUpdate(context.get(), block.data(), block.size()) == 1;
  OPENSSL_cleanse(block.data(), block.size());
  return ok ? std::move(context) : nullptr;
}

}  // namespace

// HMAC-SHA256 as RFC 2104 defines it, H((K ^ opad) | H((K ^ ipad) | m)),
// with the two keyed states hashed once here: a request copies them and
// hashes only its message and the inner digest. OpenSSL's HMAC() looks up
// the MAC and the digest by name under locks on every call, and even a
// duplicated EVP_MAC context costs half as much again as this.
struct HmacSha256Key::Keyed {
  EVP_MD* sha256 = nullptr;
  Context inner;
  Context outer;
  ~Keyed() { EVP_MD_free(sha256); }
};

Result<HmacSha256Key> HmacSha256Key::New(std::span<const std::uint8_t> key) {
  HmacSha256Key made(new Keyed);
  Keyed& k = *made.keyed_;
  k.sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  if (k.sha256 == nullptr) return Fail("HMAC-SHA256 failed");
  // A key longer than a block is replaced by its digest.
  Digest hashed{};
  if (key.size() > kBlockSize) {
    unsigned int length = 0;
    if (EVP_Digest(key.data(), key.size(), hashed.data(), &length, k.sha256, nullptr) != 1) {
      return Fail("HMAC-SHA256 failed");
    }
    key = hashed;
  }
  k.inner = PaddedKey(k.sha256, key, 0x36);
  k.outer = PaddedKey(k.sha256, key, 0x5c);
  OPENSSL_cleanse(hashed.data(), hashed.size());
  if (!k.inner || !k.outer) return Fail("HMAC-SHA256 failed");
  return made;
}

HmacSha256Key::HmacSha256Key(HmacSha256Key&& other) noexcept : keyed_(std::exchange(other.keyed_, nullptr)) {}

HmacSha256Key& HmacSha256Key::operator=(HmacSha256Key&& other) noexcept {
  std::swap(keyed_, other.keyed_);
  return *this;
}

HmacSha256Key::~HmacSha256Key() { delete keyed_; }

Result<Digest> HmacSha256Key::Sign(std::string_view data) const {
  if (keyed_ == nullptr) return Fail("HMAC-SHA256 failed");
  // The keyed states are only read: each call hashes in a context of its own.
  const Context context(EVP_MD_CTX_new());
  Digest inner{};
  Digest digest{};
  unsigned int length = 0;
  const bool ok = context && EVP_MD_CTX_copy_ex(context.get(), keyed_->inner.get()) == 1 &&
                  EVP_DigestUpdate(context.get(), data.data(), data.size()) == 1 &&
                  EVP_DigestFinal_ex(context.get(), inner.data(), &length) == 1 && length == inner.size() &&
                  EVP_MD_CTX_copy_ex(context.get(), keyed_->outer.get()) == 1 &&
                  EVP_DigestUpdate(context.get(), inner.data(), inner.size()) == 1 &&
                  EVP_DigestFinal_ex(context.get(), digest.data(), &length) == 1 && length == digest.size();
  OPENSSL_cleanse(inner.data(), inner.size());
  if (!ok) return Fail("HMAC-SHA256 failed");
  return digest;
}

}  // namespace fontloop
