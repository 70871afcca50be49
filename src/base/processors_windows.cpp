#include "base/processors.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

namespace fontloop {

unsigned UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  // A process of a machine with more than 64 processors spans groups, and
  // its mask then tells only of one: the machine's count says more.
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0 &&
      ::GetActiveProcessorGroupCount() == 1) {
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace fontloop
