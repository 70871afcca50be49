/*
 * Counts the process's threads by filtering a snapshot of the whole system's by owner.
 */
#include <windows.h>
#include <tlhelp32.h>

#include "base/win_handle.h"
#include "net/test_client.h"

namespace fontloop::net {

const int kIoContextThreads = 2;

int ThreadsInProcess() {
  const ScopedHandle snapshot = TakeHandle(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot) return -1;
  THREADENTRY32 entry{};
  // Thread32First fails unless the size is set first, which would leave the count at 0.
  entry.dwSize = sizeof entry;
  int count = 0;
  // Needed because a thread snapshot ignores the process id it is given.
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry))
    if (entry.th32OwnerProcessID == self) ++count;
  return count;
}

}  // namespace fontloop::net
