#pragma once
// Drives a peer process speaking JSON lines (kq_webrtc_peer, kq_sip_peer): requests
// with replies, and the events it reports.

#include "core/json.h"

#include <QProcess>
#include <QStringList>
#include <functional>
#include <memory>

namespace kqtest {

class PeerProcess {
 public:
  // Starts the peer; a peer that does not come up fails the calling test.
  // `launcher` runs the peer through another command (such as "ip netns exec <ns>").
  explicit PeerProcess(QString name, QStringList arguments, QStringList launcher = {});
  // Another peer program speaking the same lines.
  static std::unique_ptr<PeerProcess> launch(QString name, QString program, QStringList arguments);
  ~PeerProcess();

  bool started() const { return started_; }
  QString name() const { return name_; }

  // Sends the request and waits for its reply (an empty object after the timeout).
  Json request(Json request, int timeoutMs = 8000);
  // Waits until an event matching the predicate has been seen, among the events
  // from number `since` on (0: also those seen earlier).
  bool waitForEvent(const std::function<bool(const Json&)>& match, int timeoutMs, qsizetype since = 0);
  qsizetype eventCount() const { return events_.size(); }
  const QList<Json>& events() const { return events_; }
  QString stderrText() const { return stderr_; }

 private:
  PeerProcess() = default;
  void start(const QString& program, const QStringList& arguments);
  bool readLines(int timeoutMs);

  QString name_;
  std::unique_ptr<QProcess> process_;
  QByteArray buffer_;
  QString stderr_;
  QList<Json> events_;
  QList<Json> replies_;
  int nextId_ = 1;
  bool started_ = false;
};

}  // namespace kqtest
