#pragma once
// A private session bus for one test: started, and the process environment pointed at
// it. The bus ends with the test process (see child_process.h).

#include <QByteArray>
#include <QProcess>
#include <QString>

#include "child_process.h"

namespace kqtest {

// The bus's address, or empty with `error` set.
inline QByteArray startPrivateSessionBus(QProcess& bus, QString& error) {
  bus.setProgram(QStringLiteral("dbus-daemon"));
  bus.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
  kqtest::endWithTestProcess(bus);
  bus.start();
  if (!bus.waitForStarted(5000) || !bus.waitForReadyRead(5000)) {
    error = QStringLiteral("dbus-daemon did not start");
    return {};
  }
  const QByteArray address = bus.readLine().trimmed();
  qputenv("DBUS_SESSION_BUS_ADDRESS", address);
  return address;
}

}  // namespace kqtest
