/*
 * Runs a child process and exchanges JSON lines with it over its standard streams. Output is taken
 * in by readLines() alone, which sorts each line into events_ or replies_; request() and
 * waitForEvent() both loop over it, so each also collects what the other looks for. A matched
 * reply is taken out of its list, while events stay, so a later wait can still find them.
 */
#include "peer_process.h"
#include "child_process.h"

#include <QElapsedTimer>

namespace kqtest {

#ifdef KQ_WEBRTC_PEER
PeerProcess::PeerProcess(QString name, QStringList arguments, QStringList launcher) : name_(std::move(name)) {
  if (launcher.isEmpty()) {
    start(QStringLiteral(KQ_WEBRTC_PEER), arguments);
  } else {
    // Taking the first word off leaves the launcher's own arguments in the list: {"ip", "netns",
    // "exec", "ns1"} runs ip with netns exec ns1, then the peer and its arguments.
    const QString program = launcher.takeFirst();
    start(program, launcher + QStringList{QStringLiteral(KQ_WEBRTC_PEER)} + arguments);
  }
}
#endif

std::unique_ptr<PeerProcess> PeerProcess::launch(QString name, QString program, QStringList arguments) {
  std::unique_ptr<PeerProcess> p(new PeerProcess());
  p->name_ = std::move(name);
  p->start(program, arguments);
  return p;
}

void PeerProcess::start(const QString& program, const QStringList& arguments) {
  process_ = std::make_unique<QProcess>();
  kqtest::endWithTestProcess(*process_);
  process_->setProgram(program);
  process_->setArguments(arguments);
  process_->start();
  if (!process_->waitForStarted(5000)) return;
  started_ = waitForEvent([](const Json& e) { return e.value("event", "") == "ready"; }, 10000);
}

PeerProcess::~PeerProcess() {
  if (process_ && process_->state() != QProcess::NotRunning) {
    // The end of its input lets the peer leave by itself; it is killed if it is still there after
    // 3 s.
    process_->closeWriteChannel();
    if (!process_->waitForFinished(3000)) {
      process_->kill();
      process_->waitForFinished(2000);
    }
  }
}

// True means that bytes came in, not that a whole line did. False is a timeout or an ended
// process, which callers tell apart by the process state.
bool PeerProcess::readLines(int timeoutMs) {
  if (process_->state() == QProcess::NotRunning) return false;
  if (!process_->bytesAvailable() && !process_->waitForReadyRead(timeoutMs)) {
    stderr_ += QString::fromUtf8(process_->readAllStandardError());
    return false;
  }
  stderr_ += QString::fromUtf8(process_->readAllStandardError());
  buffer_ += process_->readAllStandardOutput();
  // An unfinished line stays in buffer_ for the next read: {"id":1} with its newline followed by
  // {"ev gives one reply and keeps {"ev.
  for (int nl = buffer_.indexOf('\n'); nl >= 0; nl = buffer_.indexOf('\n')) {
    const QByteArray line = buffer_.left(nl);
    buffer_.remove(0, nl + 1);
    auto j = core::parseJson(line);
    if (!j) continue;
    if (j->contains("event"))
      events_.push_back(*j);
    else
      replies_.push_back(*j);
  }
  return true;
}

Json PeerProcess::request(Json request, int timeoutMs) {
  // Ids are not reused, so a reply that comes after its request timed out cannot be taken for a
  // later one's.
  const int id = nextId_++;
  request["id"] = id;
  process_->write(core::toUtf8(request) + '\n');
  process_->waitForBytesWritten(2000);
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < timeoutMs) {
    for (qsizetype i = 0; i < replies_.size(); ++i)
      if (replies_[i].value("id", 0) == id) return replies_.takeAt(i);
    // At least 1 ms, because the time may have run out since the loop's check and QProcess takes
    // -1 as waiting without limit.
    if (!readLines(int(std::max<qint64>(1, timeoutMs - t.elapsed())))) {
      if (process_->state() == QProcess::NotRunning) break;
    }
  }
  return Json::object();
}

bool PeerProcess::waitForEvent(const std::function<bool(const Json&)>& match, int timeoutMs, qsizetype since) {
  QElapsedTimer t;
  t.start();
  while (true) {
    for (qsizetype i = since; i < events_.size(); ++i)
      if (match(events_[i])) return true;
    // Checked after the scan, so events already received match even with a timeout of 0.
    if (t.elapsed() >= timeoutMs) return false;
    if (!readLines(int(std::max<qint64>(1, timeoutMs - t.elapsed()))) && process_->state() == QProcess::NotRunning)
      return false;
  }
}

}  // namespace kqtest
