/*
 * Implements HMAC-SHA256 and SHA-256 with Windows CNG. New opens a provider with the HMAC flag and
 * keeps it beside a copy of the key; Sign creates a hash object from both for each message. Sha256
 * opens a plain provider for its one call. Both then go through HashAndFinish, which feeds the
 * data and takes the digest. Failed statuses become errors through Unavailable, and the Owned
 * wrappers release handles on every way out.
 */
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/hmac.h"

namespace fontloop {
namespace {

// NTSTATUS is signed and errors have the top bit set: 0xC000000D is negative, while success and
// informational codes are zero or more.
bool Ok(NTSTATUS status) { return status >= 0; }

std::unexpected<Error> Unavailable(NTSTATUS status) {
  // The message takes 38 characters with its eight status digits, so it fits with its terminator.
  char text[64];
  std::snprintf(text, sizeof text, "HMAC-SHA256 failed (status 0x%08lx)", static_cast<unsigned long>(status));
  return Fail(ErrorKind::kIo, text);
}

struct AlgorithmTraits {
  using Handle = BCRYPT_ALG_HANDLE;
  static constexpr Handle kNone = nullptr;
  static void Close(Handle algorithm) noexcept { BCryptCloseAlgorithmProvider(algorithm, 0); }
};
using Algorithm = Owned<AlgorithmTraits>;

struct HashTraits {
  using Handle = BCRYPT_HASH_HANDLE;
  static constexpr Handle kNone = nullptr;
  static void Close(Handle hash) noexcept { BCryptDestroyHash(hash); }
};
using Hash = Owned<HashTraits>;

// Hashes `data` into the hash object and gives its result.
Result<Digest> HashAndFinish(BCRYPT_HASH_HANDLE hash, std::string_view data) {
  // BCryptHashData takes at most a ULONG a call.
  while (!data.empty()) {
    // A piece of 1 GiB fits a ULONG, so the cast below loses nothing: 2.5 GiB goes in as 1, 1 and
    // 0.5 GiB. Empty data skips the loop and is finished as the hash of no bytes.
    const std::size_t piece = std::min<std::size_t>(data.size(), 1u << 30);
    const NTSTATUS status =
        BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), static_cast<ULONG>(piece), 0);
    if (!Ok(status)) return Unavailable(status);
    data.remove_prefix(piece);
  }
  Digest digest{};
  const NTSTATUS status = BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  if (!Ok(status)) return Unavailable(status);
  return digest;
}

}  // namespace

// Opening the algorithm provider is the costly step; its handle may be used
// from several threads at once. Each MAC gets a hash object of its own.
struct HmacSha256Key::Keyed {
  Algorithm algorithm;
  // Kept for the life of the object, since BCryptCreateHash takes the key anew for each MAC.
  std::vector<UCHAR> key;
};

Result<HmacSha256Key> HmacSha256Key::New(std::span<const std::uint8_t> key) {
  // Owned by made from here on, so the early return below frees the state and the key copy.
  HmacSha256Key made(new Keyed);
  made.keyed_.get()->key.assign(key.begin(), key.end());
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  const NTSTATUS status =
      BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  if (!Ok(status)) return Unavailable(status);
  made.keyed_.get()->algorithm.reset(algorithm);
  return made;
}

void HmacSha256Key::KeyedTraits::Close(Keyed* keyed) noexcept { delete keyed; }

Result<Digest> HmacSha256Key::Sign(std::string_view data) const {
  // Without this test, a key that holds no state would be dereferenced as null below.
  if (!keyed_) return Fail(ErrorKind::kIo, "HMAC-SHA256 failed");
  BCRYPT_HASH_HANDLE raw_hash = nullptr;
  // The null buffer and zero size leave CNG to allocate the hash object's memory, which
  // BCryptDestroyHash gives back.
  const NTSTATUS status = BCryptCreateHash(keyed_.get()->algorithm.get(), &raw_hash, nullptr, 0, keyed_.get()->key.data(),
                                           static_cast<ULONG>(keyed_.get()->key.size()), 0);
  if (!Ok(status)) return Unavailable(status);
  // Takes ownership only after creation succeeded, and destroys the object even when hashing
  // fails.
  const Hash hash(raw_hash);
  return HashAndFinish(hash.get(), data);
}

Result<Digest> Sha256(std::string_view data) {
  BCRYPT_ALG_HANDLE raw_algorithm = nullptr;
  // No HMAC flag here, so the hash below is created without a key.
  NTSTATUS status = BCryptOpenAlgorithmProvider(&raw_algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  if (!Ok(status)) return Unavailable(status);
  // Declared before hash, so it is destroyed after it: the hash object goes before its provider
  // closes.
  const Algorithm algorithm(raw_algorithm);
  BCRYPT_HASH_HANDLE raw_hash = nullptr;
  status = BCryptCreateHash(algorithm.get(), &raw_hash, nullptr, 0, nullptr, 0, 0);
  if (!Ok(status)) return Unavailable(status);
  const Hash hash(raw_hash);
  return HashAndFinish(hash.get(), data);
}

}  // namespace fontloop
