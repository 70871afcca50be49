/*
 * Writes notices to the standard streams and drops any write error, since there is nowhere else to
 * report one.
 */
#include <cstdio>

#include "app/user_notice.h"

namespace fontloop {

std::string_view HowToRunTheService() {
  return "On Linux it runs as your own user service, which gives it your key:\n"
         "  systemctl --user enable --now fontloop   start it now and at each login\n"
         "  systemctl --user status fontloop         whether it runs, and where it serves\n"
         "  fontloop-key                             the key, for a web application\n"
         "Sites paired with it are listed, and revoked, at http://127.0.0.1:PORT/pairings\n"
         "(PORT as the status shows it, 31248 unless another program holds that one).\n";
}

void TellUser(std::string_view text, bool failure) {
  std::FILE* to = failure ? stderr : stdout;
  std::fwrite(text.data(), 1, text.size(), to);
  // Output to a file or pipe is usually held in a buffer, so flushing makes the text appear now.
  std::fflush(to);
}

}  // namespace fontloop
