#pragma once
// The screen of one SMS conversation (and, with the same layout, of a new message):
// the app bar by state, the message list (newest at the bottom, older pages near the
// top), the input with its "n / s" counter and the 160-character warning, the emoji
// panel, the search inside the conversation, the selection modes and the unread
// view. It renders SmsMessagesController and sends it every user action; the screen
// keeps only its input state.

#include "controller_features/messages/sms_messages/sms_messages_controller.h"
#include "controller_features/messages/sms_messages/widgets/message_options_overlay.h"
#include "controller_features/messages/sms_messages/sms_recipient.h"
#include "core/time/clock.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QStackedWidget;
class QVBoxLayout;
class IconTap;
class KAppBar;
class OverlayWidget;
class Tween;

namespace dial {
class LiveFeedPaddingSource;
}

namespace messages {

class MessageBubbleDelegate;
class MessageSelectionWidget;
class SearchResultCountWidget;
class SmsChatListModel;
class SmsThreadsController;

class SmsMessages : public QWidget {
  Q_OBJECT
 public:
  // The registered conversation controller when none is given (it is made and
  // registered when none is).
  explicit SmsMessages(SmsMessagesController* controller = nullptr, QWidget* parent = nullptr);
  ~SmsMessages() override;

  // The live feed's flag for the bar height (80 instead of 70 while it pads the top).
  static void setLiveFeed(dial::LiveFeedPaddingSource* source);

  enum class Area { loading, list, unread, noResult };
  Area area() const;
  SmsMessagesController* controller() const { return controller_; }
  QListView* list() const { return list_; }
  SmsChatListModel* model() const { return model_; }
  QPlainTextEdit* input() const { return input_; }
  QWidget* inputArea() const { return inputArea_; }
  IconTap* sendButton() const { return send_; }
  IconTap* emojiButton() const { return emoji_; }
  QString counterText() const;
  bool isSendEnabled() const;
  QWidget* warning() const;
  KAppBar* appBar() const { return bar_; }
  QString appBarTitle() const;
  QStringList appBarActions() const;  // accessible names of the bar's actions
  QWidget* badge() const { return badge_; }
  QLineEdit* searchField() const { return search_; }
  QWidget* emojiPanel() const { return emojiPanel_; }
  MessageOptionsOverlay* overlay() const { return overlay_; }
  MessageSelectionWidget* selectionBar() const { return selectionBar_; }
  SearchResultCountWidget* resultCount() const { return resultCount_; }
  // What the back button does now.
  void back();
  // Opens the search field (the conversation menu's "Search").
  void openSearch();
  // The conversation menu's "Show Unread messages".
  void showUnreadMessages();
  // Sends what the input holds when a recipient is chosen and there is text.
  void handleSubmitEntry();
  // Writes an emoji into the input, or sends it as the reaction in reaction mode.
  void chooseEmoji(const QString& emoji);
  // The row of a display item in the list, or -1.
  int rowOf(quint64 uid) const;

  static QString counterFor(const QString& text);  // "n / s"
  static QString badgeText(qint64 unread);         // "99+" from 100 on

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 public:
  // The recipient field of a new message (none in a conversation).
  class TextInputChips* recipientField() const { return recipientField_; }
  SmsRecipient* recipient() const { return recipient_.get(); }

 private:
  void render();
  void rebuildBar();
  QString barKey() const;
  void renderOverlay();
  void placeOverlay();
  void onTextChanged();
  void showLimitWarningOverlay(int length);
  void closeLimitWarning();
  void onScroll(int value);
  void scrollMessagesToBottom();
  void updateShown();
  void growInput();
  bool showMessageInput() const;

  QPointer<SmsMessagesController> controller_;
  QPointer<SmsThreadsController> threadsController_;
  QVBoxLayout* column_ = nullptr;
  KAppBar* bar_ = nullptr;
  QString barKey_;
  QLineEdit* search_ = nullptr;
  QWidget* badge_ = nullptr;
  QStackedWidget* area_ = nullptr;
  QListView* list_ = nullptr;
  SmsChatListModel* model_ = nullptr;
  MessageBubbleDelegate* delegate_ = nullptr;
  QWidget* inputArea_ = nullptr;
  QLabel* counter_ = nullptr;
  QPlainTextEdit* input_ = nullptr;
  IconTap* emoji_ = nullptr;
  IconTap* send_ = nullptr;
  QWidget* emojiPanel_ = nullptr;
  SearchResultCountWidget* resultCount_ = nullptr;
  MessageSelectionWidget* selectionBar_ = nullptr;
  QPointer<MessageOptionsOverlay> overlay_;
  std::optional<SmsOptionsOverlay> overlayShown_;
  // The limit warning's holder while the warning is on screen.
  OverlayWidget* warningHolder_ = nullptr;
  std::vector<core::time::Timer> warningTimers_;
  bool recipientChosen_ = false;
  std::unique_ptr<SmsRecipient> recipient_;  // a new message only
  class TextInputChips* recipientField_ = nullptr;
  bool hasText_ = false;
  int emojiPanelHeight_ = 0;
  bool stickToBottom_ = true;
  int keepFromBottom_ = -1;  // distance from the bottom to keep after older rows arrive
  core::time::Timer hasTextFrame_;
  core::time::Timer firstFrame_;
  core::time::Timer keepFrame_;
  core::time::Timer scrollFrame_;
  Tween* scrollTween_ = nullptr;
  int scrollFrom_ = 0;
};

}  // namespace messages
