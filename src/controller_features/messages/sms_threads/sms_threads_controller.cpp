/*
 * Keeps the list of SMS conversations and opens one of them, or a new message, on request.
 * Requests that fill the list, by page or by search, run as coroutines that take a number from
 * listTicket_ and drop their answer when a later request has raised it; a new list is announced by
 * threadsReset. A pushed inbound message instead moves its own row to the top and emits
 * threadRaised. Opening by number ends in routeToSmsThread when a conversation is found and in
 * setNumberAndNavigate otherwise; both register a conversation controller before they ask the sink
 * for the screen.
 */
#include "controller_features/messages/sms_threads/sms_threads_controller.h"

#include "controller_features/messages/sms_messages/sms_messages_controller.h"
#include "controller_features/sms_ui_sink.h"
#include "graphql/schema_types.h"
#include "loggers/app_logger.h"
#include "managers/subscription/subscription_manager.h"
#include "utils/phone_number_formatter.h"

#include <algorithm>

namespace messages {

using legacy_models::ESmsDirection;
using legacy_models::QlContact;
using legacy_models::QlSms;
using legacy_models::QlThread;

namespace {

void log(const QString& text) { app_logger::Log::d(QStringLiteral("SmsThreadsController: ") + text); }

// A thread whose id is only blanks counts as not found, so opening by number then falls back to a
// new message.
bool isFound(const std::optional<QlThread>& t) { return t && !t->id.trimmed().isEmpty(); }

// Can be null, so callers test it before they navigate.
controller_features::SmsUiSink* sink() { return controller_features::smsUiSink(); }

// A fresh conversation controller registered in place of any earlier one, so the
// screen about to open renders this opening and not what the last one left behind.
SmsMessagesController* registerConversation() {
  // The registry takes ownership through the unique_ptr. Callers get a borrowed pointer and use it
  // at once to fill in the new controller.
  auto& registry = controller_features::ControllerRegistry::instance();
  registry.remove<SmsMessagesController>();
  return registry.put(std::make_unique<SmsMessagesController>());
}

}  // namespace

// The ports are taken by value: with the default argument they are a copy of programPorts() at
// this moment, and a later change there does not reach a controller that already exists.
SmsThreadsController::SmsThreadsController(Ports ports, QObject* parent)
    : controller_features::Controller(parent), ports_(std::move(ports)) {}

SmsThreadsController::~SmsThreadsController() {
  QObject::disconnect(pushes_);
  // The coroutines test their guard after each wait; ending the lifetime tells those still
  // suspended not to touch this object.
  lifetime_.end();
}

SmsThreadsController::Ports& SmsThreadsController::programPorts() {
  static Ports ports;
  return ports;
}

SmsThreadsController* SmsThreadsController::to() {
  return controller_features::ControllerRegistry::instance().findOrPut<SmsThreadsController>(
      [] { return std::make_unique<SmsThreadsController>(); });
}

void SmsThreadsController::onInit() {
  // The connection is kept so that the destructor can cut it before the members go away.
  pushes_ = connect(&managers::SubscriptionManager::instance(), &managers::SubscriptionManager::messageStream, this,
                    &SmsThreadsController::onPushedSms);
}

void SmsThreadsController::setLoading(bool loading) {
  // Signals only on a real change, so runSearch() may set the flag again after searchMessages()
  // without a second redraw.
  if (isLoading_ == loading) return;
  isLoading_ = loading;
  Q_EMIT isLoadingChanged(loading);
}

void SmsThreadsController::replaceThreads(std::vector<QlThread> list) {
  threads_ = std::move(list);
  // Emitted after the assignment, because listeners read threads() from inside the signal.
  Q_EMIT threadsReset();
}

// Only ends the loading state; the caller turns it on beforehand. It ends even when the first page
// brought no threads.
QCoro::Task<> SmsThreadsController::initThreads() {
  auto alive = lifetime_.guard();
  co_await getThreads(0);
  if (!alive) co_return;
  setLoading(false);
}

QCoro::Task<> SmsThreadsController::getThreads(qint64 offset) {
  // A search result is not paged: its further pages would be the plain list's.
  if (offset != 0 && !searchKeyword.isEmpty()) co_return;
  auto alive = lifetime_.guard();
  // Taken before the wait and compared after it. If this request gets 4 and a search then takes 5,
  // the answer to 4 is dropped.
  const quint64 ticket = ++listTicket_;
  legacy_graphql::ThreadsPage page = co_await apiMessages.listThreadsPage(offset);
  if (!alive || ticket != listTicket_) co_return;  // a newer list request was issued meanwhile
  if (page.received == 0) co_return;
  // The offset moves by what the service sent: the threads the filter left out count
  // too, or the next page would ask for some of them again.
  if (offset == 0) {
    // With 20 threads received and 3 of them filtered out, the offset becomes 20 and not 17.
    threadOffset = page.received;
    if (!page.threads.empty()) replaceThreads(std::move(page.threads));
  } else {
    threadOffset += page.received;
    if (!page.threads.empty()) {
      std::vector<QlThread> list = threads_;
      list.insert(list.end(), std::make_move_iterator(page.threads.begin()), std::make_move_iterator(page.threads.end()));
      replaceThreads(std::move(list));
    }
  }
}

// Repeats whichever request the list now shows. The search goes through the debounce and shows the
// progress; the plain list is refreshed behind the rows on screen.
void SmsThreadsController::reloadData() {
  if (!searchKeyword.isEmpty()) {
    searchMessages();
  } else {
    core::spawn(getThreads(0), "SmsThreadsController::getThreads");
  }
}

void SmsThreadsController::setSearchKeyword(const QString& text) {
  if (!text.isEmpty()) {
    searchKeyword = text;
    searchMessages();
    return;
  }
  // Cleared before the request: a search still on its way finds its ticket overtaken and the
  // keyword empty, and then ends the loading itself.
  searchKeyword.clear();
  core::spawn(getThreads(0), "SmsThreadsController::getThreads");
}

// Returns the list as it is before the search has run; the result comes later, with threadsReset.
const std::vector<QlThread>& SmsThreadsController::searchMessages() {
  setLoading(true);
  // After the frame that shows the progress, then once per 600 ms burst of typing.
  frameTimer_ = core::time::clock().schedule(std::chrono::milliseconds(0), false, this, [this] {
    searchTimer_ = core::time::clock().schedule(kSearchDebounce, false, this, [this] { runSearch(); });
  });
  return threads_;
}

void SmsThreadsController::runSearch() {
  // The keyword may have been cleared while the debounce was running, as that does not stop the
  // timer. The loading begun by searchMessages() must still end.
  if (searchKeyword.isEmpty()) {
    setLoading(false);
    return;
  }
  setLoading(true);
  if (ports_.track) ports_.track(QStringLiteral("Search Messages"));
  const quint64 ticket = ++listTicket_;
  auto alive = lifetime_.guard();
  const QString keyword = searchKeyword;
  // The lambda captures nothing and gets its values as parameters. Parameters are copied into the
  // coroutine frame, while captures would die with the temporary lambda at the end of this
  // statement, before the search answers.
  core::spawn(
      [](SmsThreadsController* self, core::LifetimeGuard alive, quint64 ticket, QString keyword) -> QCoro::Task<> {
        std::vector<QlThread> found = co_await self->apiMessages.channelSearch(keyword);
        if (!alive) co_return;
        if (ticket != self->listTicket_) {
          // Overtaken: a newer search ends the loading itself; the plain list does not.
          if (self->searchKeyword.isEmpty()) self->setLoading(false);
          co_return;
        }
        self->replaceThreads(std::move(found));
        self->setLoading(false);
      }(this, alive, ticket, keyword),
      "SmsThreadsController::searchMessages");
}

void SmsThreadsController::onPushedSms(const graphql::Sms& record) {
  QlSms sms;
  // Conversion may throw on a malformed record; it is caught here so that one bad push does not
  // escape into the signal's sender.
  try {
    const Json json = record.toJson();
    sms = QlSms{}.fromJSON(&json);
  } catch (const std::exception& e) {
    log(QStringLiteral("dropped a pushed SMS: ") + QString::fromUtf8(e.what()));
    return;
  }
  if (sms.conversationId.isEmpty() || sms.direction == ESmsDirection::eNone) {
    log(QStringLiteral("dropped a pushed SMS without its conversation or direction"));
    return;
  }
  onAddMessageToThread(sms);
}

// Merges an inbound message into a conversation already in the list. Outbound messages and unknown
// conversations leave the list as it is.
void SmsThreadsController::onAddMessageToThread(const QlSms& sms) {
  if (sms.direction != ESmsDirection::eInbound) return;
  const auto it = std::find_if(threads_.begin(), threads_.end(),
                               [&](const QlThread& t) { return t.id == sms.conversationId; });
  if (it == threads_.end()) return;
  QlThread updated;
  updated.id = sms.conversationId;
  updated.name = sms.messageFrom;
  // The old row is read here, before the erase below makes the iterator invalid.
  updated.unreadCount = it->unreadCount + 1;
  updated.updatedAt = sms.time;
  updated.lastMessage = sms.message;
  updated.contactMapping = legacy_models::ContactMapping{sms.contactId, sms.contactName};
  // The old row number, also needed before the erase. A thread at row 3 with 2 unread ends at row
  // 0 with 3 unread, and the signal carries 3 as the row it left.
  const int from = static_cast<int>(it - threads_.begin());
  // The conversation with the newest message leads the list.
  threads_.erase(it);
  threads_.insert(threads_.begin(), std::move(updated));
  Q_EMIT threadRaised(from);
}

// The thread is taken by value because the coroutine can outlive the caller's argument.
QCoro::Task<> SmsThreadsController::updateUnreadCount(QlThread thread) {
  co_await apiMessages.updateUnreadCount(thread.id);
}

// Prefers the contact's name to the thread's. "ann lee" gives "AL", "Ann" gives "A", and "Ann Mary
// Lee" gives "AM", since only the first two parts count.
QString SmsThreadsController::getAvatarInitial(const QlThread& thread) {
  QString name = thread.contactMapping.contactName;
  if (name.isEmpty()) {
    name = thread.name;
    // A thread named by its bare number gets no initial, so the result is empty.
    if (utils::PhoneNumberFormatter::isNumericWithOptionalPlus(name)) name.clear();
  }
  name = name.trimmed();
  if (name.isEmpty()) return {};
  const QStringList parts = name.split(u' ');
  // Two spaces in a row make an empty part, on which at(0) would be out of range.
  auto first = [](const QString& part) { return part.isEmpty() ? QString() : QString(part.at(0)).toUpper(); };
  if (parts.size() == 1) return first(parts.at(0));
  return first(parts.at(0)) + first(parts.at(1));
}

// Keeps ASCII digits and plus signs: "+1 (555) 010-2030" becomes "+15550102030".
QString SmsThreadsController::cleanNumber(const QString& number) {
  QString out;
  for (QChar c : number) {
    if ((c >= u'0' && c <= u'9') || c == u'+') out += c;
  }
  return out;
}

QCoro::Task<std::optional<QlThread>> SmsThreadsController::findThreadByNumber(QString number) {
  co_return co_await apiMessages.findThreadDetailsByNumber(number);
}

// Leaves its result in selectedThread, which the callers read after the wait; when nothing is
// found no thread is set.
QCoro::Task<> SmsThreadsController::loadThreadByPhoneNumber(QString number) {
  if (selectedThread && !selectedThread->id.isEmpty()) selectedThread.reset();
  if (number.isEmpty()) co_return;
  auto alive = lifetime_.guard();
  std::optional<QlThread> found = co_await findThreadByNumber(cleanNumber(number));
  if (!alive) co_return;
  if (isFound(found)) selectedThread = std::move(found);
}

QCoro::Task<> SmsThreadsController::routeToSmsScreenWithNumber(QString number) {
  auto alive = lifetime_.guard();
  // Must be empty before the lookup, because a thread left from an earlier opening would be taken
  // for the one found.
  selectedThread.reset();
  co_await loadThreadByPhoneNumber(number);
  if (!alive) co_return;
  if (selectedThread) {
    routeToSmsThread(*selectedThread);
  } else {
    setNumberAndNavigate(number);
  }
}

// Uses the contact's first number only; a contact without numbers opens nothing.
QCoro::Task<> SmsThreadsController::routeToSmsScreenWithContact(QlContact contact) {
  if (contact.numbers.isEmpty()) co_return;
  co_await routeToSmsScreenWithNumber(contact.numbers.first());
}

QCoro::Task<> SmsThreadsController::routeToSmsScreenFromDeeplinkContact(QString contactDeepLinkUrl,
                                                                         QString contactFirstName, QString contactId,
                                                                         QString contactLastName, QString number) {
  auto alive = lifetime_.guard();
  // Has to come before the reset, since it looks at selectedThread to tell whether a conversation
  // is open.
  goBackIfOnThread();
  selectedThread.reset();
  co_await loadThreadByPhoneNumber(number);
  if (!alive) co_return;
  // The contact route needs the id and both names. It looks the number up again in
  // routeToSmsScreenWithNumber(); with a field missing, the result of the lookup above decides.
  if (!contactId.isEmpty() && !contactFirstName.isEmpty() && !contactLastName.isEmpty()) {
    QlContact contact;
    contact.id = contactId;
    contact.firstName = contactFirstName.trimmed();
    contact.lastName = contactLastName.trimmed();
    contact.numbers = QStringList{number};
    contact.deeplinkUrl = contactDeepLinkUrl;
    co_await routeToSmsScreenWithContact(contact);
    co_return;
  }
  if (selectedThread) {
    routeToSmsThread(*selectedThread);
  } else {
    setNumberAndNavigate(number);
  }
}

void SmsThreadsController::routeToSmsWithThread(const QlThread& thread) {
  selectedThread = thread;
  routeToSmsThread(thread);
}

void SmsThreadsController::routeToSmsThread(const QlThread& thread) {
  selectedThread = thread;
  SmsMessagesController* c = registerConversation();
  core::spawn(c->initMessages(thread), "SmsMessagesController::initMessages");
  if (auto* s = sink()) s->navigateToMessageDetails();
}

void SmsThreadsController::setNumberAndNavigate(const QString& number) {
  // The fields are filled and announced before the navigation, so the screen opens with the
  // recipient already in place.
  SmsMessagesController* c = registerConversation();
  c->isNewMessage = true;
  c->recipientText = utils::PhoneNumberFormatter::cleanNumberToDial(number);
  c->recipientFocus = true;
  Q_EMIT c->changed();
  if (auto* s = sink()) s->navigateToMessageDetails();
}

void SmsThreadsController::onTapOnNewMessage() {
  // The port is optional, and calling an empty std::function throws.
  if (ports_.track) ports_.track(QStringLiteral("Click OnComposeMessage"));
  SmsMessagesController* c = registerConversation();
  c->isNewMessage = true;
  Q_EMIT c->changed();
  if (auto* s = sink()) s->navigateToMessageDetails();
}

void SmsThreadsController::goBackIfOnThread() {
  // Only looks: a conversation that is not registered is not open either.
  auto* c = controller_features::ControllerRegistry::instance().find<SmsMessagesController>();
  if (selectedThread || (c && c->isNewMessage)) {
    if (auto* s = sink()) s->popConversation();
  }
}

}  // namespace messages
