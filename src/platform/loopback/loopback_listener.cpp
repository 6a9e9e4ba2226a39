#include "platform/loopback/loopback_listener.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <utility>

#include "core/time/clock.h"
#include "loggers/app_logger.h"

namespace loopback {

namespace {

std::weak_ptr<LoopbackListener>& processListener() {
  static std::weak_ptr<LoopbackListener> l;
  return l;
}

QByteArray response(const QByteArray& html) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         QByteArray::number(html.size()) + "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + html;
}

}  // namespace

// One accepted connection until it is answered. It belongs to its socket, and so do
// its read limit and the limit's callback: nothing of it outlives the socket, and
// nothing it holds holds it back.
class Connection final : public QObject {
 public:
  Connection(QTcpSocket* socket, std::weak_ptr<LoopbackListener> listener)
      : QObject(socket), socket_(socket), listener_(std::move(listener)) {
    if (auto l = listener_.lock()) ++l->pending_;
    connect(socket, &QTcpSocket::readyRead, this, [this] {
      if (reader_.feed(socket_->read(reader_.room()))) finish();
    });
    // Whatever arrived by the limit is answered.
    limit_ = core::time::singleShot(core::time::Millis(LoopbackListener::kReadLimitMs), this, [this] { finish(); });
  }
  // Also when the listener goes with the server, and this with its socket: the
  // listener is then already gone and not counted down.
  ~Connection() override { leavePending(); }

 private:
  void leavePending() {
    if (std::exchange(counted_, false))
      if (auto l = listener_.lock()) --l->pending_;
  }
  void finish() {
    if (answered_) return;
    answered_ = true;
    limit_.cancel();
    leavePending();
    if (auto l = listener_.lock()) l->answer(socket_, reader_.request());
    else socket_->abort();
  }

  QTcpSocket* socket_;
  std::weak_ptr<LoopbackListener> listener_;
  RequestReader reader_;
  core::time::Timer limit_;
  bool answered_ = false;
  bool counted_ = true;
};

ListenerHandle::ListenerHandle(std::shared_ptr<LoopbackListener> listener, std::function<QByteArray(const Request&)> page)
    : listener_(std::move(listener)), page_(std::move(page)) {}

ListenerHandle::~ListenerHandle() {
  if (listener_) listener_->release(this);
}

quint16 ListenerHandle::port() const { return listener_ ? listener_->port() : 0; }
int ListenerHandle::pendingConnections() const { return listener_ ? listener_->pendingConnections() : 0; }

std::unique_ptr<ListenerHandle> LoopbackListener::acquire(std::function<QByteArray(const Request&)> page,
                                                          QString* error, quint16 port) {
  std::shared_ptr<LoopbackListener> l = processListener().lock();
  if (!l) {
    l.reset(new LoopbackListener());
    l->server_ = new QTcpServer(l.get());
    // Qt binds listening sockets without SO_REUSEPORT: a second program (or a second
    // listener of ours) cannot share the port.
    if (!l->server_->listen(QHostAddress::LocalHost, port)) {
      if (error) *error = l->server_->errorString();
      return nullptr;
    }
    connect(l->server_, &QTcpServer::newConnection, l.get(), &LoopbackListener::onConnection);
    connect(l->server_, &QTcpServer::acceptError, l.get(), [w = std::weak_ptr<LoopbackListener>(l)](auto) {
      if (auto self = w.lock())
        for (auto& h : self->handles_)
          if (h) Q_EMIT h->failed(self->server_->errorString());
    });
    processListener() = l;
  }
  std::unique_ptr<ListenerHandle> h(new ListenerHandle(l, std::move(page)));
  l->handles_.push_back(h.get());
  return h;
}

LoopbackListener::~LoopbackListener() = default;

quint16 LoopbackListener::port() const { return server_ ? server_->serverPort() : 0; }

void LoopbackListener::release(ListenerHandle* h) {
  std::erase_if(handles_, [h](const QPointer<ListenerHandle>& p) { return !p || p == h; });
}

void LoopbackListener::onConnection() {
  while (QTcpSocket* s = server_->nextPendingConnection()) {
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    if (pending_ >= kMaxPendingConnections) {
      // Local programs that open connections and send nothing cannot hold the
      // sign-in page's listener: the excess is closed unread. Logged once a burst.
      if (!std::exchange(refusing_, true))
        app_logger::Log::d(QStringLiteral("LoopbackListener: %1 requests unfinished, further connections are closed")
                               .arg(kMaxPendingConnections));
      s->abort();
      s->deleteLater();
      continue;
    }
    refusing_ = false;
    new Connection(s, weak_from_this());
  }
}

void LoopbackListener::answer(QTcpSocket* socket, const Request& request) {
  QByteArray html;
  for (auto it = handles_.rbegin(); it != handles_.rend(); ++it)
    if (*it && (*it)->page_) {
      html = (*it)->page_(request);
      break;
    }
  socket->write(response(html));
  socket->disconnectFromHost();
  for (const QPointer<ListenerHandle>& h : handles_)
    if (h)
      QMetaObject::invokeMethod(
          h.data(), [h, request] { Q_EMIT h->requestReceived(request); }, Qt::QueuedConnection);
}

}  // namespace loopback
