/*
 * Keeps paired sites in a text file and in memory, deriving their keys from the service key rather
 * than storing them. Open reads the file through ParsePairingFile and rebuilds a Site per line
 * with MakeSite. Grant and Revoke hold write_mutex_ while they copy the state with Snapshot,
 * change the copy, replace the file and only then update memory. They take mutex_ for short
 * stretches inside write_mutex_, and that lock order must hold. KeyOf and Origins take mutex_
 * alone, so a lookup does not wait for the disk.
 */
#include "pairing/pairings.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

#include "base/limits.h"
#include "base/random.h"
#include "base/read_file.h"
#include "base/replace_file.h"
#include "pairing/origin.h"

namespace fontloop {
namespace {

constexpr std::string_view kFirstLine = "fontloop pairings 1";

// Accepts one spelling per number: "0" and "10" pass, while "01", an empty text and a number
// beyond 64 bits do not. Zero is left to the caller, which refuses it after "next".
std::optional<std::uint64_t> ParseCounter(std::string_view digits) {
  if (digits.empty() || digits.size() > limits::kMaxCounterDigits || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first byte that is no digit, so "12x" gives no error; comparing `end`
  // catches what is left over.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

// The NULs keep origin and counter apart: without them port 81 with counter 1 and port 8 with
// counter 11 would both end in 811 and share a key. No key is stored, so changing this layout
// changes the key of every site already paired.
Result<SignKey> OriginKey(const HmacSha256Key& service_key, std::string_view origin, std::uint64_t counter) {
  std::string message = "fontloop-origin";
  message += '\0';
  message += origin;
  message += '\0';
  message += std::to_string(counter);
  const auto digest = service_key.Sign(message);
  if (!digest) return std::unexpected(digest.error());
  SignKey key{};
  std::copy_n(digest->begin(), key.size(), key.begin());
  return key;
}

Result<PairingFile> ParsePairingFile(std::string_view text) {
  PairingFile file;
  std::set<std::string_view> origins;
  std::set<std::uint64_t> counters;
  std::size_t line_number = 0;
  bool have_next = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // An origin cut short could still look valid, so a missing line feed counts as a truncated
    // file.
    if (end == std::string_view::npos) return Fail(ErrorKind::kInvalid, "its last line does not end");
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    ++line_number;
    const std::string where = "line " + std::to_string(line_number) + ": ";
    if (line_number == 1) {
      if (line != kFirstLine) return Fail(ErrorKind::kInvalid, where + "not \"" + std::string(kFirstLine) + "\"");
      continue;
    }
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return Fail(ErrorKind::kInvalid, where + "no space");
    const std::string_view first = line.substr(0, space);
    const std::string_view second = line.substr(space + 1);
    if (line_number == 2) {
      const auto next = first == "next" ? ParseCounter(second) : std::nullopt;
      if (!next || *next == 0) return Fail(ErrorKind::kInvalid, where + "not \"next\" and a counter");
      file.next = *next;
      have_next = true;
      continue;
    }
    const auto counter = ParseCounter(first);
    if (!counter) return Fail(ErrorKind::kInvalid, where + "no counter");
    // With next 5, a line with counter 5 would let the following grant give out 5 a second time.
    if (*counter >= file.next) return Fail(ErrorKind::kInvalid, where + "a counter not below next");
    if (auto ok = CheckOrigin(second); !ok) return Fail(ErrorKind::kInvalid, where + "the origin is refused: " + ok.error().message);
    if (!origins.insert(second).second) return Fail(ErrorKind::kInvalid, where + "an origin paired twice");
    if (!counters.insert(*counter).second) return Fail(ErrorKind::kInvalid, where + "a counter used twice");
    if (file.sites.size() == limits::kMaxPairings) return Fail(ErrorKind::kInvalid, where + "more sites than are ever paired");
    file.sites.emplace_back(*counter, std::string(second));
  }
  // Reached by an empty text or by the first line alone, which leave the loop without an error.
  if (!have_next) return Fail(ErrorKind::kInvalid, "it is cut short");
  return file;
}

std::string WritePairingFile(const PairingFile& file) {
  std::string text(kFirstLine);
  text += "\nnext " + std::to_string(file.next) + "\n";
  for (const auto& [counter, origin] : file.sites) text += std::to_string(counter) + " " + origin + "\n";
  return text;
}

// Keeps the key twice: raw, since Grant gives it out again to a site already paired, and prepared
// behind a shared pointer for KeyOf.
Result<PairingRegistry::Site> PairingRegistry::MakeSite(const HmacSha256Key& service_key, std::string_view origin,
                                                         std::uint64_t counter) {
  const auto key = OriginKey(service_key, origin, counter);
  if (!key) return std::unexpected(key.error());
  auto prepared = HmacSha256Key::New(*key);
  if (!prepared) return std::unexpected(prepared.error());
  return Site{counter, *key, std::make_shared<const HmacSha256Key>(std::move(*prepared))};
}

Result<std::unique_ptr<PairingRegistry>> PairingRegistry::Open(std::string path, const SignKey& service_key) {
  auto service = HmacSha256Key::New(service_key);
  if (!service) return std::unexpected(service.error());
  std::array<std::uint8_t, 32> secret{};
  if (auto ok = FillRandom(secret); !ok) return std::unexpected(ok.error());
  std::string message = "fontloop-ticket-key";
  message += '\0';
  message.append(reinterpret_cast<const char*>(secret.data()), secret.size());
  const auto ticket_secret = service->Sign(message);
  if (!ticket_secret) return std::unexpected(ticket_secret.error());
  auto ticket_key = HmacSha256Key::New(*ticket_secret);
  if (!ticket_key) return std::unexpected(ticket_key.error());

  PairingFile file;
  std::error_code ec;
  // symlink_status does not follow a link, so a dangling link counts as present and goes on to the
  // open instead of passing for an empty registry.
  if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found) {
    // Its size is checked on the file as opened, before a byte is read: a
    // file of any size may stand under the name.
    auto opened = File::OpenForRead(path);
    if (!opened) return std::unexpected(opened.error());
    const auto size = opened->Size();
    if (!size) return std::unexpected(size.error());
    if (*size > limits::kMaxPairingsFileBytes) return Fail(ErrorKind::kInvalid, path + ": larger than the pairings of any user");
    FileBytes bytes;
    if (auto read = ReadWholeFileInto(*opened, path, bytes); !read) return std::unexpected(read.error());
    // No more than that size is read, whatever the file grows to meanwhile.
    auto parsed = ParsePairingFile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!parsed) return Fail(parsed.error().kind, path + ": " + parsed.error().message);
    file = std::move(*parsed);
  }
  std::unique_ptr<PairingRegistry> registry(
      new PairingRegistry(std::move(path), std::move(*service), std::move(*ticket_key)));
  // No lock is needed yet: nobody else has the registry before it is returned.
  registry->next_ = file.next;
  for (const auto& [counter, origin] : file.sites) {
    auto site = MakeSite(registry->service_key_, origin, counter);
    if (!site) return std::unexpected(site.error());
    registry->sites_.emplace(origin, std::move(*site));
    registry->order_.push_back(origin);
  }
  return registry;
}

// The caller shares ownership, so a key in use outlives a Revoke that runs meanwhile.
std::shared_ptr<const HmacSha256Key> PairingRegistry::KeyOf(std::string_view origin) const {
  const std::lock_guard lock(mutex_);
  const auto it = sites_.find(origin);
  return it == sites_.end() ? nullptr : it->second.prepared;
}

PairingFile PairingRegistry::Snapshot() const {
  PairingFile file;
  file.next = next_;
  // The find needs no check: sites_ and order_ gain and lose an origin together under mutex_.
  for (const auto& origin : order_) file.sites.emplace_back(sites_.find(origin)->second.counter, origin);
  return file;
}

// Checks and copies the state under mutex_, writes the file without it, then takes it again to
// publish the result. write_mutex_ is held throughout, so what was checked still holds at the end.
Result<std::string> PairingRegistry::Grant(std::string_view origin, const Ticket& ticket, std::int64_t now) {
  const std::lock_guard writing(write_mutex_);
  PairingFile file;
  {
    const std::lock_guard lock(mutex_);
    // Expired nonces go first, so they do not count towards the limit below. The comparison is
    // strict: a nonce expiring at `now` is still remembered.
    std::erase_if(used_, [now](const auto& entry) { return entry.second < now; });
    if (used_.contains(ticket.nonce))
      return Fail(ErrorKind::kResources, "this pairing window was used already: connect again from the site");
    if (used_.size() >= limits::kMaxUsedTickets) return Fail(ErrorKind::kResources, "too many pairings at once: try again in two minutes");
    // An origin paired already spends the ticket but keeps its counter, so its key stays the same
    // and the file is not written.
    if (const auto it = sites_.find(origin); it != sites_.end()) {
      used_.emplace(ticket.nonce, ticket.expiry);
      return HexLower(it->second.key);
    }
    if (sites_.size() >= limits::kMaxPairings) return Fail(ErrorKind::kRefused, "too many sites are paired: revoke some at /pairings first");
    file = Snapshot();
  }
  const std::uint64_t counter = file.next;
  auto site = MakeSite(service_key_, origin, counter);
  if (!site) return std::unexpected(site.error());
  file.next = counter + 1;
  file.sites.emplace_back(counter, std::string(origin));
  // Written before memory changes: a failure leaves the nonce unspent, the counter free and the
  // origin unpaired.
  if (auto written = ReplaceFileContents(path_, WritePairingFile(file)); !written) return std::unexpected(written.error());

  // Taken before `*site` is moved into the map.
  const std::string key = HexLower(site->key);
  const std::lock_guard lock(mutex_);
  next_ = counter + 1;
  sites_.emplace(std::string(origin), std::move(*site));
  order_.emplace_back(origin);
  used_.emplace(ticket.nonce, ticket.expiry);
  return key;
}

Status PairingRegistry::Revoke(std::string_view origin) {
  const std::lock_guard writing(write_mutex_);
  PairingFile file;
  {
    const std::lock_guard lock(mutex_);
    if (!sites_.contains(origin)) return {};
    file = Snapshot();
  }
  // Only the site's line goes; `next` stays, so with next 3 a revoked counter 2 is not given out
  // again.
  std::erase_if(file.sites, [origin](const auto& site) { return site.second == origin; });
  if (auto written = ReplaceFileContents(path_, WritePairingFile(file)); !written) return std::unexpected(written.error());
  const std::lock_guard lock(mutex_);
  // The entry seen earlier must still be there, as write_mutex_ keeps other writers out.
  sites_.erase(sites_.find(origin));
  std::erase(order_, origin);
  return {};
}

std::vector<std::string> PairingRegistry::Origins() const {
  const std::lock_guard lock(mutex_);
  return order_;
}

}  // namespace fontloop
