#pragma once
// The SMS TRANSCRIPTION panel of a "conversations" link: the messages of one channel in
// a time window, with the date and the local time zone, and one button into the SMS
// screens ("Continue Conversation" for the user's own conversation, else "Start New
// Conversation"). Each link has a controller of its own, owned by the link's opening,
// so a second link never ends the first one's panel.

#include "controller_features/legacy_graphql/legacy_services/api_messages.h"
#include "controller_features/legacy_models/ql_thread_chat.h"
#include "core/coro/lifetime.h"
#include "entities/auth/user.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QRgb>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace messages {

// "Central European Standard Time" gives "CEST"-like initials; names of at most 4
// characters stay as they are.
QString transcriptionTimeZoneText(const QString& zoneName);
// "+1.0", "+5.30", "-3.30", "+0.0": sign, whole hours, ".", remaining minutes.
QString transcriptionOffsetText(int offsetSeconds);
// The local date of the instant, "MM/dd/yyyy"; none for a text that is not a whole
// number of milliseconds (an absent value counts as 0).
std::optional<QString> transcriptionDateText(const std::optional<QString>& startDateInMs);

// What the panel shows.
struct SmsTranscriptionView {
  QString date;
  QString timeZone;
  QString offset;
  bool isOwnConversation = false;
  bool smsAllowed = false;
  std::optional<legacy_models::QlMemberInfo> recipient;
  std::vector<legacy_models::QlThreadChat> chats;

  QString buttonTitle() const {
    return isOwnConversation ? QStringLiteral("Continue Conversation") : QStringLiteral("Start New Conversation");
  }
  QRgb buttonColor() const { return smsAllowed ? 0xFF6E4AFC : 0xFF818181; }
};

class SmsTranscriptionController : public QObject {
  Q_OBJECT
 public:
  struct Ports {
    std::function<std::optional<auth::User>()> user;  // the stored signed-in user
    std::function<bool()> isRootMounted;
    std::function<QString()> localZoneName;  // the system's name of the local zone now
    std::function<int()> localOffsetSeconds;  // local time minus UTC now
    // Shows the sheet; completes when it has been closed.
    std::function<QCoro::Task<>(SmsTranscriptionController* controller, SmsTranscriptionView view)> showPanel;
    std::function<void()> closePanel;  // the router's pop of the sheet
    std::function<void(const QString& text, const QString& button)> toast;
    // The SMS screens (the threads controller).
    std::function<void()> goBackIfOnThread;
    std::function<void(const legacy_models::QlThread&)> routeToSmsWithThread;
    std::function<QCoro::Task<>(QString number)> routeToSmsScreenWithNumber;
    std::function<QCoro::Task<>(legacy_models::QlContact)> routeToSmsScreenWithContact;
    std::function<QCoro::Task<std::optional<legacy_models::QlContact>>(QString id)> queryContact;
    static Ports& program();
  };

  explicit SmsTranscriptionController(Ports ports = Ports::program(), QObject* parent = nullptr);

  legacy_graphql::ApiMessages apiMessages;
  std::vector<legacy_models::QlThreadChat> threadChats;
  QString channelId;
  std::optional<SmsTranscriptionView> view;  // once loaded
  // Closes the shown sheet (set by the sheet while it is open).
  std::function<void()> closeSheet;

  // Loads and shows the panel; completes when it has been closed, at once when nothing
  // can be shown (no root view, an unreadable start time: a log line).
  QCoro::Task<> openSMSActivityPanel(QString channelId, std::optional<QString> endDateInMs,
                                     std::optional<QString> startDateInMs);
  // Loads what the panel shows, without showing it; none for an unreadable start time.
  QCoro::Task<std::optional<SmsTranscriptionView>> load(QString channelId, std::optional<QString> endDateInMs,
                                                        std::optional<QString> startDateInMs);
  // The panel's button.
  QCoro::Task<> pressButton();

 private:
  Ports ports_;
  core::Lifetime lifetime_;
};

}  // namespace messages
