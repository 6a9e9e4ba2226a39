/*
 * Runs one open SMS conversation: loading, paging, searching, sending, deleting, read marks and
 * pushed messages. threadChats holds the messages oldest first, while chatWidgets_ holds bubbles
 * and date separators newest first, so index 0 is the latest item and the two must be kept in
 * step. Insertions and removals in chatWidgets_ go through insertItems, removeItemsWhere and
 * resetItems, which signal the view. Coroutines that go on using the controller after a wait hold
 * a lifetime guard and test it first, and chatsTicket_ lets a newer load or search discard an
 * older one's answer.
 */
#include "controller_features/messages/sms_messages/sms_messages_controller.h"

#include "controller_features/messages/sms_threads/sms_threads_controller.h"
#include "controller_features/sms_ui_sink.h"
#include "graphql/schema_types.h"
#include "loggers/log_output.h"
#include "managers/subscription/subscription_manager.h"
#include "utils/aws_scalars.h"
#include "utils/phone_number_formatter.h"

#include <algorithm>
#include <set>

namespace messages {

using legacy_models::ESmsDirection;
using legacy_models::QlSms;
using legacy_models::QlThread;
using legacy_models::QlThreadChat;

namespace {

void debugLine(const QString& text) { loggers::printLine(QStringLiteral("[SmsMessagesController] ") + text); }

controller_features::SmsUiSink* sink() { return controller_features::smsUiSink(); }

// Local midnight of a date-time's stored day.
core::DateTime dayOf(const core::DateTime& d) { return core::DateTime::local(d.year(), d.month(), d.day()); }

// The stored (year, month, day) as one ordered number: one day is before another
// exactly when its local midnight is earlier, without making those midnights.
qint64 dayKey(const core::DateTime& d) {
  const core::DateTime::Fields f = d.fields();
  // The factors 16 and 32 exceed the largest month and day, so the parts cannot overlap:
  // 2024-03-05 gives 1036389 and 2024-02-29 gives 1036381, which keeps them in calendar order.
  return (qint64(f.year) * 16 + f.month) * 32 + f.day;
}

// An unreadable creation time falls back to the present, so a message that was sent still gets its
// bubble.
core::DateTime parseCreatedAt(const QString& text) {
  if (auto parsed = core::DateTime::tryParse(text)) return *parsed;
  return core::DateTime::now();
}

}  // namespace

SmsMessagesController::SmsMessagesController(Ports ports, QObject* parent)
    : controller_features::Controller(parent), ports_(std::move(ports)) {
  if (ports_.user) user = ports_.user();
}

SmsMessagesController::~SmsMessagesController() {
  QObject::disconnect(pushes_);
  // Ending the lifetime makes the guards held by suspended coroutines false, so that they return
  // without touching the destroyed controller.
  lifetime_.end();
}

// One set of ports for the whole program, returned by reference so that it can be filled in place.
// The constructor keeps its own ports_, so a port set here later does not reach a controller that
// already exists.
SmsMessagesController::Ports& SmsMessagesController::programPorts() {
  static Ports ports;
  return ports;
}

// Finds the registered controller, or creates and registers it on the first call.
SmsMessagesController* SmsMessagesController::to() {
  auto& registry = controller_features::ControllerRegistry::instance();
  return registry.findOrPut<SmsMessagesController>([] { return std::make_unique<SmsMessagesController>(); });
}

void SmsMessagesController::onInit() {
  // The connection is kept so that cleanup can stop the pushes while the object still exists.
  pushes_ = connect(&managers::SubscriptionManager::instance(), &managers::SubscriptionManager::messageStream, this,
                    &SmsMessagesController::onPushedSms);
  if (ports_.allowNewEntityForUnknownNumber) allowNewEntityForUnknownNumber = ports_.allowNewEntityForUnknownNumber();
}

// Runs fn from the event loop after the current call has returned. Timers that are no longer
// active are dropped first, so frames_ does not grow with each call.
void SmsMessagesController::afterFrame(std::function<void()> fn) {
  std::erase_if(frames_, [](const core::time::Timer& t) { return !t.isActive(); });
  frames_.push_back(core::time::singleShot(std::chrono::milliseconds(0), this, std::move(fn)));
}

void SmsMessagesController::setConversationShown(bool shown) {
  if (conversationShown_ == shown) return;
  conversationShown_ = shown;
  // A read mark put off while the conversation was hidden is made up for here. The flag is cleared
  // before the call because updateThreadUnreadCount sets it again if the window is still inactive.
  if (shown && readMarkWaiting_) {
    readMarkWaiting_ = false;
    core::spawn(updateThreadUnreadCount(0), "SmsMessagesController::updateThreadUnreadCount");
  }
}

// --- the display list ---

void SmsMessagesController::insertItems(int at, std::vector<SmsDisplayItem> items) {
  if (items.empty()) return;
  const int n = static_cast<int>(items.size());
  // The position is clamped to the list, and the signal carries the clamped value: a request for
  // 50 in a list of 10 inserts at 10 and reports 10.
  at = std::clamp(at, 0, static_cast<int>(chatWidgets_.size()));
  chatWidgets_.insert(chatWidgets_.begin() + at, std::make_move_iterator(items.begin()),
                      std::make_move_iterator(items.end()));
  // Emitted after the list has changed, so a receiver already finds the new items at the reported
  // rows.
  Q_EMIT chatWidgetsInserted(at, n);
}

// Walks from the back and removes each run of neighbouring matches in one step, with one signal.
// In A X X B with X matching, i stops at 2 and from goes down to 1, so the signal says row 1,
// count 2. Going backwards keeps the lower indices valid after an erase.
void SmsMessagesController::removeItemsWhere(const std::function<bool(const SmsDisplayItem&)>& pred) {
  for (int i = static_cast<int>(chatWidgets_.size()) - 1; i >= 0; --i) {
    if (!pred(chatWidgets_[i])) continue;
    int from = i;
    while (from > 0 && pred(chatWidgets_[from - 1])) --from;
    chatWidgets_.erase(chatWidgets_.begin() + from, chatWidgets_.begin() + i + 1);
    Q_EMIT chatWidgetsRemoved(from, i - from + 1);
    i = from;
  }
}

// Replaces the whole list with a single reset signal, which spares the view the separate removals
// and insertions.
void SmsMessagesController::resetItems(std::vector<SmsDisplayItem> items) {
  chatWidgets_ = std::move(items);
  Q_EMIT chatWidgetsReset();
}

// Looks in the main list first, then in the unread one. The pointer leads into the list itself, so
// it must not be kept across a change to that list.
const SmsDisplayItem* SmsMessagesController::itemByUid(quint64 uid) const {
  for (const SmsDisplayItem& i : chatWidgets_) {
    if (i.uid == uid) return &i;
  }
  for (const SmsDisplayItem& i : unreadChatWidgets) {
    if (i.uid == uid) return &i;
  }
  return nullptr;
}

SmsDisplayItem SmsMessagesController::dateWidget(const core::DateTime& d) {
  SmsDisplayItem item;
  item.kind = SmsDisplayItem::Kind::DateSeparator;
  item.messageDate = d;
  // The uid is drawn from a running counter, so two items of equal content can still be told
  // apart.
  item.uid = nextUid_++;
  return item;
}

// Wraps a message for display. The item holds its own copy of the chat, so a later change to
// threadChats, such as a read mark, must be made here as well.
SmsDisplayItem SmsMessagesController::bubble(const QlThreadChat& chat, bool mine, std::optional<QString> initials) {
  SmsDisplayItem item;
  item.kind = SmsDisplayItem::Kind::Bubble;
  item.chat = chat;
  item.messageDate = chat.messageDate;
  item.isMine = mine;
  item.avatarInitials = std::move(initials);
  item.uid = nextUid_++;
  return item;
}

// Makes the bubble for a text that could not be sent. It has an empty message id, since the
// service gave none, and is known by its key instead, which trySendingMessageAgain uses to remove
// it.
SmsDisplayItem SmsMessagesController::failedBubble(const QString& text) {
  QlMessage substitute;
  substitute.text = text;
  substitute.createdAt = core::DateTime::now().toIso8601String();
  SmsDisplayItem item = bubble(convertMessageToThreadChat(substitute), true, std::nullopt);
  item.isFailed = true;
  // The list length after the insertion, unless a failed bubble already holds that
  // key (a deletion shortened the list): keys must tell failed bubbles apart.
  std::set<QString> taken;
  for (const SmsDisplayItem& i : chatWidgets_) {
    if (i.isFailed) taken.insert(i.key);
  }
  // With 5 items in the list the first try is 6; if a failed bubble already holds "6", the loop
  // moves on to "7".
  qint64 k = static_cast<qint64>(chatWidgets_.size()) + 1;
  while (taken.count(QString::number(k))) ++k;
  item.key = QString::number(k);
  return item;
}

QString SmsMessagesController::avatarInitials() const {
  return thread ? SmsThreadsController::getAvatarInitial(*thread) : QString();
}

// Without a user no message counts as one's own.
bool SmsMessagesController::isMine(const QlThreadChat& chat) const { return user && user->id == chat.userId; }

bool SmsMessagesController::dateComparison(const core::DateTime& a, const core::DateTime& b) {
  return dayKey(b) > dayKey(a);
}

bool SmsMessagesController::sameDay(const core::DateTime& a, const core::DateTime& b) { return dayKey(a) == dayKey(b); }

// Turns messages given oldest first into display items newest first. It builds in time order,
// putting each date separator before the first bubble of its day, and reverses at the end, so that
// a separator follows its day's bubbles in the list and stands above them in time.
std::vector<SmsDisplayItem> SmsMessagesController::createChatWidgets(const std::vector<QlThreadChat>& chats,
                                                                     const core::DateTime& start) {
  std::vector<SmsDisplayItem> out;
  out.reserve(chats.size() + 8);
  // The separator for the oldest day is added only when fewer messages are loaded than the pages
  // asked for could hold. With a full page, older messages of that same day may still come.
  if (thread && static_cast<qint64>(threadChats.size()) < pageOffset + kPage) out.push_back(dateWidget(start));
  qint64 running = dayKey(start);
  const QString initials = avatarInitials();
  for (const QlThreadChat& chat : chats) {
    const qint64 day = dayKey(chat.messageDate);
    // Only a later day opens a new separator; a message dated before the running day stays under
    // the current one.
    if (day > running) {
      out.push_back(dateWidget(chat.messageDate));
      running = day;
    }
    out.push_back(bubble(chat, isMine(chat), initials));
  }
  std::reverse(out.begin(), out.end());
  return out;
}

void SmsMessagesController::createWidgetList() {
  // With no messages the list on screen is left as it is. A failed first message of a new
  // conversation depends on this, because it exists only in chatWidgets_.
  if (threadChats.empty()) return;
  const core::DateTime start = threadChats.front().messageDate;
  // Failed bubbles are not in threadChats, so a rebuild from the messages alone would lose them.
  // They are collected first and put back right after the newest item.
  std::vector<SmsDisplayItem> failed;
  for (const SmsDisplayItem& i : chatWidgets_) {
    if (i.isBubble() && i.isFailed) failed.push_back(i);
  }
  std::vector<SmsDisplayItem> items = createChatWidgets(threadChats, start);
  if (!failed.empty()) {
    const auto at = items.empty() ? items.end() : items.begin() + 1;
    items.insert(at, failed.begin(), failed.end());
  }
  resetItems(std::move(items));
}

// Builds the list for the unread view. Unlike createChatWidgets it starts with a date separator in
// every case and stays in time order, oldest first.
void SmsMessagesController::createUnreadChatWidgetList() {
  if (unreadChats.empty()) return;
  std::vector<SmsDisplayItem> out;
  core::DateTime running = unreadChats.front().messageDate;
  out.push_back(dateWidget(running));
  const QString initials = avatarInitials();
  for (const QlThreadChat& chat : unreadChats) {
    if (dateComparison(running, chat.messageDate)) {
      out.push_back(dateWidget(chat.messageDate));
      running = chat.messageDate;
    }
    out.push_back(bubble(chat, isMine(chat), initials));
  }
  unreadChatWidgets = std::move(out);
}

// --- opening and paging ---

QCoro::Task<> SmsMessagesController::initMessages(QlThread t) {
  thread = t;
  isNewMessage = false;
  isLoading = true;
  notify();
  pageOffset = 0;
  threadChats.clear();
  co_await getThreadChats(t.id);
}

QCoro::Task<> SmsMessagesController::getThreadChats(QString channelId) {
  auto alive = lifetime_.guard();
  // Taking a new ticket makes an answer still on its way to an earlier load or search stale.
  const quint64 ticket = ++chatsTicket_;
  legacy_graphql::ApiMessages::ChatsQuery q;
  legacy_graphql::ThreadChats page = co_await apiMessages.getThreadChats(channelId, q);
  if (!alive) co_return;
  if (ticket != chatsTicket_) co_return;  // a later search or page took over
  if (!page.threadChats.empty()) {
    threadChats = std::move(page.threadChats);
    // The front message is the oldest one loaded, so its pagination id is where
    // loadPreviousThreadChats goes on from.
    paginationCursor = threadChats.front().paginationId;
  }
  createWidgetList();
  isLoading = false;
  notify();
  // The unread messages are fetched in a second query once the first page has been announced. The
  // coroutine lambda takes everything as parameters and captures nothing, because the lambda
  // object is gone after this statement while the coroutine may still be suspended; captures would
  // dangle.
  afterFrame([this, channelId] {
    core::spawn(
        [](SmsMessagesController* self, core::LifetimeGuard alive, QString channelId) -> QCoro::Task<> {
          legacy_graphql::ApiMessages::ChatsQuery unread;
          unread.isRead = false;
          unread.limit = 1000;
          legacy_graphql::ThreadChats list = co_await self->apiMessages.getThreadChats(channelId, unread);
          if (!alive || list.threadChats.empty()) co_return;
          for (QlThreadChat& c : list.threadChats) {
            // A message may already be listed as unread, for example through a push, and a second
            // entry would be counted twice when the application's count is lowered.
            const bool known = std::any_of(self->unreadChats.begin(), self->unreadChats.end(),
                                           [&](const QlThreadChat& u) { return u.messageId == c.messageId; });
            if (!known) self->unreadChats.push_back(std::move(c));
          }
          self->notify();
          // Marking waits two seconds, then checks again whether the conversation is really being
          // looked at.
          co_await self->updateThreadUnreadCount(2);
        }(this, lifetime_.guard(), channelId),
        "SmsMessagesController::unreadChats");
  });
}

QCoro::Task<> SmsMessagesController::loadPreviousThreadChats(QString channelId) {
  auto alive = lifetime_.guard();
  isLoading = true;
  // Counted before the request, so that createChatWidgets compares the number of messages with the
  // pages including this one.
  pageOffset += kPage;
  const quint64 ticket = ++chatsTicket_;
  legacy_graphql::ApiMessages::ChatsQuery q;
  q.before = paginationCursor.toStdString();
  legacy_graphql::ThreadChats page = co_await apiMessages.getThreadChats(channelId, q);
  if (!alive) co_return;
  if (ticket != chatsTicket_) co_return;
  if (!page.threadChats.empty()) {
    std::vector<QlThreadChat> chats = std::move(page.threadChats);
    // The older page goes to the front of threadChats but to the end of chatWidgets_, as the two
    // lists run in opposite directions.
    threadChats.insert(threadChats.begin(), chats.begin(), chats.end());
    paginationCursor = chats.front().paginationId;
    const auto first = std::find_if(threadChats.begin(), threadChats.end(),
                                    [&](const QlThreadChat& c) { return c.paginationId == paginationCursor; });
    const core::DateTime start = first != threadChats.end() ? first->messageDate : chats.front().messageDate;
    insertItems(static_cast<int>(chatWidgets_.size()), createChatWidgets(chats, start));
  } else {
    pageOffset -= kPage;  // nothing older: the next full-page check must not count it
  }
  isLoading = false;
}

// --- search ---

void SmsMessagesController::setSearchKeyword(const QString& text) {
  isLoading = true;
  notify();
  // Selection modes end with a new search, since the selected messages may not be among those it
  // finds.
  if (isCopyMode || isDeleteMode) {
    isCopyMode = false;
    isDeleteMode = false;
    selectedMessages.clear();
    Q_EMIT selectionChanged();
  }
  threadChats.clear();
  pageOffset = 0;
  searchKeyword = text;
  ++chatsTicket_;  // an answer still on its way belongs to the old text
  searchThreadMessages();
}

// Runs the query after the current frame and a further delay of kSearchDebounce. The thread and
// the keyword are read only when the timer fires, so the query uses the text as it is then.
void SmsMessagesController::searchThreadMessages() {
  afterFrame([this] {
    searchTimer_ = core::time::singleShot(kSearchDebounce, this, [this] {
      // No conversation is open to search in, so the loading state set by setSearchKeyword is
      // taken back here; nothing else would end it.
      if (!thread) {
        isLoading = false;
        notify();
        return;
      }
      if (!isLoading) {
        isLoading = true;
        notify();
      }
      const quint64 ticket = ++chatsTicket_;
      core::spawn(
          [](SmsMessagesController* self, core::LifetimeGuard alive, quint64 ticket, QString channel,
             QString keyword) -> QCoro::Task<> {
            legacy_graphql::ApiMessages::ChatsQuery q;
            q.searchStr = keyword;
            legacy_graphql::ThreadChats found = co_await self->apiMessages.getThreadChats(channel, q);
            if (!alive || ticket != self->chatsTicket_) co_return;
            if (!found.threadChats.empty()) {
              self->threadChats = std::move(found.threadChats);
              // Only an unfiltered result moves the cursor. loadPreviousThreadChats sends no
              // keyword, so its cursor has to belong to the plain thread.
              if (keyword.isEmpty()) self->paginationCursor = self->threadChats.front().paginationId;
            }
            self->createWidgetList();
            self->isLoading = false;
            self->notify();
          }(this, lifetime_.guard(), ticket, thread->id, searchKeyword),
          "SmsMessagesController::searchThreadMessages");
    });
  });
}

// --- read state ---

QCoro::Task<> SmsMessagesController::updateThreadUnreadCount(int seconds) {
  if (!thread) co_return;
  auto alive = lifetime_.guard();
  if (seconds > 0) {
    co_await core::time::sleep(std::chrono::seconds(seconds));
    if (!alive) co_return;
  }
  if (isUnreadOnly || !autoMarkRead || unreadChats.empty()) co_return;
  // A window check that is not provided counts as an active window.
  const bool windowActive = !ports_.isWindowActive || ports_.isWindowActive();
  if (!conversationShown_ || !windowActive) {
    readMarkWaiting_ = true;  // marked when the conversation is shown again
    co_return;
  }
  if (!thread) co_return;
  // Copied before the wait, because the thread member may be replaced while the request runs.
  QlThread t = *thread;
  SmsThreadsController* threads = SmsThreadsController::to();
  co_await threads->updateUnreadCount(t);
  if (!alive) co_return;
  if (unreadChats.empty()) co_return;  // another marking ran meanwhile
  // Taken before the list is cleared, since the application's count is lowered by this number at
  // the end.
  const int marked = static_cast<int>(unreadChats.size());
  for (const QlThreadChat& u : unreadChats) {
    auto it = std::find_if(threadChats.begin(), threadChats.end(),
                           [&](const QlThreadChat& c) { return c.messageId == u.messageId; });
    if (it != threadChats.end()) it->isRead = true;
  }
  for (SmsDisplayItem& i : chatWidgets_) {
    if (!i.isBubble()) continue;
    for (const QlThreadChat& u : unreadChats) {
      if (i.chat.messageId == u.messageId) i.chat.isRead = true;
    }
  }
  unreadChats.clear();
  unreadChatWidgets.clear();
  notify();
  // The isRead flags were changed in place, which signals nothing by itself, so the view is told
  // to read the list again.
  Q_EMIT chatWidgetsReset();
  if (ports_.isRootMounted && !ports_.isRootMounted()) co_return;
  if (ports_.sendAppUnreadCount) {
    const int app = ports_.appUnreadCount ? ports_.appUnreadCount() : 0;
    // Never goes below zero: with a count of 2 and 3 messages marked, 0 is sent.
    ports_.sendAppUnreadCount(std::max(0, app - marked));
  }
}

// --- pushed SMS ---

void SmsMessagesController::onPushedSms(const graphql::Sms& record) {
  // The record is turned into JSON at once, because the reference is valid only during the signal
  // while the work runs after the frame.
  afterFrame([this, json = record.toJson()] {
    QlSms sms;
    try {
      sms = QlSms{}.fromJSON(&json);
    } catch (const std::exception& e) {
      // A record that cannot be read is logged and dropped, so one bad push does not stop later
      // ones.
      debugLine(QStringLiteral("Error in message subscription: ") + loggers::escapeControls(QString::fromUtf8(e.what())));
      return;
    }
    onAddMessageToThreadChats(sms);
  });
}

// The sender's number goes into name, and userId stays empty because the sender is not a user of
// the program. messageDate is the moment of arrival, while messageTime is the time stated in the
// push.
QlThreadChat SmsMessagesController::convertSmsNotificationToThreadChat(const QlSms& sms) {
  QlThreadChat c;
  c.userId = QString();
  c.message = sms.message;
  c.messageId = sms.messageId;
  c.messageTime = sms.time;
  c.name = sms.messageFrom;
  c.messageDate = core::DateTime::now();
  c.isRead = true;
  return c;
}

void SmsMessagesController::onAddMessageToThreadChats(const QlSms& sms) {
  // Only inbound messages are added here; a sent message enters the lists through the sending
  // methods.
  if (sms.direction != ESmsDirection::eInbound) return;
  const QlThreadChat chat = convertSmsNotificationToThreadChat(sms);
  const bool seen = std::any_of(threadChats.begin(), threadChats.end(), [&](const QlThreadChat& c) {
    // Empty ids are left out of this comparison, or two different messages without an id would
    // count as one.
    if (!chat.messageId.isEmpty() && c.messageId == chat.messageId) return true;  // delivered twice
    return c.messageDate.isAtSameMomentAs(chat.messageDate) && c.messageTime.isAtSameMomentAs(chat.messageTime);
  });
  if (seen || chat.name.isEmpty() || !thread || thread->id != sms.conversationId) return;
  const bool windowActive = !ports_.isWindowActive || ports_.isWindowActive();
  if (!conversationShown_ || !windowActive) {
    // Nobody has seen it: it stays unread, on the service and in the application's
    // count, until the conversation is on screen again.
    QlThreadChat unseen = chat;
    unseen.isRead = false;
    threadChats.push_back(unseen);
    insertItems(0, {bubble(unseen, false, avatarInitials())});
    unreadChats.push_back(unseen);
    // This call normally finds the conversation hidden and only sets readMarkWaiting_, which makes
    // setConversationShown do the marking later. The message must already be in unreadChats, or
    // the call would return before setting it.
    core::spawn(updateThreadUnreadCount(0), "SmsMessagesController::updateThreadUnreadCount");
    return;
  }
  threadChats.push_back(chat);
  insertItems(0, {bubble(chat, false, avatarInitials())});
  // The application's count took this message when it arrived; read here, it leaves it.
  if (ports_.sendAppUnreadCount && (!ports_.isRootMounted || ports_.isRootMounted())) {
    const int app = ports_.appUnreadCount ? ports_.appUnreadCount() : 0;
    ports_.sendAppUnreadCount(std::max(0, app - 1));
  }
  if (!chat.messageId.isEmpty()) {
    // Only this one message is marked on the service. The lambda captures nothing and takes its
    // values as parameters, so they live as long as the coroutine.
    core::spawn(
        [](legacy_graphql::ApiMessages* api, QString channel, QString id) -> QCoro::Task<> {
          const QStringList ids(id);
          co_await api->updateReadStatus(channel, ids, true);
        }(&apiMessages, thread->id, chat.messageId),
        "SmsMessagesController::updateReadStatus");
  }
  core::spawn(updateThreadUnreadCount(0), "SmsMessagesController::updateThreadUnreadCount");
}

// The mapped contact's name comes first. A contact with an id but no name falls back to the
// thread's formatted name, and an unmapped thread shows its number formatted or its name as it is.
QString SmsMessagesController::getThreadTitle() const {
  if (!thread) return {};
  if (!thread->contactMapping.contactId.isEmpty() || !thread->contactMapping.contactName.isEmpty()) {
    if (!thread->contactMapping.contactName.isEmpty()) return thread->contactMapping.contactName;
    return thread->nameFormatted();
  }
  if (utils::PhoneNumberFormatter::isNumericWithOptionalPlus(thread->name))
    return utils::PhoneNumberFormatter::formatPhoneNumber(thread->name);
  return thread->name;
}

void SmsMessagesController::disposeMessages() {
  threadChats.clear();
  resetItems({});
}

// Stops pushes and a waiting search, without clearing the messages; disposeMessages does that.
void SmsMessagesController::cleanup() {
  QObject::disconnect(pushes_);
  searchTimer_.cancel();
}

// --- sending ---

QlThreadChat SmsMessagesController::convertMessageToThreadChat(const QlMessage& m) const {
  QlThreadChat c;
  c.userId = user ? user->id : QString();
  c.message = m.text;
  c.messageId = m.id;
  c.messageTime = parseCreatedAt(m.createdAt);
  c.name = QString();
  // Stamped anew on each call, so two conversions of one reply can differ in this field. The
  // bubble and the entry in threadChats are therefore matched by messageId.
  c.messageDate = core::DateTime::now();
  c.isRead = true;
  return c;
}

// With no messages this gives the present day, so a comparison with a new message finds no change
// of day and the caller must treat the empty list separately.
core::DateTime SmsMessagesController::lastDay() const {
  return threadChats.empty() ? core::DateTime::now() : threadChats.back().messageDate;
}

// Sends the text and shows the result at the front of the list: a normal bubble for a reply, or a
// failed one that can be retried when there is none.
QCoro::Task<> SmsMessagesController::sendMessageInChannel(QString text) {
  if (!thread) co_return;
  auto alive = lifetime_.guard();
  const QString channel = thread->id;
  std::optional<QlMessage> reply = co_await apiMessages.sendChannelMessage(channel, text);
  if (!alive) co_return;
  // Read before the reply joins threadChats; afterwards it would be the new message's own day, and
  // no separator would ever be due.
  const core::DateTime last = lastDay();
  const core::DateTime now = core::DateTime::now();
  if (!reply) {
    std::vector<SmsDisplayItem> add;
    // The separator goes in first and the bubble then pushes it to index 1, which places it before
    // the bubble in time.
    if (dayOf(last).isBefore(dayOf(now))) insertItems(0, {dateWidget(now)});
    insertItems(0, {failedBubble(text)});
    co_return;
  }
  const core::DateTime at = parseCreatedAt(reply->createdAt).toLocal();
  // The first part covers the first message of an empty conversation, where lastDay gives today
  // and the second part alone would see no change of day. The second covers a last message from
  // yesterday and a reply from today.
  if ((threadChats.empty() && sameDay(dayOf(last), dayOf(at))) || dayOf(last).isBefore(dayOf(at)))
    insertItems(0, {dateWidget(at)});
  insertItems(0, {bubble(convertMessageToThreadChat(*reply), true, std::nullopt)});
  threadChats.push_back(convertMessageToThreadChat(*reply));
}

// Sends the first message to a recipient who has no open thread yet. An absent contact id is sent
// as an empty string, and the number is first brought into the form the service expects as a
// destination.
QCoro::Task<> SmsMessagesController::createChannelAndSendMessage(std::optional<QString> contactId, QString text,
                                                                  QString recipient) {
  auto alive = lifetime_.guard();
  const QString to = utils::PhoneNumberFormatter::processNumberForDestination(recipient);
  std::optional<QString> id = contactId.value_or(QString());
  std::optional<QlMessage> reply = co_await apiMessages.mutationCreateChannelMessage(id, text, to);
  if (!alive) co_return;
  if (reply) {
    threadChats.push_back(convertMessageToThreadChat(*reply));
  } else {
    // An empty list gets today's separator first, so that the failed bubble does not stand without
    // a date.
    if (chatWidgets_.empty()) insertItems(0, {dateWidget(core::DateTime::now())});
    insertItems(0, {failedBubble(text)});
  }
  // After a success this shows the new message. After a failure with no messages it returns at
  // once and leaves the failed bubble in place.
  createWidgetList();
}

// Sends a failed message once more. The failed bubble, found by its key, is removed only after a
// reply has come, so another failure leaves it ready for the next try.
QCoro::Task<> SmsMessagesController::trySendingMessageAgain(QlThreadChat chat, QString key) {
  auto alive = lifetime_.guard();
  if (!thread) {
    const std::optional<QString> contactId = recipientContact ? recipientContact->id : QString();
    std::optional<QlMessage> reply =
        co_await apiMessages.mutationCreateChannelMessage(contactId, chat.message, recipientNumber);
    if (!alive || !reply) co_return;
    threadChats.push_back(convertMessageToThreadChat(*reply));
    removeItemsWhere([&](const SmsDisplayItem& i) { return i.isFailed && i.key == key; });
    SmsThreadsController* threads = SmsThreadsController::to();
    // The reply does not say which thread it created, so the thread is looked up by number. When
    // it is found, opening it loads the conversation from the service and the screen leaves its
    // new-message state.
    std::optional<QlThread> found = co_await threads->findThreadByNumber(recipientNumber);
    if (!alive) co_return;
    if (found && !found->id.trimmed().isEmpty()) {
      threads->selectedThread = found;
      core::spawn(initMessages(*found), "SmsMessagesController::initMessages");
      isNewMessage = false;
      notify();
    }
    co_return;
  }
  std::optional<QlMessage> reply = co_await apiMessages.sendChannelMessage(thread->id, chat.message);
  if (!alive || !reply) co_return;
  // Taken before the reply is appended, for the same reason as in sendMessageInChannel.
  const core::DateTime last = lastDay();
  threadChats.push_back(convertMessageToThreadChat(*reply));
  removeItemsWhere([&](const SmsDisplayItem& i) { return i.isFailed && i.key == key; });
  const core::DateTime at = parseCreatedAt(reply->createdAt).toLocal();
  if (dayOf(last).isBefore(dayOf(at))) insertItems(0, {dateWidget(at)});
  insertItems(0, {bubble(convertMessageToThreadChat(*reply), true, std::nullopt)});
}

// --- reactions, options, selection ---

void SmsMessagesController::closeOverlay() {
  if (isOptionsOverlayShown) {
    optionsOverlay.reset();
    isOptionsOverlayShown = false;
  }
}

void SmsMessagesController::controlEmojiPanel() {
  isEmojiPanelOpen = !isEmojiPanelOpen;
  closeOverlay();
  notify();
}

// A reaction goes out as an ordinary message that quotes its target, for example: Ann sent (emoji)
// to "See you". The text is put together before the target is reset.
QCoro::Task<> SmsMessagesController::handleEmojiClick(QString emoji) {
  if (!reactionTarget) co_return;
  QString sender = user ? user->firstName : QString();
  if (sender.isEmpty()) sender = (user ? user->firstName : QString()) + u' ' + (user ? user->lastName : QString());
  const QString text = sender + QStringLiteral(" sent ") + emoji + QStringLiteral(" to \"") + reactionTarget->message +
                       QStringLiteral("\"");
  const bool overlayShown = isOptionsOverlayShown;
  closeOverlay();
  reactionTarget.reset();
  // controlEmojiPanel toggles and notifies on its own, so it is called only while the panel is
  // open, and the other branch notifies for the menu.
  if (isEmojiPanelOpen) {
    controlEmojiPanel();
  } else if (overlayShown) {
    notify();  // the overlay's closing, as the panel's would be
  }
  auto alive = lifetime_.guard();
  co_await sendMessageInChannel(text);
  if (!alive) co_return;
  reactionTarget.reset();
}

QCoro::Task<> SmsMessagesController::handleMessageOptionClick(MessageSelectionOption option, QlThreadChat chat,
                                                              std::optional<QString> widgetKey) {
  auto alive = lifetime_.guard();
  // Changes the read flag in the messages and in both display lists, since each holds its own
  // copy. Failed bubbles are skipped in the main list because their empty id would match a chat
  // without an id.
  auto setRead = [&](bool read) {
    for (QlThreadChat& c : threadChats) {
      if (c.messageId == chat.messageId) c.isRead = read;
    }
    for (SmsDisplayItem& i : chatWidgets_) {
      if (i.isBubble() && !i.isFailed && i.chat.messageId == chat.messageId) i.chat.isRead = read;
    }
    for (SmsDisplayItem& i : unreadChatWidgets) {
      if (i.isBubble() && i.chat.messageId == chat.messageId) i.chat.isRead = read;
    }
    Q_EMIT chatWidgetsReset();
  };
  switch (option) {
    case MessageSelectionOption::copy:
      isCopyMode = true;
      isDeleteMode = false;
      break;
    case MessageSelectionOption::delete_:
      isCopyMode = false;
      isDeleteMode = true;
      break;
    case MessageSelectionOption::markUnread: {
      if (!thread) break;
      // Automatic marking stays off from here until resetUnreadView turns it on; otherwise the
      // next updateThreadUnreadCount would undo the user's choice.
      autoMarkRead = false;
      chat.isRead = false;
      setRead(false);
      const QString channel = thread->id;
      const QStringList ids(chat.messageId);
      co_await apiMessages.updateReadStatus(channel, ids, false);
      if (!alive) co_return;
      const bool known = std::any_of(unreadChats.begin(), unreadChats.end(),
                                     [&](const QlThreadChat& u) { return u.messageId == chat.messageId; });
      if (!known) unreadChats.push_back(chat);
      // The message may be older than those already listed, and createUnreadChatWidgetList relies
      // on time order for its date separators.
      std::stable_sort(unreadChats.begin(), unreadChats.end(), [](const QlThreadChat& a, const QlThreadChat& b) {
        return a.messageTime.isBefore(b.messageTime);
      });
      notify();
      break;
    }
    case MessageSelectionOption::markRead: {
      if (!thread) break;
      chat.isRead = true;
      setRead(true);
      const QString channel = thread->id;
      const QStringList ids(chat.messageId);
      co_await apiMessages.updateReadStatus(channel, ids, true);
      if (!alive) co_return;
      // Without this the message would still show as unread and be counted again by the next
      // marking.
      std::erase_if(unreadChats, [&](const QlThreadChat& u) { return u.messageId == chat.messageId; });
      notify();
      break;
    }
    case MessageSelectionOption::tryAgain:
      // Closed before the wait, so that the overlay does not stay open while the message is being
      // sent.
      optionsOverlay.reset();
      co_await trySendingMessageAgain(chat, widgetKey.value_or(QString()));
      if (!alive) co_return;
      break;
  }
  // Reached by every option once its work is done, so the menu, the reaction target and the emoji
  // panel are closed in one place.
  closeOverlay();
  reactionTarget.reset();
  if (isEmojiPanelOpen) controlEmojiPanel();
  notify();
}

// Compares all fields, not just the id, so a chat whose read flag has changed since it was
// selected no longer matches.
bool SmsMessagesController::isSelected(const QlThreadChat& chat) const {
  return std::any_of(selectedMessages.begin(), selectedMessages.end(), [&](const QlThreadChat& c) { return c == chat; });
}

// Joins the texts in the order in which they were selected, one per line.
QString SmsMessagesController::selectedText() const {
  QStringList texts;
  for (const QlThreadChat& c : selectedMessages) texts << c.message;
  return texts.join(u'\n');
}

void SmsMessagesController::handleMsgTap(const QlThreadChat& chat) {
  // Taps select only in copy or delete mode. A second tap on the same message takes it out again.
  if (!isCopyMode && !isDeleteMode) return;
  auto it = std::find(selectedMessages.begin(), selectedMessages.end(), chat);
  if (it != selectedMessages.end()) {
    selectedMessages.erase(it);
  } else {
    selectedMessages.push_back(chat);
  }
  Q_EMIT selectionChanged();
  notify();
}

QCoro::Task<> SmsMessagesController::handleMsgCopy() {
  const int n = static_cast<int>(selectedMessages.size());
  if (auto* s = sink()) {
    s->showToast(QString::number(n) + QStringLiteral(" Messages copied to clipboard"), QStringLiteral("OK"));
    s->copyToClipboard(selectedText());
  }
  selectedMessages.clear();
  isCopyMode = false;
  isDeleteMode = false;
  Q_EMIT selectionChanged();
  notify();
  co_return;
}

// Asks for confirmation and records only a yes. Without a confirm port the flag stays false, so
// handleMsgDelete deletes nothing.
QCoro::Task<> SmsMessagesController::showWarningDialog() {
  if (!ports_.confirm) co_return;
  auto alive = lifetime_.guard();
  const QString text = QStringLiteral("Are you sure you want to delete the selected messages?");
  const QString yesLabel = QStringLiteral("Yes");
  const QString noLabel = QStringLiteral("No");
  const bool yes = co_await ports_.confirm(text, yesLabel, noLabel);
  if (!alive) co_return;
  if (yes) isDeleteConfirmed = true;
}

QCoro::Task<> SmsMessagesController::handleMsgDelete() {
  auto alive = lifetime_.guard();
  isDeleteConfirmed = false;
  co_await showWarningDialog();
  if (!alive || !isDeleteConfirmed || !thread) co_return;
  // Copied because taps can change the selection while the request runs; the clean-up must cover
  // exactly the messages that were sent for deletion.
  const std::vector<QlThreadChat> selected = selectedMessages;
  QStringList ids;
  for (const QlThreadChat& c : selected) ids << c.messageId;
  const QString channel = thread->id;
  legacy_graphql::QlResult result = co_await apiMessages.deleteMessages(ids, channel);
  if (!alive) co_return;
  if (!result.success) {
    isDeleteConfirmed = false;  // the next attempt asks again
    co_return;
  }
  for (const QlThreadChat& m : selected) {
    std::erase_if(threadChats, [&](const QlThreadChat& c) { return c.messageId == m.messageId; });
    std::erase_if(unreadChats, [&](const QlThreadChat& c) { return c.messageId == m.messageId; });
    removeItemsWhere([&](const SmsDisplayItem& i) { return i.isBubble() && i.chat.messageId == m.messageId; });
    // Checked after the bubble is gone: a day's separator stays while another bubble of that day
    // is left, and goes with the last one.
    const bool dayLeft = std::any_of(chatWidgets_.begin(), chatWidgets_.end(), [&](const SmsDisplayItem& i) {
      return i.isBubble() && sameDay(i.chat.messageDate, m.messageDate);
    });
    if (!dayLeft) {
      removeItemsWhere([&](const SmsDisplayItem& i) { return !i.isBubble() && sameDay(i.messageDate, m.messageDate); });
    }
  }
  // Lowers the expected number along with the number loaded. Otherwise a full page with 3 messages
  // deleted would look like the last page to createChatWidgets.
  pageOffset -= static_cast<qint64>(selected.size());
  if (!ports_.isRootMounted || ports_.isRootMounted()) {
    if (auto* s = sink()) s->showToast(QString::number(selected.size()) + QStringLiteral(" Messages Deleted!"), QStringLiteral("OK"));
  }
  selectedMessages.clear();
  isCopyMode = false;
  isDeleteMode = false;
  isDeleteConfirmed = false;
  Q_EMIT selectionChanged();
  notify();
}

QCoro::Task<> SmsMessagesController::showDeleteConversationDialog() {
  if (!ports_.confirm || !thread) co_return;
  auto alive = lifetime_.guard();
  const QString text = QStringLiteral("Are you sure you want to delete conversation with\n") + getThreadTitle();
  const QString deleteLabel = QStringLiteral("Delete");
  const QString cancelLabel = QStringLiteral("Cancel");
  const bool del = co_await ports_.confirm(text, deleteLabel, cancelLabel);
  // The thread is tested again because the conversation may have been closed while the dialog was
  // open.
  if (!alive || !del || !thread) co_return;
  const QString channel = thread->id;
  co_await apiMessages.deleteThread(channel);
  if (!alive) co_return;
  SmsThreadsController::to()->reloadData();
  if (auto* s = sink()) s->popConversation();
}

void SmsMessagesController::handleSecondaryClick(quint64 bubbleUid) {
  // The options menu is not offered in the unread view, during a selection, or on failed bubbles,
  // which have the try-again overlay instead.
  if (isUnreadOnly || isCopyMode || isDeleteMode) return;
  const SmsDisplayItem* item = itemByUid(bubbleUid);
  if (!item || !item->isBubble() || item->isFailed) return;
  // The panel must be closed before the overlay is set, because controlEmojiPanel calls
  // closeOverlay and would remove a menu opened earlier.
  if (isEmojiPanelOpen) {
    reactionTarget.reset();
    controlEmojiPanel();
  }
  optionsOverlay = SmsOptionsOverlay{bubbleUid, SmsOptionsOverlay::Kind::Options};
  isOptionsOverlayShown = true;
  notify();
}

void SmsMessagesController::hoverFailedAlert(quint64 bubbleUid) {
  // An overlay that is already open is kept, so hovering neither replaces the options menu nor
  // notifies again and again.
  if (optionsOverlay) return;
  const SmsDisplayItem* item = itemByUid(bubbleUid);
  if (!item || !item->isFailed) return;
  optionsOverlay = SmsOptionsOverlay{bubbleUid, SmsOptionsOverlay::Kind::TryAgain};
  notify();
}

void SmsMessagesController::clickFailedAlert() {
  optionsOverlay.reset();
  notify();
}

void SmsMessagesController::tapOutside() {
  // Recorded before anything is closed, so that a tap with nothing open causes no redraw.
  const bool had = isOptionsOverlayShown || optionsOverlay || isEmojiPanelOpen;
  if (isOptionsOverlayShown) isOptionsOverlayShown = false;
  if (isEmojiPanelOpen) {
    reactionTarget.reset();
    controlEmojiPanel();
  }
  // Also removes the try-again overlay, which closeOverlay would leave open.
  optionsOverlay.reset();
  if (had) notify();
}

void SmsMessagesController::cancelSelection() {
  selectedMessages.clear();
  isCopyMode = false;
  isDeleteMode = false;
  Q_EMIT selectionChanged();
  notify();
}

// Leaves the unread view and allows automatic marking again. Both flags must be set before the
// call, since updateThreadUnreadCount returns early on either of them.
QCoro::Task<> SmsMessagesController::resetUnreadView() {
  isUnreadOnly = false;
  autoMarkRead = true;
  notify();
  co_await updateThreadUnreadCount(0);
}

}  // namespace messages
