#include <bit>

#include <gtest/gtest.h>

#include "main/connection_user.h"

namespace fontloop {
namespace {

// Lines as Linux prints them on a little-endian machine: a listener on
// 31248 (7A10), the service's end of a connection from port 45678 (B26E) of
// uid 0, and that client's end, of uid 1000.
constexpr std::string_view kTable =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:7A10 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1 0 100 0 0 10 0\n"
    "   1: 0100007F:7A10 0100007F:B26E 01 00000000:00000000 00:00000000 00000000     0        0 2 1 0 20 4 30 10 -1\n"
    "   2: 0100007F:B26E 0100007F:7A10 01 00000000:00000000 00:00000000 00000000  1000        0 3 1 0 20 4 30 10 -1\n";

constexpr std::string_view kTable6 =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
    "tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0000000000000000FFFF00000100007F:B26F 0000000000000000FFFF00000100007F:7A10 01 00000000:00000000 "
    "00:00000000 00000000  1001        0 4 1 0 20 4 30 10 -1\n";

TEST(SocketOwner, FindsTheClientsEndOfTheConnection) {
  if constexpr (std::endian::native != std::endian::little) GTEST_SKIP() << "the table is a little-endian one";
  EXPECT_EQ(SocketOwner(kTable, false, 0xB26E, 31248), 1000u);
  EXPECT_EQ(SocketOwner(kTable, false, 31248, 0xB26E), 0u);  // the service's own end
  EXPECT_EQ(SocketOwner(kTable, false, 0xB26F, 31248), std::nullopt);
  EXPECT_EQ(SocketOwner(kTable6, true, 0xB26F, 31248), 1001u);
  EXPECT_EQ(SocketOwner(kTable6, false, 0xB26F, 31248), std::nullopt);
  EXPECT_EQ(SocketOwner("", false, 1, 2), std::nullopt);
  // A line cut short, or with a uid that is no number, names no owner.
  EXPECT_EQ(SocketOwner("   2: 0100007F:B26E 0100007F:7A10 01 0:0 0:0 0\n", false, 0xB26E, 31248), std::nullopt);
  EXPECT_EQ(SocketOwner("   2: 0100007F:B26E 0100007F:7A10 01 0:0 0:0 0 x 0 3\n", false, 0xB26E, 31248), std::nullopt);
}

}  // namespace
}  // namespace fontloop
