/*
 * Computes an HMAC-SHA256 digest with the Windows CNG functions. A call opens a provider, creates
 * a hash keyed with the caller's key, feeds the message in pieces and finishes into the digest.
 * Each handle passes to an owner as soon as its creation has succeeded, so an early return on a
 * failed status releases what was opened so far.
 */
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "lib/otherlib.h"

namespace fontloop {
namespace {

struct AlgorithmCloser {
  void operator()(BCRYPT_ALG_HANDLE h) const { BCryptCloseAlgorithmProvider(h, 0); }
};
struct HashDestroyer {
  void operator()(BCRYPT_HASH_HANDLE h) const { BCryptDestroyHash(h); }
};
using Algorithm = std::unique_ptr<void, AlgorithmCloser>;
using Hash = std::unique_ptr<void, HashDestroyer>;

// Failing NTSTATUS values have the top bit set and so are negative; success need not be exactly 0.
bool Ok(NTSTATUS status) { return status >= 0; }

// The cast prints the status in its usual unsigned form: -1073741811 appears as 0xc000000d.
std::unexpected<Error> Unavailable(NTSTATUS status) {
  char text[64];
  std::snprintf(text, sizeof text, "HMAC-SHA256 failed (status 0x%08lx)", static_cast<unsigned long>(status));
  return Fail(text);
}

}  // namespace

Result<Digest> HmacSha256(std::span<const std::uint8_t> key, std::string_view data) {
  Digest digest{};
  // A provider and a hash of this call's own: concurrent requests share nothing.
  BCRYPT_ALG_HANDLE raw_algorithm = nullptr;
  // The HMAC flag is what lets the hash created from this provider take a key.
  NTSTATUS status =
      BCryptOpenAlgorithmProvider(&raw_algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  if (!Ok(status)) return Unavailable(status);
  const Algorithm algorithm(raw_algorithm);

  // With no buffer given for the hash object, CNG allocates it and BCryptDestroyHash frees it.
  BCRYPT_HASH_HANDLE raw_hash = nullptr;
  status = BCryptCreateHash(raw_algorithm, &raw_hash, nullptr, 0, const_cast<PUCHAR>(key.data()),
                            static_cast<ULONG>(key.size()), 0);
  if (!Ok(status)) return Unavailable(status);
  // Declared after `algorithm`, so it is destroyed first, before its provider closes.
  const Hash hash(raw_hash);

  // BCryptHashData takes at most a ULONG a call.
  while (!data.empty()) {
    // Pieces are at most 1 GiB, so a 3 GiB message takes three calls; an empty one takes none and
    // still gets a digest.
    const std::size_t piece = std::min<std::size_t>(data.size(), 1u << 30);
    status = BCryptHashData(raw_hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                            static_cast<ULONG>(piece), 0);
    if (!Ok(status)) return Unavailable(status);
    data.remove_prefix(piece);
  }
  status = BCryptFinishHash(raw_hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  if (!Ok(status)) return Unavailable(status);
  return digest;
}

}  // namespace fontloop
