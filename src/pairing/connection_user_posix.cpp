#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <optional>

#include "base/native_handle.h"
#include "pairing/connection_user.h"

namespace fontloop {
namespace {

// The uid of the socket whose own end is the client's and whose other end is
// the server's, asked of the kernel by that exact pair (no dump of the
// table): as `family` AF_INET, or AF_INET6 with the addresses v4-mapped.
std::optional<std::uint32_t> ClientSocketOwner(const ConnectionEnds& ends, int family) {
  const NativeHandle diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!diag) return std::nullopt;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.request.sdiag_family = static_cast<std::uint8_t>(family);
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = ~0u;
  inet_diag_sockid& id = message.request.id;
  id.idiag_sport = htons(ends.client_port);
  id.idiag_dport = htons(ends.server_port);
  if (family == AF_INET) {
    id.idiag_src[0] = htonl(ends.client_address);
    id.idiag_dst[0] = htonl(ends.server_address);
  } else {
    id.idiag_src[2] = id.idiag_dst[2] = htonl(0xFFFF);
    id.idiag_src[3] = htonl(ends.client_address);
    id.idiag_dst[3] = htonl(ends.server_address);
  }
  id.idiag_cookie[0] = id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  const int fd = static_cast<int>(diag.get());
  if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
      static_cast<ssize_t>(sizeof message)) {
    return std::nullopt;
  }
  // The kernel answers while it takes the request, so the answer is there
  // now; never waiting keeps an event thread from blocking on it.
  alignas(nlmsghdr) std::array<char, 4096> answer{};
  ssize_t length = ::recv(fd, answer.data(), answer.size(), MSG_DONTWAIT);
  if (length <= 0) return std::nullopt;
  for (auto* header = reinterpret_cast<nlmsghdr*>(answer.data()); NLMSG_OK(header, length);
       header = NLMSG_NEXT(header, length)) {
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
        header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
      return std::nullopt;  // an error: no such socket
    }
    const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
    if (found->id.idiag_sport != id.idiag_sport || found->id.idiag_dport != id.idiag_dport) return std::nullopt;
    return found->idiag_uid;
  }
  return std::nullopt;
}

}  // namespace

Result<bool> ConnectionIsSameUser(const ConnectionEnds& ends) {
  for (const int family : {AF_INET, AF_INET6}) {
    if (const auto uid = ClientSocketOwner(ends, family)) return *uid == ::geteuid();
  }
  return Fail(ErrorKind::kNotFound, "the connection's owner cannot be found");
}

}  // namespace fontloop
