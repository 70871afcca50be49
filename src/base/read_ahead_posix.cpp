/*
 * Advises the kernel to cache the file's first `most` bytes; 0 means all.
 */
#include <fcntl.h>

#include "base/file.h"

namespace fontloop {

void File::WillRead(std::uint64_t most) const {
  (void)::posix_fadvise(static_cast<int>(native_handle()), 0, static_cast<off_t>(most), POSIX_FADV_WILLNEED);
}

}  // namespace fontloop
