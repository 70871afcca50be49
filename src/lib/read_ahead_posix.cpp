/*
 * Asks the kernel to load the start of a regular file into its page cache, capped at the file's
 * size; the descriptor closes on return.
 */
#include <fcntl.h>

#include <algorithm>

#include "lib/file.h"
#include "lib/read_ahead.h"

namespace fontloop {

void ReadAhead(const std::string& path, std::uint64_t most) {
  const auto file = File::OpenForRead(path);
  if (!file) return;
  const auto size = file->Size();
  if (!size || *size == 0) return;
  (void)::posix_fadvise(static_cast<int>(file->native_handle()), 0, static_cast<off_t>(std::min(*size, most)),
                        POSIX_FADV_WILLNEED);
}

}  // namespace fontloop
