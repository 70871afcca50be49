// What `fontloop` answers on its command line. The service takes no options;
// a person who runs it by hand gets a clear answer instead of a bare line.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace fontloop {

enum class CommandLineAction { kServe, kHelp, kVersion, kUnknown };

// `args` without the program's name: none serves; "--help" (also "-h",
// "/?") and "--version" answer and end; anything else is kUnknown.
CommandLineAction ReadCommandLine(std::span<const std::string_view> args);

// What --help prints: what the program is, its key, and how this platform's
// user runs it (see HowToRunTheService).
std::string HelpText();

// "fontloop v1.0.2\n".
std::string VersionText();

// Why the service does not start without its key (`why`, from the key's
// check, which never holds the value), and how a person runs it instead.
std::string MissingKeyText(std::string_view why);

}  // namespace fontloop
