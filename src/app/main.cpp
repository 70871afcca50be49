// Start-up: one instance per working directory, the route table, and the
// first loopback port of the list that can be served on.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/ports.h"
#include "app/sign_key.h"
#include "app/startup_report.h"
#include "app/user_notice.h"
#include "base/hmac.h"
#include "base/limits.h"
#include "base/line_writer.h"
#include "base/process.h"
#include "gather/lockfile.h"
#include "net/port_probe.h"
#include "net/router.h"
#include "net/server.h"
#include "pairing/pair_handlers.h"
#include "pairing/pairings.h"
#include "service/handlers.h"

namespace {

constexpr const char* kLockFileName = "plop.lock";


// The lines written before the service serves: one whole line per call. A
// failed write (no standard output at all) is ignored.
void PrintLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

std::int64_t UnixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace fontloop;
  PrepareProcess();

  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  switch (ReadCommandLine(args)) {
    case CommandLineAction::kServe:
      break;
    case CommandLineAction::kHelp:
      TellUser(HelpText(), false);
      return 0;
    case CommandLineAction::kVersion:
      TellUser(VersionText(), false);
      return 0;
    case CommandLineAction::kUnknown:
      TellUser("fontloop: it takes no such option\n\n" + HelpText(), true);
      return 2;
  }

  auto key = ParseSignKey(std::getenv(kSignKeyVariable));
  if (!key) {
    TellUser(MissingKeyText(key.error().message), true);
    return 1;
  }
  auto signer = HmacSha256Key::New(*key);
  if (!signer) {
    std::fprintf(stderr, "fontloop: %s\n", signer.error().message.c_str());
    return 1;
  }
  Service service{std::move(*signer), UnixSeconds, nullptr};
  PairingService pairing{UnixSeconds};

  PrintLine("main start");
  auto lock = gather::CreateLockFile(kLockFileName);
  if (!lock) {
    if (lock.error().held_by_another) {
      PrintLine("An instance already exists");
      return 0;
    }
    // No instance can run here: the folder cannot hold the lock.
    std::fprintf(stderr, "fontloop: cannot take the lock: %s\n", lock.error().message.c_str());
    return 1;
  }
  // The paired sites sit beside the lock, which this instance alone holds.
  // A file that cannot be read is left as it is, and pairing stays off: the
  // counters it holds keep revoked keys dead, so it is never started afresh.
  auto pairings = PairingRegistry::Open(kPairingFileName, *key);
  if (pairings) {
    pairing.registry = std::move(*pairings);
    // The endpoints take a paired site's key by asking the registry.
    service.origin_key = [&registry = *pairing.registry](std::string_view origin) { return registry.KeyOf(origin); };
  } else {
    std::fprintf(stderr, "fontloop: warning: %s; pairing is off until it is mended or removed\n",
                 pairings.error().message.c_str());
  }

  // From here on the progress lines go through a queue that one writer
  // drains: a standard output that takes nothing never holds up a request.
  std::optional<LineWriter> output;
  try {
    output.emplace(1, limits::kQueuedOutputBytes);
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "fontloop: cannot start a thread: %s\n", e.what());
    return 1;
  }
  service.print_line = [&output](std::string_view line) { output->Print(line); };

  net::Router router;
  AddRoutes(router, service);
  AddPairingRoutes(router, pairing);

  // Why each port could not be served, for the line that ends the process.
  std::string failures;
  const auto note = [&failures](int port, const Error& error) {
    failures += failures.empty() ? "" : "; ";
    failures += std::to_string(port) + ": " + error.message;
  };
  for (const int port : candidatePorts) {
    auto address = CheckFreeIpPort(kLoopbackHost, port);
    if (!address) {
      note(port, address.error());
      continue;
    }
    // Serving ends only with an error; then the next port is tried, once
    // this server's threads have all been joined.
    net::Server server(router);
    if (auto listened = server.Listen(*address); !listened) {
      note(port, listened.error());
      continue;
    }
    if (auto started = server.Start(); !started) {
      // Threads or memory ran out before serving began: another port would
      // meet the same.
      std::fprintf(stderr, "fontloop: cannot serve %s: %s\n", address->c_str(), started.error().message.c_str());
      return 1;
    }
    WriteStartupReport(*address);
    if (auto ended = server.Wait(); !ended) note(port, ended.error());
  }
  std::fprintf(stderr, "fontloop: no port could be served (%s)\n", failures.c_str());
  return 1;  // the lock file's handle closes here; the file stays
}
