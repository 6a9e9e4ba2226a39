#pragma once
// The controller of one open conversation or of the new-message screen: the loaded
// messages and what the conversation shows of them (newest first, with day
// separators and the bubbles of failed sends), older pages, the search inside the
// thread, the read state, pushed inbound SMS, sending, resending, reactions, the
// options of one message, copying and deleting. A fresh one is registered each time a
// conversation opens; the conversation screen renders it and calls it. No widgets:
// the message overlay is a value the screen draws, toasts and the clipboard go
// through the SMS sink, dialogs through the dialog port.

#include "controller_features/controller_registry.h"
#include "controller_features/legacy_graphql/legacy_services/api_messages.h"
#include "controller_features/legacy_models/ql_contact.h"
#include "controller_features/legacy_models/ql_sms.h"
#include "controller_features/legacy_models/ql_thread.h"
#include "controller_features/legacy_models/ql_thread_chat.h"
#include "controller_features/messages/models/ql_message.h"
#include "core/coro/lifetime.h"
#include "core/time/clock.h"
#include "entities/auth/user.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace graphql {
struct Sms;
}

namespace messages {

class SmsThreadsController;

// One entry of a conversation's display list: a day separator or a message bubble.
struct SmsDisplayItem {
  enum class Kind { DateSeparator, Bubble };
  Kind kind = Kind::Bubble;
  core::DateTime messageDate;  // a separator's day
  legacy_models::QlThreadChat chat;
  bool isMine = false;
  std::optional<QString> avatarInitials;  // absent on bubbles made from send replies
  bool isFailed = false;
  QString key;   // failed bubbles: identifies the bubble for a retry
  quint64 uid = 0;  // unique in its controller: the overlay and the views name an item by it

  bool isBubble() const { return kind == Kind::Bubble; }
  bool operator==(const SmsDisplayItem&) const = default;
};

enum class MessageSelectionOption { copy, delete_, markRead, markUnread, tryAgain };

// The message overlay on screen: the reactions bar with the options box of a bubble,
// or the "Try again" box of a failed one.
struct SmsOptionsOverlay {
  enum class Kind { Options, TryAgain };
  quint64 bubble = 0;  // SmsDisplayItem::uid
  Kind kind = Kind::Options;
  bool operator==(const SmsOptionsOverlay&) const = default;
};

class SmsMessagesController : public controller_features::Controller {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kSearchDebounce{2000};  // "search_messages_debounce"
  static constexpr qint64 kPage = 100;

  struct Ports {
    std::function<std::optional<auth::User>()> user;  // the stored signed-in user
    std::function<bool()> allowNewEntityForUnknownNumber;  // the company's setting
    std::function<int()> appUnreadCount;  // AppBloc's application-wide SMS count
    std::function<void(int)> sendAppUnreadCount;  // AppEventMessageUnreadCount
    std::function<bool()> isRootMounted;
    std::function<bool()> isWindowActive;  // the main window is shown and not minimised
    // A modal yes/no dialog; the answer arrives when it closes (false when dismissed).
    std::function<QCoro::Task<bool>(QString text, QString yes, QString no)> confirm;
    std::function<void(const QString& event)> track;
    std::function<void(const QString& name)> screen;  // AnalyticsService.screen
  };

  explicit SmsMessagesController(Ports ports = programPorts(), QObject* parent = nullptr);
  ~SmsMessagesController() override;

  // The registered one, or a new one registered now.
  static SmsMessagesController* to();
  static Ports& programPorts();

  // Listens to the pushed SMS and reads the company setting.
  void onInit() override;

  // --- state (the screen reads these; plain fields follow `changed`) ---
  std::optional<auth::User> user;
  legacy_graphql::ApiMessages apiMessages;
  std::vector<legacy_models::QlThreadChat> threadChats;
  std::vector<legacy_models::QlThreadChat> selectedMessages;
  std::vector<legacy_models::QlThreadChat> unreadChats;
  qint64 pageOffset = 0;
  const std::vector<SmsDisplayItem>& chatWidgets() const { return chatWidgets_; }
  std::vector<SmsDisplayItem> unreadChatWidgets;
  std::optional<legacy_models::QlThread> thread;
  bool isLoading = false;
  bool isNewMessage = false;
  QString recipientText;        // the recipient input's text
  bool recipientFocus = false;  // the recipient input has the keyboard focus
  QString recipientNumber;
  std::optional<legacy_models::QlContact> recipientContact;
  bool isOptionsOverlayShown = false;
  std::optional<SmsOptionsOverlay> optionsOverlay;
  bool isEmojiPanelOpen = false;
  bool isCopyMode = false;
  bool isDeleteMode = false;
  bool isUnreadOnly = false;
  bool isDeleteConfirmed = false;
  QString searchKeyword;
  bool isSearchMode = false;
  std::optional<legacy_models::QlThreadChat> reactionTarget;
  bool isLimitWarningShown = false;
  QString paginationCursor;
  bool autoMarkRead = true;
  bool allowNewEntityForUnknownNumber = false;
  // The screen shows the conversation (set by the screen; nothing is marked read
  // while it is hidden).
  void setConversationShown(bool shown);
  bool isConversationShown() const { return conversationShown_; }

  // --- opening, lists, paging, search ---
  QCoro::Task<> initMessages(legacy_models::QlThread t);
  QCoro::Task<> getThreadChats(QString channelId);
  void createWidgetList();
  std::vector<SmsDisplayItem> createChatWidgets(const std::vector<legacy_models::QlThreadChat>& chats,
                                                const core::DateTime& start);
  static bool dateComparison(const core::DateTime& a, const core::DateTime& b);
  static bool sameDay(const core::DateTime& a, const core::DateTime& b);
  SmsDisplayItem dateWidget(const core::DateTime& d);
  void createUnreadChatWidgetList();
  QCoro::Task<> loadPreviousThreadChats(QString channelId);
  void setSearchKeyword(const QString& text);
  void searchThreadMessages();
  QCoro::Task<> updateThreadUnreadCount(int seconds = 0);
  void onAddMessageToThreadChats(const legacy_models::QlSms& sms);
  void onPushedSms(const graphql::Sms& record);
  static legacy_models::QlThreadChat convertSmsNotificationToThreadChat(const legacy_models::QlSms& sms);
  QString getThreadTitle() const;
  QString avatarInitials() const;
  bool isMine(const legacy_models::QlThreadChat& chat) const;
  void disposeMessages();
  void cleanup();

  // --- sending and message actions ---
  QCoro::Task<> sendMessageInChannel(QString text);
  QCoro::Task<> createChannelAndSendMessage(std::optional<QString> contactId, QString text, QString recipient);
  QCoro::Task<> trySendingMessageAgain(legacy_models::QlThreadChat chat, QString key);
  legacy_models::QlThreadChat convertMessageToThreadChat(const QlMessage& m) const;
  QCoro::Task<> handleEmojiClick(QString emoji);
  void controlEmojiPanel();
  QCoro::Task<> handleMessageOptionClick(MessageSelectionOption option, legacy_models::QlThreadChat chat,
                                         std::optional<QString> widgetKey = std::nullopt);
  QCoro::Task<> handleMsgCopy();
  QCoro::Task<> handleMsgDelete();
  QCoro::Task<> showWarningDialog();
  QCoro::Task<> showDeleteConversationDialog();
  // The message texts of `selectedMessages` joined as the clipboard gets them.
  QString selectedText() const;
  bool isSelected(const legacy_models::QlThreadChat& chat) const;
  // A click on a bubble in a selection mode.
  void handleMsgTap(const legacy_models::QlThreadChat& chat);
  // Right click on a bubble (the item's uid).
  void handleSecondaryClick(quint64 bubble);
  // The pointer over a failed bubble's alert icon, and a click on it.
  void hoverFailedAlert(quint64 bubble);
  void clickFailedAlert();
  // A tap on a free part of the screen.
  void tapOutside();
  // "Cancel" in the app bar.
  void cancelSelection();
  // The unread-view chip: leave the view and mark the conversation read at once.
  QCoro::Task<> resetUnreadView();
  const SmsDisplayItem* itemByUid(quint64 uid) const;

  void notify() { Q_EMIT changed(); }
  void track(const QString& event) const {
    if (ports_.track) ports_.track(event);
  }
  void reportScreen(const QString& name) const {
    if (ports_.screen) ports_.screen(name);
  }

 Q_SIGNALS:
  // Plain fields changed: the screen rebuilds.
  void changed();
  // `chatWidgets` changed: items inserted at `at`, removed from `at`, or all replaced.
  void chatWidgetsInserted(int at, int count);
  void chatWidgetsRemoved(int at, int count);
  void chatWidgetsReset();
  void selectionChanged();

 private:
  void insertItems(int at, std::vector<SmsDisplayItem> items);
  void removeItemsWhere(const std::function<bool(const SmsDisplayItem&)>& pred);
  void resetItems(std::vector<SmsDisplayItem> items);
  SmsDisplayItem bubble(const legacy_models::QlThreadChat& chat, bool mine, std::optional<QString> initials);
  SmsDisplayItem failedBubble(const QString& text);
  void closeOverlay();
  core::DateTime lastDay() const;
  void afterFrame(std::function<void()> fn);

  Ports ports_;
  std::vector<SmsDisplayItem> chatWidgets_;
  quint64 nextUid_ = 1;
  bool conversationShown_ = true;
  bool readMarkWaiting_ = false;  // a read marking found the conversation hidden
  // Each request that fills `threadChats` (newest page, search, older page) takes a
  // ticket; only the newest ticket's answer is applied.
  quint64 chatsTicket_ = 0;
  core::time::Timer searchTimer_;
  std::vector<core::time::Timer> frames_;
  QMetaObject::Connection pushes_;
  core::Lifetime lifetime_;
};

}  // namespace messages
