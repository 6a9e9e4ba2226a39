#pragma once
// One HTTP listener per process on the loopback host (127.0.0.1:4000 by default),
// bound exclusively, shared by the sign-in and sign-out pages: each page holds a
// handle; the listener lives while a handle does. Every request gets the fixed page
// of the newest handle, within bounded reads; the handles hear the request's path
// and query. Another program holding the port makes `acquire` fail; the pages then
// go on without a listener.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "platform/loopback/request_reader.h"

class QTcpServer;
class QTcpSocket;

namespace loopback {

class LoopbackListener;
class Connection;

class ListenerHandle : public QObject {
  Q_OBJECT
 public:
  ~ListenerHandle() override;
  quint16 port() const;
  // Connections accepted and not yet answered.
  int pendingConnections() const;

 Q_SIGNALS:
  // On a later turn of the event loop than the request's read, so a page may let go
  // of its handle (and the listener with it) from here.
  void requestReceived(const loopback::Request& request);
  // The listener failed after it was bound; the page resets.
  void failed(const QString& error);

 private:
  friend class LoopbackListener;
  ListenerHandle(std::shared_ptr<LoopbackListener> listener, std::function<QByteArray(const Request&)> page);
  std::shared_ptr<LoopbackListener> listener_;
  std::function<QByteArray(const Request&)> page_;
};

class LoopbackListener : public QObject, public std::enable_shared_from_this<LoopbackListener> {
  Q_OBJECT
 public:
  static constexpr int kMaxRequestBytes = RequestReader::kMaxRequestBytes;
  static constexpr int kReadLimitMs = 5000;
  // Connections that have not yet sent a whole request; one more is closed at once.
  static constexpr int kMaxPendingConnections = 8;

  // A handle on the process's listener, binding it on first use. `page` makes the
  // HTML answer of a request. Null with `error` set when the port cannot be bound.
  static std::unique_ptr<ListenerHandle> acquire(std::function<QByteArray(const Request&)> page, QString* error,
                                                 quint16 port = 4000);
  ~LoopbackListener() override;
  quint16 port() const;
  int pendingConnections() const { return pending_; }

 private:
  friend class ListenerHandle;
  friend class Connection;
  LoopbackListener() = default;
  void onConnection();
  void answer(QTcpSocket* socket, const Request& request);
  void release(ListenerHandle* h);

  QTcpServer* server_ = nullptr;
  std::vector<QPointer<ListenerHandle>> handles_;
  int pending_ = 0;
  bool refusing_ = false;  // the excess of the current burst is being closed
};

}  // namespace loopback
