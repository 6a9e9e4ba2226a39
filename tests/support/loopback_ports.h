#pragma once
// Ports on 127.0.0.1 for peers a test starts (Kamailio, rtpengine, SIPp), chosen so
// that the tests running beside it do not take them in the moment between the choice
// and the peer's bind.

#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QUdpSocket>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace kqtest {

// The kernel's range for ports it hands out itself (bind to port 0, outgoing connections).
inline std::pair<int, int> ephemeralRange() {
  QFile f(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
  if (f.open(QIODevice::ReadOnly)) {
    const QList<QByteArray> parts = f.readAll().simplified().split(' ');
    if (parts.size() == 2) return {parts[0].toInt(), parts[1].toInt()};
  }
  return {32768, 60999};
}

// Qt binds UDP without SO_REUSEADDR, so the bind fails on a port any socket holds,
// sharing or not.
inline bool freeOnLoopback(quint16 port, std::vector<std::unique_ptr<QTcpServer>>& held) {
  auto server = std::make_unique<QTcpServer>();
  if (!server->listen(QHostAddress::LocalHost, port)) return false;
  QUdpSocket udp;
  if (!udp.bind(QHostAddress::LocalHost, server->serverPort(), QUdpSocket::DontShareAddress)) return false;
  held.push_back(std::move(server));
  return true;
}

// Free ports on 127.0.0.1 (TCP and UDP both free), distinct from each other.
//
// A port is only checked here; the peer binds it a moment later. A port from the
// kernel's ephemeral range can be handed to any other process in that moment (every
// outgoing connection and ICE socket of the tests running beside this one takes one).
// Worse, a peer that binds with SO_REUSEADDR (rtpengine's control and media sockets,
// GStreamer's udpsrc) shares its port with the next such socket bound to it, and the
// newer one takes the port's datagrams: an rtpengine whose control port lay in another
// rtpengine's media range lost its commands to it. Ports below the ephemeral range are
// only taken by whoever asks for them by number; 10000-19599 also keeps clear of the
// local-stack tests' blocks (20000 and up), the rtpengine fixtures' media ports
// (31000 and up) and kReservedForPortTests.
// Ports no fixture hands out, for tests of the port choice itself: a peer started
// beside such a test on one of them would make its free blocks look held.
constexpr int kReservedForPortTests = 19600;
constexpr int kReservedForPortTestsEnd = 20000;

inline std::vector<quint16> freeLoopbackPorts(int count) {
  std::vector<std::unique_ptr<QTcpServer>> held;
  std::vector<quint16> ports;
  const int high = std::min(ephemeralRange().first, kReservedForPortTests);
  constexpr int low = 10000;
  for (int tries = 0; static_cast<int>(ports.size()) < count && tries < 5000; ++tries) {
    const auto port = static_cast<quint16>(QRandomGenerator::global()->bounded(low, high));
    if (std::find(ports.begin(), ports.end(), port) != ports.end()) continue;
    if (freeOnLoopback(port, held)) ports.push_back(port);
  }
  // A machine whose ranges leave nothing below: let the kernel choose.
  while (static_cast<int>(ports.size()) < count)
    if (freeOnLoopback(0, held)) ports.push_back(held.back()->serverPort());
  return ports;
}

// The first of `size` consecutive UDP ports on 127.0.0.1 that no socket holds, from
// blocks of that size in [low, high). For a peer that shares its ports with
// SO_REUSEADDR (rtpengine's media range): two such peers on one block would take each
// other's media. 0 when every block tried is in use.
inline quint16 freeUdpBlock(int low, int high, int size) {
  const int blocks = (high - low) / size;
  for (int tries = 0; tries < 50 && blocks > 0; ++tries) {
    const int first = low + QRandomGenerator::global()->bounded(blocks) * size;
    bool free = true;
    for (int p = first; p < first + size && free; ++p) {
      QUdpSocket s;
      free = s.bind(QHostAddress::LocalHost, quint16(p), QUdpSocket::DontShareAddress);
    }
    if (free) return quint16(first);
  }
  return 0;
}

}  // namespace kqtest
