#pragma once
// The X clipboard as other programs see it, read and written by xclip (under Xvfb).

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kqtest {

inline QString runXclip(const QStringList& args, const QByteArray& input = {}) {
  QProcess p;
  p.start(QStringLiteral("xclip"), args);
  if (!p.waitForStarted(5000)) return QStringLiteral("<xclip did not start>");
  if (!input.isNull()) {
    p.write(input);
    p.closeWriteChannel();
  }
  // The X server asks the owner (maybe this process) for the text: keep the loop turning.
  QElapsedTimer t;
  t.start();
  while (p.state() != QProcess::NotRunning && t.elapsed() < 5000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    p.waitForFinished(10);
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString readXClipboard() {
  return runXclip({QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
}

inline void writeXClipboard(const QString& text) {
  runXclip({QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("clipboard")}, text.toUtf8());
  // xclip keeps serving in the background; let the clipboard owner change reach us.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace kqtest
