#pragma once
// The desktop's address-book service for tests: a private session bus that activates
// the service (evolution-source-registry and the address-book factory) in the test's
// home, and ends it and everything it started. The process keeps its session-bus
// connection for life: one peer per test process (CTest runs each test in its own).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QThread>
#include <csignal>
#include <vector>

#include "child_process.h"
#include "session_bus.h"
#include "process_tree.h"

namespace kqtest {

inline const QString kAddressBookService =
    QStringLiteral("/usr/share/dbus-1/services/org.gnome.evolution.dataserver.Sources5.service");

// The processes whose environment names the bus: the bus's own activated services.
inline std::vector<qint64> servicesOf(const QByteArray& address) {
  std::vector<qint64> out;
  const QByteArray session = "DBUS_SESSION_BUS_ADDRESS=" + address;
  const QByteArray starter = "DBUS_STARTER_ADDRESS=" + address;
  const auto table = kqtest::processTable();
  for (auto it = table.cbegin(); it != table.cend(); ++it) {
    if (it.value().ended || it.key() == QCoreApplication::applicationPid()) continue;
    QFile env(QStringLiteral("/proc/%1/environ").arg(it.key()));
    if (!env.open(QIODevice::ReadOnly)) continue;
    const QList<QByteArray> vars = env.readAll().split('\0');
    if (vars.contains(session) || vars.contains(starter)) out.push_back(it.key());
  }
  return out;
}

class AddressBookPeer {
 public:
  AddressBookPeer() {
    address_ = startPrivateSessionBus(bus_, error_);
    if (address_.isEmpty()) return;
  }
  ~AddressBookPeer() { stop(); }

  // Ends the services the bus started, then the bus; true when none is left.
  bool stop() {
    if (address_.isEmpty()) return true;
    for (qint64 pid : servicesOf(address_)) ::kill(pid_t(pid), SIGTERM);
    bus_.terminate();
    if (!bus_.waitForFinished(3000)) bus_.kill();
    QElapsedTimer t;
    t.start();
    while (!servicesOf(address_).empty() && t.elapsed() < 10000) QThread::msleep(50);
    for (qint64 pid : servicesOf(address_)) ::kill(pid_t(pid), SIGKILL);
    const bool clean = servicesOf(address_).empty();
    left_ = address_;
    address_.clear();
    return clean;
  }
  // Runs the writer script (address_book_writer.py beside the store's tests) on the bus:
  // it empties the built-in book and, with "people", writes the test's contacts into it.
  QString write(const QString& script, const QString& what) {
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {script, what});
    if (!py.waitForFinished(60000)) return QStringLiteral("the writer did not finish");
    if (py.exitCode() != 0) return QString::fromUtf8(py.readAllStandardError());
    return {};
  }
  const QString& error() const { return error_; }
  const QByteArray& address() const { return address_.isEmpty() ? left_ : address_; }

 private:
  QProcess bus_;
  QByteArray address_;
  QByteArray left_;
  QString error_;
};

}  // namespace kqtest
