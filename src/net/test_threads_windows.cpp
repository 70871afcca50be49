/*
 * Counts this process's threads by walking a system-wide snapshot of threads.
 */
#include <windows.h>
#include <tlhelp32.h>

#include "net/test_client.h"

namespace fontloop::net {

const int kIoContextThreads = 1;

int ThreadsInProcess() {
  // The snapshot takes in every process's threads, hence the owner check in the loop.
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  // Thread32First fails unless dwSize is set.
  entry.dwSize = sizeof entry;
  int count = 0;
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == self) ++count;
  CloseHandle(snapshot);
  return count;
}

}  // namespace fontloop::net
