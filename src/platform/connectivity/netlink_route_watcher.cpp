/*
 * Reports whether the kernel has a usable default route and signals when that may have changed.
 * start() subscribes one long-lived socket to kernel notifications; when it turns readable,
 * drain() empties it and emits changed with current(). The answer comes from hasDefaultRoute(),
 * which requests a fresh dump over a short-lived socket of its own, so dump replies do not mix
 * with the notifications.
 */
#include "platform/connectivity/netlink_route_watcher.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "loggers/app_logger.h"

namespace connectivity {
namespace {

// Walks one dump reply for the given family; true as soon as a default route shows.
bool dumpHasDefault(int fd, unsigned char family) {
  struct {
    nlmsghdr nh;
    rtmsg rt;
  } req{};
  req.nh.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
  req.nh.nlmsg_type = RTM_GETROUTE;
  req.nh.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  req.nh.nlmsg_seq = 1;
  req.rt.rtm_family = family;
  if (::send(fd, &req, req.nh.nlmsg_len, 0) < 0) return false;

  bool found = false;
  alignas(nlmsghdr) char buf[16384];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Includes the receive timeout hasDefaultRoute() sets: the result is then whatever was found
      // so far.
      return found;
    }
    if (n == 0) return found;
    int len = static_cast<int>(n);
    for (auto* nh = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(nh, len); nh = NLMSG_NEXT(nh, len)) {
      if (nh->nlmsg_type == NLMSG_DONE || nh->nlmsg_type == NLMSG_ERROR) return found;
      if (nh->nlmsg_type != RTM_NEWROUTE) continue;
      const auto* rt = static_cast<const rtmsg*>(NLMSG_DATA(nh));
      if (rt->rtm_dst_len != 0 || rt->rtm_type != RTN_UNICAST) continue;
      if (rt->rtm_flags & RTNH_F_LINKDOWN) continue;
      // Main table only: policy tables of VPNs and containers do not make a way out.
      unsigned table = rt->rtm_table;
      int alen = static_cast<int>(RTM_PAYLOAD(nh));
      for (auto* a = RTM_RTA(rt); RTA_OK(a, alen); a = RTA_NEXT(a, alen)) {
        // rtm_table has only 8 bits, so a table such as 1000 is given in full only by this
        // attribute, which therefore overrides the header's value.
        if (a->rta_type == RTA_TABLE && RTA_PAYLOAD(a) >= sizeof(unsigned)) std::memcpy(&table, RTA_DATA(a), sizeof table);
      }
      if (table == RT_TABLE_MAIN) found = true;
    }
  }
}

}  // namespace

NetlinkRouteWatcher::NetlinkRouteWatcher(QObject* parent) : NetworkChangeSource(parent) {}

NetlinkRouteWatcher::~NetlinkRouteWatcher() {
  // The notifier must go before its descriptor is closed, or it would watch a number the system
  // may reuse.
  notifier_.reset();
  if (fd_ >= 0) ::close(fd_);
}

bool NetlinkRouteWatcher::hasDefaultRoute() {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return false;
  // Bounds each recv to one second, so a silent kernel cannot block the caller for good.
  timeval tv{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  // IPv6 is asked only when IPv4 has no default route.
  const bool found = dumpHasDefault(fd, AF_INET) || dumpHasDefault(fd, AF_INET6);
  ::close(fd);
  return found;
}

QStringList NetlinkRouteWatcher::current() {
  return {hasDefaultRoute() ? QStringLiteral("other") : QStringLiteral("none")};
}

void NetlinkRouteWatcher::start() {
  // A second call is a no-op while the socket is open; after a failure fd_ is -1 again, so start()
  // can be retried.
  if (fd_ >= 0) return;
  // Non-blocking, because drain() reads until nothing is left and would otherwise hang on the last
  // recv.
  fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd_ < 0) {
    app_logger::Log::e(QStringLiteral("ConnectionManager: netlink socket failed: ") + QString::fromLocal8Bit(std::strerror(errno)));
    return;
  }
  sockaddr_nl addr{};
  addr.nl_family = AF_NETLINK;
  addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
    app_logger::Log::e(QStringLiteral("ConnectionManager: netlink bind failed: ") + QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd_);
    fd_ = -1;
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drain(); });
}

void NetlinkRouteWatcher::drain() {
  // The content does not matter: any change is a reason to look at the table again.
  alignas(nlmsghdr) char buf[16384];
  bool any = false;
  for (;;) {
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      any = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // ENOBUFS: messages were lost; the table is read afresh anyway.
    if (n < 0 && errno == ENOBUFS) {
      any = true;
      continue;
    }
    break;
  }
  // Emitted once after the loop, so a burst of messages costs one table lookup.
  if (any) Q_EMIT changed(current());
}

}  // namespace connectivity
