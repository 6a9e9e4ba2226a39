/*
 * Loads one channel's messages for a time window, shapes them into a view for the panel, and
 * answers the panel's button by opening an SMS screen. load() fills channelId, threadChats and
 * view; openSMSActivityPanel() runs it and then shows the result; pressButton() works from the
 * stored view and does nothing before a load has succeeded. The user, the screens and the toast
 * come through Ports, where each function may be unset and is tested before its call. The
 * controller can be destroyed during an await, so the lifetime guard is tested before members are
 * used again.
 */
#include "controller_features/messages/sms_transcription/sms_transcription_controller.h"

#include "loggers/app_logger.h"

#include <QDateTime>
#include <QTimeZone>

namespace messages {

QString transcriptionTimeZoneText(const QString& zoneName) {
  if (zoneName.size() <= 4) return zoneName;
  QString initials;
  // Skipping empty parts keeps front() valid when the name has double spaces.
  for (const QString& word : zoneName.split(QLatin1Char(' '), Qt::SkipEmptyParts)) initials += word.front().toUpper();
  return initials;
}

QString transcriptionOffsetText(int offsetSeconds) {
  // The sign is set apart first, so the minutes never print as negative: -12600 seconds is 210
  // minutes, giving "-3.30". What follows the dot is minutes, not a fraction of an hour.
  const int minutesTotal = std::abs(offsetSeconds) / 60;
  return QStringLiteral("%1%2.%3")
      .arg(offsetSeconds < 0 ? QStringLiteral("-") : QStringLiteral("+"))
      .arg(minutesTotal / 60)
      .arg(minutesTotal % 60);
}

std::optional<QString> transcriptionDateText(const std::optional<QString>& startDateInMs) {
  qint64 ms = 0;
  // An absent start stays at 0, which reads 12/31/1969 in a zone behind UTC. A text that is
  // present but empty fails the parse and gives none.
  if (startDateInMs) {
    bool ok = false;
    ms = startDateInMs->trimmed().toLongLong(&ok);
    // Beyond these the date has no four-digit year: as unreadable as a word.
    constexpr qint64 kLimit = 253402300799999LL;  // 9999-12-31T23:59:59.999Z
    if (!ok || ms < -62135596800000LL || ms > kLimit) return std::nullopt;
  }
  return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::systemTimeZone()).toString(QStringLiteral("MM/dd/yyyy"));
}

SmsTranscriptionController::Ports& SmsTranscriptionController::Ports::program() {
  // One shared set for the whole program, returned by reference so it can be filled in. A
  // controller copies it when constructed, so ports set later do not reach controllers that
  // already exist.
  static Ports ports;
  return ports;
}

SmsTranscriptionController::SmsTranscriptionController(Ports ports, QObject* parent)
    : QObject(parent), ports_(std::move(ports)) {}

QCoro::Task<std::optional<SmsTranscriptionView>> SmsTranscriptionController::load(
    QString channel, std::optional<QString> endDateInMs, std::optional<QString> startDateInMs) {
  auto alive = lifetime_.guard();
  // The start time is checked before anything is asked of the service.
  std::optional<QString> date = transcriptionDateText(startDateInMs);
  if (!date) {
    app_logger::Log::d(QStringLiteral("SmsTranscriptionController: unreadable startDateInMs ") +
                       startDateInMs.value_or(QString()));
    co_return std::nullopt;
  }
  // Kept for pressButton(), which looks for the thread with this id.
  channelId = channel;
  legacy_graphql::ApiMessages::ChatsQuery q;
  if (startDateInMs) q.startDateInMs = Json(startDateInMs->toStdString());
  if (endDateInMs) q.endDateInMs = Json(endDateInMs->toStdString());
  legacy_graphql::ThreadChats result = co_await apiMessages.getThreadChats(channel, q);
  if (!alive) co_return std::nullopt;
  threadChats = std::move(result.threadChats);
  const auto& recipient = result.recipientMemberInfo;
  if (recipient && recipient->name && recipient->phoneNumber) {
    // A chat name that contains the recipient's number is replaced whole by the recipient's name.
    for (auto& chat : threadChats)
      if (chat.name.contains(*recipient->phoneNumber)) chat.name = *recipient->name;
  }
  const std::optional<auth::User> user = ports_.user ? ports_.user() : std::nullopt;
  SmsTranscriptionView v;
  // No signed-in user, no settings or no sms value all count as not allowed, which disables the
  // button.
  v.smsAllowed = user && user->userSettings && user->userSettings->sms.value_or(false);
  v.timeZone = transcriptionTimeZoneText(ports_.localZoneName ? ports_.localZoneName() : QString());
  v.offset = transcriptionOffsetText(ports_.localOffsetSeconds ? ports_.localOffsetSeconds() : 0);
  v.date = *date;
  const auto& agent = result.agentMemberInfo;
  v.isOwnConversation = agent && user && agent->userId && *agent->userId == user->id;
  v.recipient = recipient;
  v.chats = threadChats;
  view = v;
  co_return v;
}

QCoro::Task<> SmsTranscriptionController::openSMSActivityPanel(QString channel, std::optional<QString> endDateInMs,
                                                               std::optional<QString> startDateInMs) {
  auto alive = lifetime_.guard();
  const std::optional<SmsTranscriptionView> v = co_await load(channel, endDateInMs, startDateInMs);
  if (!alive || !v) co_return;
  // Tested after the load, so the view is stored even when no panel can be shown.
  if (!ports_.isRootMounted || !ports_.isRootMounted() || !ports_.showPanel) co_return;
  co_await ports_.showPanel(this, *v);
}

QCoro::Task<> SmsTranscriptionController::pressButton() {
  if (!view || !view->smsAllowed) co_return;
  auto alive = lifetime_.guard();
  // Prefers the open sheet's own closer and falls back to the router's. It reads members, so call
  // it only while the controller is alive.
  const auto close = [this] {
    if (closeSheet)
      closeSheet();
    else if (ports_.closePanel)
      ports_.closePanel();
  };
  const auto wrong = [this] {
    if (ports_.toast) ports_.toast(QStringLiteral("Something went wrong"), QStringLiteral("Ok"));
  };
  if (view->isOwnConversation) {
    if (ports_.goBackIfOnThread) ports_.goBackIfOnThread();
    const std::vector<legacy_models::QlThread> threads = co_await apiMessages.listThreads();
    if (!alive) co_return;
    for (const auto& t : threads) {
      if (t.id != channelId) continue;
      if (ports_.routeToSmsWithThread) ports_.routeToSmsWithThread(t);
      close();
      co_return;
    }
    co_return;  // not among the first page: the panel stays
  }
  // A copy, so a load that replaces the view during the awaits below does not change whom the
  // button opens.
  const auto recipient = view->recipient;
  if (!recipient) {
    wrong();
    co_return;
  }
  // Without a contact id the phone number is enough to open the screen; with neither, the toast
  // appears and the panel stays open.
  if (!recipient->contactId || recipient->contactId->isEmpty()) {
    if (!recipient->phoneNumber || recipient->phoneNumber->isEmpty()) {
      wrong();
      co_return;
    }
    if (ports_.routeToSmsScreenWithNumber) co_await ports_.routeToSmsScreenWithNumber(*recipient->phoneNumber);
    if (alive) close();
    co_return;
  }
  std::optional<legacy_models::QlContact> contact;
  // A set port takes the place of the service's own contact query.
  if (ports_.queryContact)
    contact = co_await ports_.queryContact(*recipient->contactId);
  else
    contact = co_await legacy_graphql::ApiContacts{}.queryContact(*recipient->contactId);
  if (!alive) co_return;
  if (!contact) {
    wrong();
    co_return;
  }
  if (ports_.routeToSmsScreenWithContact) co_await ports_.routeToSmsScreenWithContact(*contact);
  if (alive) close();
}

}  // namespace messages
