#pragma once
// The channel between the program's windows: the main program listens on a local socket
// with a random name in a folder only this user can open, and gives that name only to the
// windows it opens. A window sends method calls (one JSON line: {"method", "arguments"})
// and reads one answer line per call; it keeps its connection open, and when the main
// program ends the connection drops, which ends the window too. A peer running as another
// user is refused.

#include "core/json.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <functional>

namespace app {

class WindowChannelServer final : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<QString(const QString& method, const Json& arguments)>;
  static constexpr qint64 kMaxLine = 64 * 1024;

  explicit WindowChannelServer(QString name = randomName(), QObject* parent = nullptr);
  ~WindowChannelServer() override;

  // The program's channel, listening from its first use; null when it cannot listen.
  static WindowChannelServer* program();

  bool listen();
  QString name() const { return name_; }
  QString error() const { return error_; }
  void setHandler(Handler handler) { handler_ = std::move(handler); }
  // A fresh name in the user's private socket folder; empty without one.
  static QString randomName();

  // The answer to one call line.
  QString answer(const QByteArray& line) const;

 Q_SIGNALS:
  void refused();

 private:
  void accept();
  void serve(QLocalSocket* s);

  QString name_;
  QString error_;
  QLocalServer server_;
  Handler handler_;
};

// A window's end of the channel.
class WindowChannelClient final : public QObject {
  Q_OBJECT
 public:
  explicit WindowChannelClient(QObject* parent = nullptr);
  // Connects and checks the other end runs as this user.
  bool connectTo(const QString& name, int timeoutMs = 2000);
  // Sends a call and waits for its answer; empty when the channel failed.
  QString call(const QString& method, const Json& arguments, int timeoutMs = 5000);

 Q_SIGNALS:
  // The main program went away.
  void ownerGone();

 private:
  QLocalSocket socket_;
};

}  // namespace app
