#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <optional>
#include <string>
#include <vector>

#include "base/system_error.h"
#include "base/win_handle.h"
#include "pairing/connection_user.h"

namespace fontloop {
namespace {

// The user of a process's token, as the bytes of its SID.
std::optional<std::vector<BYTE>> TokenUser(HANDLE process) {
  HANDLE raw_token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw_token)) return std::nullopt;
  const ScopedHandle token(raw_token);
  DWORD size = 0;
  GetTokenInformation(raw_token, ::TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !GetTokenInformation(raw_token, ::TokenUser, buffer.data(), size, &size)) return std::nullopt;
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  if (!IsValidSid(user->User.Sid)) return std::nullopt;
  const auto* sid = static_cast<const BYTE*>(user->User.Sid);
  return std::vector<BYTE>(sid, sid + GetLengthSid(user->User.Sid));
}

// The process that owns the client end of the IPv4 connection. The system
// has no look-up of one connection: the whole table is copied, and searched.
std::optional<DWORD> ClientProcess(const ConnectionEnds& ends) {
  std::vector<BYTE> buffer;
  DWORD size = 0;
  DWORD status = ERROR_INSUFFICIENT_BUFFER;
  // The table may grow between the two calls: ask again while it does.
  for (int attempt = 0; attempt < 4 && status == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    buffer.resize(size);
    status = GetExtendedTcpTable(buffer.empty() ? nullptr : buffer.data(), &size, FALSE, AF_INET,
                                 TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
  }
  if (status != NO_ERROR) return std::nullopt;
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = table->table[i];
    if (row.dwLocalAddr == htonl(ends.client_address) && row.dwRemoteAddr == htonl(ends.server_address) &&
        ntohs(static_cast<u_short>(row.dwLocalPort)) == ends.client_port &&
        ntohs(static_cast<u_short>(row.dwRemotePort)) == ends.server_port)
      return row.dwOwningPid;
  }
  return std::nullopt;
}

}  // namespace

Result<bool> ConnectionIsSameUser(const ConnectionEnds& ends) {
  const auto pid = ClientProcess(ends);
  if (!pid) return Fail(ErrorKind::kNotFound, "the connection's owner cannot be found");
  // Process 0 owns no connection; a table that names it tells no owner (wine's,
  // for a client that has sent nothing yet, or a Linux program's).
  if (*pid == 0) return Fail(ErrorKind::kNotFound, "the system names no process for the connection");
  const ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *pid));
  // A process of another user may not even be opened.
  if (!process) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) return false;
    return Fail(SystemErrorKind(static_cast<int>(error)), "the connection's owner (process " + std::to_string(*pid) +
                                                              ") cannot be opened: error " + std::to_string(error));
  }
  const auto theirs = TokenUser(process.get());
  const auto ours = TokenUser(GetCurrentProcess());
  if (!theirs || !ours) return Fail(ErrorKind::kIo, "the connection's owner cannot be told");
  return *theirs == *ours;
}

}  // namespace fontloop
