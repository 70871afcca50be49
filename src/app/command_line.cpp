/*
 * Turns the arguments into one action by exact, case-sensitive comparison, and builds the texts
 * shown when the service does not serve. Nothing here prints or exits: each function returns a
 * value and leaves both to its caller.
 */
#include "app/command_line.h"

#include "app/ports.h"
#include "app/sign_key.h"
#include "app/user_notice.h"
#include "service/version.h"

namespace fontloop {

CommandLineAction ReadCommandLine(std::span<const std::string_view> args) {
  if (args.empty()) return CommandLineAction::kServe;
  // Two known options together are refused too: "--help --version" gives kUnknown, not the first
  // one's action.
  if (args.size() > 1) return CommandLineAction::kUnknown;
  const std::string_view arg = args[0];
  if (arg == "--help" || arg == "-h" || arg == "/?") return CommandLineAction::kHelp;
  if (arg == "--version") return CommandLineAction::kVersion;
  return CommandLineAction::kUnknown;
}

std::string VersionText() { return "fontloop " + std::string(kVersion) + "\n"; }

std::string HelpText() {
  std::string ports;
  // `ports` is empty only before the first port, so the separator goes between ports and never
  // leads or trails: "31248, 32496, 34992, 39984, 49968".
  for (const int port : candidatePorts) ports += (ports.empty() ? "" : ", ") + std::to_string(port);
  std::string text = "fontloop " + std::string(kVersion) +
                     ": lets web pages in your browser use the fonts installed on this computer.\n\n"
                     "It is a background service: it listens on " + kLoopbackHost + " only (the first free port of\n" +
                     ports + ") and answers requests signed with the key in\n"
                     "FONTLOOP_SIGN_KEY (32 hexadecimal digits). It takes no options but these:\n"
                     "  --help     this text\n"
                     "  --version  its version\n\n";
  text += HowToRunTheService();
  return text;
}

std::string MissingKeyText(std::string_view why) {
  std::string text = "fontloop: ";
  text += why;
  text += "\nfontloop is a background service, started with its key rather than by hand.\n\n";
  text += HowToRunTheService();
  return text;
}

}  // namespace fontloop
