#pragma once
// A stream of contact lists: a producer delivers lists one by one and ends; every
// listener connected to `list` sees each of them (a broadcast). The producer starts on
// a later turn of the event loop, so listeners connected right after the stream is
// made miss nothing. Whoever holds the stream may cancel it: the producer then stops
// at its next step and nothing more is delivered.

#include <QCoro/QCoroTask>
#include <QObject>
#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

#include "entities/contact.h"

namespace contacts {

using ContactList = std::vector<entities::Contact>;

class ContactListStream : public QObject {
  Q_OBJECT
 public:
  using Ptr = std::shared_ptr<ContactListStream>;
  using Producer = std::function<QCoro::Task<>(Ptr)>;

  // The producer runs with the stream it fills; an exception it lets out only ends
  // the stream. The lambda should hand over to a coroutine whose arguments are
  // values: a capturing lambda that is itself a coroutine dies before its frame.
  static Ptr start(Producer producer);
  // A stream that delivers the given lists and ends.
  static Ptr of(std::vector<ContactList> lists);

  // Producer side. Both do nothing after cancel or end.
  void deliver(const ContactList& contacts);
  void end();
  // A request of the producer failed: what it delivered is not the whole answer, though
  // the stream still ends as usual.
  void markFailed() { failed_ = true; }

  // Listener side.
  void cancel();
  bool isCancelled() const { return cancelled_; }
  bool isEnded() const { return ended_; }
  bool hasFailed() const { return failed_; }
  // Whether the producer should go on.
  bool isOpen() const { return !cancelled_ && !ended_; }

 Q_SIGNALS:
  void list(const contacts::ContactList& contacts);
  void finished();

 private:
  ContactListStream() = default;
  static QCoro::Task<> run(Producer producer, Ptr stream);
  bool cancelled_ = false;
  bool ended_ = false;
  bool failed_ = false;
};

// co_await nextTurn(): resumes on a later turn of the event loop, after the events
// already posted (a pause between pages, not a timer).
struct NextTurn {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const;
  void await_resume() const noexcept {}
};
inline NextTurn nextTurn() { return {}; }

}  // namespace contacts
