#include "platform/loopback/loopback_listener.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include "core/time/clock.h"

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

// The request target of "GET /path?query HTTP/1.1"; "/" when the line is unreadable.
Request parseRequestLine(const QByteArray& head) {
  const int end = head.indexOf("\r\n");
  const QList<QByteArray> parts = head.left(end < 0 ? head.size() : end).split(' ');
  Request r;
  r.path = QStringLiteral("/");
  if (parts.size() < 2) return r;
  const QUrl url(QString::fromLatin1(parts[1]), QUrl::StrictMode);
  if (!url.isValid()) return r;
  r.path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
  r.query = QUrlQuery(url);
  return r;
}

}  // namespace

ListenerHandle::ListenerHandle(std::shared_ptr<LoopbackListener> listener, std::function<QByteArray(const Request&)> page)
    : listener_(std::move(listener)), page_(std::move(page)) {}

ListenerHandle::~ListenerHandle() {
  if (listener_) listener_->release(this);
}

quint16 ListenerHandle::port() const { return listener_ ? listener_->port() : 0; }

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
  while (QTcpSocket* s = server_->nextPendingConnection()) serve(s);
}

void LoopbackListener::serve(QTcpSocket* socket) {
  // Bounded: the head is read up to 16 KiB or 5 s, whichever comes first; whatever
  // arrived by then is answered and the connection closed.
  auto buffer = std::make_shared<QByteArray>();
  auto answered = std::make_shared<bool>(false);
  auto limit = std::make_shared<core::time::Timer>();
  auto self = weak_from_this();
  auto answer = [socket, buffer, answered, limit, self] {
    if (*answered) return;
    *answered = true;
    limit->cancel();
    const Request request = parseRequestLine(*buffer);
    QByteArray html;
    std::vector<QPointer<ListenerHandle>> handles;
    if (auto l = self.lock()) handles = l->handles_;
    for (auto it = handles.rbegin(); it != handles.rend(); ++it)
      if (*it && (*it)->page_) {
        html = (*it)->page_(request);
        break;
      }
    socket->write(response(html));
    socket->disconnectFromHost();
    for (auto& h : handles)
      if (h) Q_EMIT h->requestReceived(request);
  };
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, answer] {
    *buffer += socket->read(kMaxRequestBytes - buffer->size());
    if (buffer->contains("\r\n\r\n") || buffer->size() >= kMaxRequestBytes) answer();
  });
  *limit = core::time::singleShot(core::time::Millis(kReadLimitMs), socket, answer);
}

}  // namespace loopback
