#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "base/process.h"

namespace fontloop {

// A peer that goes away makes a send fail with an error here; there is no
// signal to ignore. The program runs without a console: standard output is
// whatever the caller redirected it to, or nothing, where writes fail and are
// ignored. Lines end in a bare line feed, never the text mode's CR LF.
void PrepareProcess() {
  (void)_setmode(_fileno(stdout), _O_BINARY);
  (void)_setmode(_fileno(stderr), _O_BINARY);
}

// The Windows heap decommits freed memory by its own measure; there is
// nothing to hand back by hand.
void ReturnFreedMemory() {}

}  // namespace fontloop
