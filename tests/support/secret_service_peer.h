#pragma once
// The platform's secure storage for tests: a private D-Bus session bus with
// gnome-keyring serving the Secret Service, both started by the test and ended with it.
// Construct once per test suite, before anything talks to the bus.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <optional>
#include <QString>
#include <QStringList>
#include <QThread>

#include <utility>

#include "child_process.h"
#include "session_bus.h"
#include "temp_home.h"

namespace kqtest {

class SecretServicePeer {
 public:
  SecretServicePeer() {
    const QByteArray address = startPrivateSessionBus(bus_, error_);
    if (address.isEmpty()) return;

    keyring_.setProgram(QStringLiteral("gnome-keyring-daemon"));
    keyring_.setProcessChannelMode(QProcess::MergedChannels);
    keyring_.setArguments({QStringLiteral("--foreground"), QStringLiteral("--components=secrets"), QStringLiteral("--unlock")});
    kqtest::endWithTestProcess(keyring_);
    keyring_.start();
    if (!keyring_.waitForStarted(5000)) {
      error_ = QStringLiteral("gnome-keyring-daemon did not start");
      return;
    }
    // Written out now: without an event loop running, QProcess would hold the
    // password back until the first awaited call, racing the tests' own writes.
    keyring_.write("test-password");
    keyring_.waitForBytesWritten(5000);
    keyring_.closeWriteChannel();
    // The daemon answers on the bus before it has made and unlocked the login
    // keyring from that password; a client that writes in between lands in a
    // collection about to be replaced, or in a locked one.
    if (const QString last = waitForUnlockedLogin(); !last.isEmpty())
      error_ = QStringLiteral("gnome-keyring did not unlock its login keyring: ") + last + QStringLiteral(" / ") +
               QString::fromUtf8(keyring_.readAll()) + (keyring_.state() == QProcess::Running ? "" : " (ended)");
  }
  ~SecretServicePeer() {
    for (QProcess* p : {&keyring_, &bus_}) {
      p->terminate();
      if (!p->waitForFinished(3000)) p->kill();
    }
  }
  const QString& error() const { return error_; }
  // Empty when unlocked, else the last answer seen. The service's name is asked of the
  // bus first: a message addressed to the name while nobody owns it makes the bus
  // activate a second daemon, without our password, which then owns the name.
  static QString waitForUnlockedLogin() {
    // The boolean a dbus-send reply carries, or nothing; `answer` keeps the reply.
    auto ask = [](const QStringList& args, QString& answer) -> std::optional<bool> {
      QProcess query;
      query.start(QStringLiteral("dbus-send"), QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply")} + args);
      query.waitForFinished(5000);
      const QByteArray out = query.readAllStandardOutput() + query.readAllStandardError();
      answer = QString::fromUtf8(out).trimmed();
      if (query.exitCode() != 0) return std::nullopt;
      if (out.contains("boolean true")) return true;
      if (out.contains("boolean false")) return false;
      return std::nullopt;
    };
    QString last;
    for (int attempt = 0; attempt < 100; ++attempt, QThread::msleep(100)) {
      if (ask({QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
               QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.freedesktop.secrets")},
              last) != true)
        continue;
      if (ask({QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/collection/login"),
               QStringLiteral("org.freedesktop.DBus.Properties.Get"), QStringLiteral("string:org.freedesktop.Secret.Collection"),
               QStringLiteral("string:Locked")},
              last) == false)
        return {};
    }
    return last.isEmpty() ? QStringLiteral("no answer") : last;
  }
  // Ends the Secret Service; the bus stays.
  void stopKeyring() {
    keyring_.terminate();
    if (!keyring_.waitForFinished(3000)) keyring_.kill();
    keyring_.waitForFinished(3000);
  }

 private:
  QProcess bus_;
  QProcess keyring_;
  QString error_;
};

// Every file below the folder whose bytes hold the text: where a secret must never land.
inline QStringList filesHolding(const QString& folder, const QByteArray& text) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text)) out << f.fileName();
  }
  return out;
}

// A suite over a private home and keyring, both made once for the suite (the home
// first: the keyring keeps its files there).
class KeyringSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new TempHome();
    peer_ = new SecretServicePeer();
  }
  static void TearDownTestSuite() {
    delete peer_;
    delete home_;
    peer_ = nullptr;
    home_ = nullptr;
  }
  static inline TempHome* home_ = nullptr;
  static inline SecretServicePeer* peer_ = nullptr;
};

}  // namespace kqtest
