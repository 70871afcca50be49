/*
 * Writes block in WriteFile, with no time limit of their own. The first WriteSome keeps a handle
 * to its own thread, through which Interrupt, called from another thread, cancels the write in
 * progress.
 */
#include <windows.h>

#include <algorithm>

#include "base/output_stream.h"

namespace fontloop {

OutputStream::OutputStream(int stream) : stream_(stream) {}

OutputStream::~OutputStream() = default;

std::optional<std::size_t> OutputStream::WriteSome(std::string_view bytes, int /*wait_ms: writes wait until Interrupt*/) {
  if (!writer_thread_) {
    HANDLE self = nullptr;
    // GetCurrentThread gives a pseudo handle that means whichever thread uses it; only a duplicate
    // names this one to Interrupt.
    if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                        DUPLICATE_SAME_ACCESS)) {
      writer_thread_.reset(reinterpret_cast<std::intptr_t>(self));
    }
  }
  const HANDLE out = GetStdHandle(stream_ == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return std::nullopt;
  DWORD written = 0;
  // At most 65536 bytes go per call: 100000 need a second one.
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 16));
  if (!WriteFile(out, bytes.data(), chunk, &written, nullptr)) return std::nullopt;
  return static_cast<std::size_t>(written);
}

void OutputStream::Interrupt() {
  if (writer_thread_) CancelSynchronousIo(reinterpret_cast<HANDLE>(writer_thread_.get()));
}

}  // namespace fontloop
