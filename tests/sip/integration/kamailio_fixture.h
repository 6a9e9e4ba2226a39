#pragma once
// Kamailio as the SIP server of the integration tests: a registrar with digest
// authentication (subscribers in SQLite) behind ws and wss on 127.0.0.1, and a
// UDP side whose requests for users named "sipp..." go to a SIPp far end.
//
// Each peer gets its own runtime folder (configuration, certificates, database,
// control socket) and free ports; kamailio runs in the foreground under
// tests/peers/own_group.sh, in a process group of its own that ends whole with its stop
// or with the test process. A peer that cannot start fails the
// test: use ASSERT_TRUE(peer.start(&error)) << error, or derive from KamailioSuite.

#include "loopback_ports.h"
#include "test_ca.h"

#include <QProcess>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace kqtest {

class KamailioPeer {
 public:
  struct User {
    QString name;
    QString password;
  };

  KamailioPeer();
  ~KamailioPeer();
  KamailioPeer(const KamailioPeer&) = delete;
  KamailioPeer& operator=(const KamailioPeer&) = delete;

  // Subscribers known to the registrar; change before start().
  std::vector<User> users{{"alice", "alice-secret"}, {"bob", "bob-secret"}};
  // The NG port of an rtpengine for media between WebRTC clients and SIPp (plain
  // RTP); 0 relays SDP untouched. Set before start().
  quint16 rtpenginePort = 0;

  // Also listen for wss on this address (set before start), which the server
  // certificate then names too.
  QString extraAddress;
  bool start(QString* error);
  // Stops the server (registrations in its memory are lost, as in a real restart).
  void stop();
  // Starts again on the same ports with the same runtime folder, certificates and
  // subscribers; returns once it listens.
  bool restart(QString* error);
  bool running() const;
  // The group's leader (own_group.sh); Kamailio's processes are its descendants.
  qint64 pid() const { return pid_; }

  // The SIP domain and digest realm.
  QString domain() const { return QStringLiteral("127.0.0.1"); }
  QString wsUrl() const { return QStringLiteral("ws://127.0.0.1:%1/ws").arg(wsPort_); }
  QString wssUrl() const { return QStringLiteral("wss://127.0.0.1:%1/ws").arg(wssPort_); }
  quint16 wsPort() const { return wsPort_; }
  quint16 wssPort() const { return wssPort_; }
  quint16 udpPort() const { return udpPort_; }
  // Where a SIPp far end should listen (UDP) to get the "sipp..." requests.
  quint16 sippPort() const { return sippPort_; }
  // A second SIPp far end: a call for "sippfork" rings both at once.
  quint16 secondSippPort() const { return secondSippPort_; }

  // Trusts the peer's test CA and nothing else.
  QSslConfiguration clientSslConfiguration() const { return ca_.clientConfiguration(); }
  const TestCertificateAuthority& certificateAuthority() const { return ca_; }
  QString runtimeDir() const { return dir_ ? dir_->path() : QString(); }
  // What kamailio printed so far (for failure messages).
  QString output() const;

 private:
  bool render(const QString& name, QString* error) const;
  bool createDatabase(QString* error) const;
  bool startOnce(QString* error);
  bool waitForPorts(QString* error);
  qsizetype kamailioProcesses() const;
  bool launch(QString* error);

  std::unique_ptr<QTemporaryDir> dir_;
  TestCertificateAuthority ca_;
  std::unique_ptr<QProcess> process_;
  qint64 pid_ = 0;
  quint16 wsPort_ = 0;
  quint16 wssPort_ = 0;
  quint16 udpPort_ = 0;
  quint16 sippPort_ = 0;
  quint16 secondSippPort_ = 0;
  int runs_ = 0;
};

// One peer for a whole test suite: started before the suite's first test, stopped after
// its last. Every test of the suite fails when the peer did not start.
class KamailioSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    peer = new KamailioPeer();
    QString error;
    started = peer->start(&error);
    startError = error;
  }
  static void TearDownTestSuite() {
    delete peer;
    peer = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(started) << startError.toStdString(); }

  static inline KamailioPeer* peer = nullptr;
  static inline bool started = false;
  static inline QString startError;
};

}  // namespace kqtest
