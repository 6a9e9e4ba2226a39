/*
 * Runs a producer coroutine against a shared stream and passes its lists on as signals. Starting
 * is queued, delivery happens directly inside the producer's call, and the end is reported once.
 * Cancelling only sets a flag, which deliver and the producer's own checks respect.
 */
#include "features/contacts/domain/contact_list_stream.h"

#include <QCoreApplication>

#include "core/coro/lifetime.h"
#include "loggers/app_logger.h"

namespace contacts {

ContactListStream::Ptr ContactListStream::start(Producer producer) {
  Ptr stream(new ContactListStream);
  // The queued call keeps the stream alive until its producer holds it.
  QObject* context = QCoreApplication::instance() ? static_cast<QObject*>(QCoreApplication::instance()) : stream.get();
  QMetaObject::invokeMethod(
      context, [producer = std::move(producer), stream]() mutable { core::spawn(run(std::move(producer), stream)); },
      Qt::QueuedConnection);
  return stream;
}

ContactListStream::Ptr ContactListStream::of(std::vector<ContactList> lists) {
  return start([lists = std::move(lists)](Ptr s) -> QCoro::Task<> {
    for (const ContactList& l : lists) s->deliver(l);
    // The lists are already delivered when this empty coroutine is made; it merely supplies the
    // task that run awaits.
    return []() -> QCoro::Task<> { co_return; }();
  });
}

QCoro::Task<> ContactListStream::run(Producer producer, Ptr stream) {
  // A stream cancelled before its first turn never starts its producer.
  if (stream->isOpen()) {
    try {
      co_await producer(stream);
    } catch (const core::OwnerGone&) {
    } catch (const std::exception& e) {
      app_logger::Log::d(QStringLiteral("ContactListStream: producer failed: ") + QString::fromUtf8(e.what()));
    }
  }
  // Reached after success and after a caught exception alike, so listeners are not left waiting.
  stream->end();
}

void ContactListStream::deliver(const ContactList& contacts) {
  if (!isOpen()) return;
  Q_EMIT list(contacts);
}

void ContactListStream::end() {
  if (ended_) return;
  ended_ = true;
  // A cancelled stream ends silently, without the finished signal.
  if (!cancelled_) Q_EMIT finished();
}

void NextTurn::await_suspend(std::coroutine_handle<> h) const {
  QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
}

void ContactListStream::cancel() { cancelled_ = true; }

}  // namespace contacts
