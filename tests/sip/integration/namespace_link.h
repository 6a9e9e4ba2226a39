#pragma once
// A network namespace joined to ours by a veth pair, for network changes under a
// process of ours: its end is named eth0 (libnice ignores interfaces whose names
// begin with "veth"); the address inside can be moved. Removed with the object.

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kqtest {

// A namespace joined to ours by a veth pair; its end is named eth0 (libnice
// ignores interfaces whose names begin with "veth"). Removed with the test.
class NamespaceLink {
 public:
  NamespaceLink() {
    static int serial = 0;
    const int n = (QCoreApplication::applicationPid() % 200) + 20 + serial++;
    ns_ = QStringLiteral("kqsa%1x%2").arg(QCoreApplication::applicationPid()).arg(serial);
    outer_ = QStringLiteral("kqso%1x%2").arg(QCoreApplication::applicationPid() % 100000).arg(serial).left(15);
    net_ = QStringLiteral("10.215.%1.").arg(n);
    ok_ = ip({"netns", "add", ns_}) &&
          run("ip", {"netns", "exec", ns_, "sysctl", "-qw", "net.ipv6.conf.all.disable_ipv6=1",
                     "net.ipv6.conf.default.disable_ipv6=1"}) &&
          ip({"link", "add", outer_, "type", "veth", "peer", "name", "kqsi" + QString::number(n), "netns", ns_}) &&
          ip({"-n", ns_, "link", "set", "kqsi" + QString::number(n), "name", "eth0"}) &&
          ip({"-n", ns_, "link", "set", "eth0", "up"}) && ip({"-n", ns_, "link", "set", "lo", "up"}) &&
          ip({"addr", "add", outside() + "/24", "dev", outer_}) && ip({"link", "set", outer_, "up"}) &&
          ip({"-n", ns_, "addr", "add", inside(2) + "/24", "dev", "eth0"});
  }
  ~NamespaceLink() {
    ip({"link", "del", outer_});
    ip({"netns", "del", ns_});
  }
  bool ok() const { return ok_; }
  QString outside() const { return net_ + "1"; }
  QString inside(int host) const { return net_ + QString::number(host); }
  QString name() const { return ns_; }
  bool move(int from, int to) {
    return ip({"-n", ns_, "addr", "del", inside(from) + "/24", "dev", "eth0"}) &&
           ip({"-n", ns_, "addr", "add", inside(to) + "/24", "dev", "eth0"});
  }

 private:
  static bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }
  static bool ip(const QStringList& args) { return run(QStringLiteral("ip"), args); }
  QString ns_, outer_, net_;
  bool ok_ = false;
};

}  // namespace kqtest
