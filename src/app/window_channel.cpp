/*
 * Carries one-line JSON calls between the program's windows over a local socket. On the server, an
 * accepted connection must pass a same-user check; its complete lines then go to the handler one
 * after another, and the handler's text goes back as one line. The client applies the same check
 * to the other end, then blocks in a call until an answer line arrives or a wait times out. With
 * no handler set, a well-formed call is answered as not implemented.
 */
#include "app/window_channel.h"

#include "loggers/app_logger.h"
#include "platform/url_scheme/link_source.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <unistd.h>

namespace app {

WindowChannelServer::WindowChannelServer(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {
  // Has to be set before listen(), since the access rights are applied when the socket is created.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

WindowChannelServer::~WindowChannelServer() {
  server_.close();
}

WindowChannelServer* WindowChannelServer::program() {
  // The lambda runs once, so a failed listen leaves the result null for the rest of the process
  // and is not tried again.
  static WindowChannelServer* server = [] {
    auto* s = new WindowChannelServer(randomName(), QCoreApplication::instance());
    if (!s->listen()) {
      app_logger::Log::e(QStringLiteral("WindowChannel: ") + s->error());
      delete s;
      return static_cast<WindowChannelServer*>(nullptr);
    }
    return s;
  }();
  return server;
}

QString WindowChannelServer::randomName() {
  const QString folder = url_scheme::instanceSocketFolder();
#ifdef Q_OS_WIN
  const QString base = QStringLiteral("kestrelio-windows-");
#else
  // The empty name is not an error yet; listen() reports it.
  if (folder.isEmpty()) return {};
  const QString base = folder + QStringLiteral("/kestrelio-windows-") + QString::number(::getuid()) + u'-';
#endif
  quint64 r[2];
  QRandomGenerator::system()->fillRange(r, 2);
  return base + QString::number(r[0], 16) + QString::number(r[1], 16);
}

bool WindowChannelServer::listen() {
  if (name_.isEmpty()) {
    error_ = QStringLiteral("no private folder for the window channel");
    return false;
  }
  if (!server_.listen(name_)) {
    error_ = server_.errorString();
    return false;
  }
  return true;
}

void WindowChannelServer::accept() {
  // One signal may stand for several waiting connections, so the queue is emptied.
  while (QLocalSocket* s = server_.nextPendingConnection()) {
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    if (!url_scheme::peerIsThisUser(s->socketDescriptor())) {
      app_logger::Log::e(QStringLiteral("WindowChannel: a caller of another user was refused"));
      s->abort();
      s->deleteLater();
      Q_EMIT refused();
      continue;
    }
    connect(s, &QLocalSocket::readyRead, s, [this, s] { serve(s); });
    // A line may have arrived before readyRead was connected, and its signal would not be
    // repeated.
    serve(s);
  }
}

void WindowChannelServer::serve(QLocalSocket* s) {
  while (s->canReadLine()) {
    const QByteArray line = s->readLine(kMaxLine + 1);
    QString reply = answer(line.trimmed());
    // A line break inside an answer would be read as the end of it, and the rest would be taken
    // for the answer to the next call.
    reply.replace(u'\n', u' ');
    s->write(reply.toUtf8() + '\n');
  }
  if (s->bytesAvailable() > kMaxLine) s->abort();  // a line that never ends
}

QString WindowChannelServer::answer(const QByteArray& line) const {
  const std::optional<Json> call = core::parseJson(line);
  if (!call || !call->is_object() || !call->contains("method") || !(*call)["method"].is_string())
    return QStringLiteral("error: not a method call");
  const QString method = core::qstr((*call)["method"]);
  const Json arguments = call->contains("arguments") ? (*call)["arguments"] : Json();
  if (!handler_) return QStringLiteral("not implemented");
  // An exception from the handler becomes the answer, so it does not escape into the event loop.
  try {
    return handler_(method, arguments);
  } catch (const std::exception& e) {
    return QStringLiteral("error: ") + QString::fromUtf8(e.what());
  }
}

WindowChannelClient::WindowChannelClient(QObject* parent) : QObject(parent) {
  connect(&socket_, &QLocalSocket::disconnected, this, &WindowChannelClient::ownerGone);
}

bool WindowChannelClient::connectTo(const QString& name, int timeoutMs) {
  if (name.isEmpty()) return false;
  socket_.connectToServer(name);
  if (!socket_.waitForConnected(timeoutMs)) return false;
  if (!url_scheme::peerIsThisUser(socket_.socketDescriptor())) {
    socket_.abort();
    return false;
  }
  return true;
}

QString WindowChannelClient::call(const QString& method, const Json& arguments, int timeoutMs) {
  if (socket_.state() != QLocalSocket::ConnectedState) return {};
  Json c = Json::object();
  c["method"] = method.toStdString();
  c["arguments"] = arguments;
  socket_.write(core::toUtf8(c) + '\n');
  if (!socket_.waitForBytesWritten(timeoutMs)) return {};
  // The answer may come in pieces; the time limit applies to each wait, not to their sum.
  while (!socket_.canReadLine()) {
    if (!socket_.waitForReadyRead(timeoutMs)) return {};
  }
  return QString::fromUtf8(socket_.readLine(WindowChannelServer::kMaxLine + 1)).trimmed();
}

}  // namespace app
