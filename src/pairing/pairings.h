// The sites paired with the service, each with a key of its own, and the
// file that keeps them across restarts.
//
// An origin's key is the first 16 bytes of HMAC-SHA256 under the service key
// of "fontloop-origin", NUL, the origin, NUL and its counter in decimal. The
// counter of a grant is the file's next counter, which only ever grows: an
// origin revoked and paired again gets a key never given before, so a
// revoked key stays dead.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/hmac.h"
#include "pairing/ticket.h"

namespace fontloop {

inline constexpr const char* kPairingFileName = "pairings.txt";

// The key of `origin` under its counter.
Result<SignKey> OriginKey(const HmacSha256Key& service_key, std::string_view origin, std::uint64_t counter);

// The file's content: a first line "fontloop pairings 1", a line "next N",
// then one line "COUNTER ORIGIN" for each paired site, in the order paired.
struct PairingFile {
  std::uint64_t next = 1;
  std::vector<std::pair<std::uint64_t, std::string>> sites;  // counter, origin
};
// Reads the file's text; an error says what is wrong with it. Each origin
// must pass CheckOrigin and appear once, each counter be below `next`.
Result<PairingFile> ParsePairingFile(std::string_view text);
std::string WritePairingFile(const PairingFile& file);

class PairingRegistry {
 public:
  // The registry kept in `path`: read from it when it exists, empty when
  // not. Fails when the file cannot be read or makes no sense; it is then
  // left as it is.
  static Result<std::unique_ptr<PairingRegistry>> Open(std::string path, const SignKey& service_key);

  // The prepared key of `origin` while it is paired, else null. Quick: for
  // the event threads.
  std::shared_ptr<const HmacSha256Key> KeyOf(std::string_view origin) const;

  // The key that signs tickets: derived from the service key and a secret
  // drawn at start-up, so that a ticket dies with the process that made it.
  const HmacSha256Key& ticket_key() const { return ticket_key_; }

  // Grants `origin` its key (32 hex digits) against `ticket`, which a check
  // of CheckTicket passed: uses up its nonce (a used one fails), pairs the
  // origin unless it is paired already, and writes the file. Nothing changes
  // when writing fails. Reads and writes the file: for the workers.
  Result<std::string> Grant(std::string_view origin, const Ticket& ticket, std::int64_t now);

  // Unpairs `origin` and writes the file; its key is refused from then on.
  // Unpairing an origin that is not paired changes nothing. For the workers.
  Status Revoke(std::string_view origin);

  // The paired origins, in the order paired.
  std::vector<std::string> Origins() const;

 private:
  struct Site {
    std::uint64_t counter;
    SignKey key;
    std::shared_ptr<const HmacSha256Key> prepared;
  };
  PairingRegistry(std::string path, HmacSha256Key service_key, HmacSha256Key ticket_key)
      : path_(std::move(path)), service_key_(std::move(service_key)), ticket_key_(std::move(ticket_key)) {}
  static Result<Site> MakeSite(const HmacSha256Key& service_key, std::string_view origin, std::uint64_t counter);
  // The file as it is now, for a writer to change. Under mutex_.
  PairingFile Snapshot() const;

  const std::string path_;
  const HmacSha256Key service_key_;
  const HmacSha256Key ticket_key_;

  // Guards the state below. The event threads take it for a lookup only;
  // nobody holds it while touching the disk.
  mutable std::mutex mutex_;
  std::uint64_t next_ = 1;
  std::map<std::string, Site, std::less<>> sites_;
  std::vector<std::string> order_;                            // origins, in the order paired
  std::map<std::string, std::int64_t, std::less<>> used_;     // ticket nonce -> its expiry

  // One writer of the file at a time (workers only): what it writes and
  // what the state becomes afterwards stay in step.
  std::mutex write_mutex_;
};

}  // namespace fontloop
