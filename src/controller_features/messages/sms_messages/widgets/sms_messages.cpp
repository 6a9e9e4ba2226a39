/*
 * Builds the conversation screen as one column: app bar, recipient field for a new message,
 * message list, input row, emoji panel, search count and selection bar. The state lives in the
 * controller: its signals run render(), which works out from the controller's flags what to show,
 * while clicks, keys and scrolling call back into the controller. The list view's position is
 * shared between the scroll handlers, the scroll animation and the options overlay, which follows
 * its bubble. Deferred work runs on zero-length timers, so a change can take effect one event loop
 * turn after its cause. On destruction the screen also cleans up its controller and takes it out
 * of the registry.
 */
#include "controller_features/messages/sms_messages/widgets/sms_messages.h"

#include "components/app_bars.h"
#include "components/app_pages.h"
#include "components/icon.h"
#include "components/icon_tap.h"
#include "components/snack_bars.h"
#include "components/style.h"
#include "components/tween.h"
#include "controller_features/controller_registry.h"
#include "controller_features/sms_ui_sink.h"
#include "controller_features/messages/sms_messages/widgets/limit_warning_overlay.h"
#include "controller_features/messages/sms_messages/widgets/message_bubble.h"
#include "controller_features/messages/sms_messages/widgets/message_options_overlay.h"
#include "controller_features/messages/sms_messages/widgets/message_selection_widget.h"
#include "controller_features/messages/sms_messages/widgets/no_search_result_widget.h"
#include "controller_features/messages/sms_messages/widgets/search_result_count_widget.h"
#include "controller_features/messages/sms_messages/widgets/sms_chat_list_model.h"
#include "controller_features/messages/sms_messages/widgets/sms_conversation_menu.h"
#include "controller_features/messages/sms_messages/widgets/emoji_picker.h"
#include "controller_features/messages/widgets/text_input_chips.h"
#include "controller_features/messages/sms_threads/sms_threads_controller.h"
#include "core/coro/lifetime.h"
#include "features/dial/presentation/widgets/dial_ports.h"
#include "resources/sms_conversation_style.h"
#include "utils/sms_segments.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cmath>

namespace messages {

namespace S = AppSmsConversationStyle;

namespace {

// Page numbers of area_. The constructor adds the loader, the list and the no-result widget in
// this order, and render() and area() depend on it.
enum Index { kLoading, kList, kNoResult };

// One slot for the whole process, null until setLiveFeed() fills it. Returning a reference to the
// pointer lets the same accessor read and write it. The source is not owned, so it has to stay
// alive for as long as it is set.
dial::LiveFeedPaddingSource*& liveFeed() {
  static dial::LiveFeedPaddingSource* s = nullptr;
  return s;
}

class Line : public QWidget {
 public:
  explicit Line(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ui::color(S::inputLine)); }
};

// The black unread badge of the app bar.
class UnreadBadge : public QWidget {
 public:
  UnreadBadge(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    // The text is fixed for the badge's life, so it is measured once here. The width does not go
    // below the height, which keeps a single digit from making a narrow pill; a new count gets a
    // new badge through rebuildBar().
    const QFontMetrics fm(ui::font(S::badge()));
    setFixedSize(std::max(S::badgeHeight, fm.horizontalAdvance(text_) + 2 * S::badgePaddingX), S::badgeHeight);
    setAccessibleName(QStringLiteral("unreadCount ") + text_);
  }
  QString text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::color(S::badgeFill));
    p.drawRoundedRect(QRectF(rect()), S::badgeRadius, S::badgeRadius);
    p.setFont(ui::font(S::badge()));
    p.setPen(ui::color(AppColors::white));
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QString text_;
};

QPushButton* textAction(const QString& text, const AppTextStyle& style, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(ui::font(style));
  // The mask drops the alpha byte and the padding keeps leading zeros, since the style sheet needs
  // exactly six digits: 0xFF00AB12 becomes 00ab12.
  b->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:#%1;}")
                       .arg(style.color & 0xFFFFFF, 6, 16, QLatin1Char('0')));
  b->setAccessibleName(text);
  return b;
}

}  // namespace

// The source is asked for its padding only when a bar is built, so setting it does not resize a
// bar that is already up.
void SmsMessages::setLiveFeed(dial::LiveFeedPaddingSource* source) { liveFeed() = source; }

// The first number counts UTF-16 units, not visible characters: "ok" followed by an emoji such as
// U+1F600 gives 4, because that emoji takes two units. The second number is the count of SMS
// segments.
QString SmsMessages::counterFor(const QString& text) {
  return QString::number(text.size()) + QStringLiteral(" / ") + QString::number(utils::SmsSegments::count(text));
}

// A count equal to the cap is still written as a number; the short form starts one above it.
QString SmsMessages::badgeText(qint64 unread) {
  return unread > S::badgeCap ? QStringLiteral("99+") : QString::number(unread);
}

// Without a controller argument the one from SmsMessagesController::to() is used. That can still
// leave controller_ null, which is why the handlers below test it before use.
SmsMessages::SmsMessages(SmsMessagesController* controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller ? controller : SmsMessagesController::to()),
      threadsController_(SmsThreadsController::to()) {
  setObjectName(QStringLiteral("SmsMessages"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::color(AppColors::white));
  setPalette(pal);
  if (controller_) controller_->reportScreen(QStringLiteral("Messages"));

  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);

  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("searchSmsInput"));
  search_->setPlaceholderText(QStringLiteral("Search"));
  search_->setFrame(false);
  search_->setFont(ui::font(S::searchField()));
  search_->setClearButtonEnabled(false);
  search_->hide();
  // textEdited fires for the user's typing only, not for setText() or clear(). Code that empties
  // the field therefore has to reset the controller's keyword itself.
  connect(search_, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (controller_) controller_->setSearchKeyword(t);
  });
  auto* searchClose = search_->addAction(QIcon(QStringLiteral(":/none")), QLineEdit::TrailingPosition);
  searchClose->setObjectName(QStringLiteral("searchClose"));
  searchClose->setIcon(QIcon(ui::icon(QStringLiteral("assets/images/ic_close.svg"), 20, 20, std::nullopt, devicePixelRatioF())));
  connect(searchClose, &QAction::triggered, this, [this] {
    if (!controller_) return;
    // clear() does not emit textEdited, so the keyword is reset by hand; with an empty field there
    // is no search to undo and the controller is left alone.
    if (!search_->text().isEmpty()) controller_->setSearchKeyword(QString());
    search_->clear();
  });

  // search_ has to exist by now, because rebuildBar() takes it back as a child and hides it before
  // it builds any bar.
  rebuildBar();
  if (controller_ && controller_->isNewMessage) {
    recipient_ = std::make_unique<SmsRecipient>(controller_);
    TextInputChips::Config rc;
    rc.maxChips = 1;
    rc.findSuggestions = [this](QString query) -> QCoro::Task<std::vector<legacy_models::InputChipModel>> {
      // The screen can be destroyed while the lookup is awaited. The guard is taken before the
      // await and tested after it, so a late answer turns into an empty list.
      QPointer<SmsMessages> self = this;
      const QString fieldText = recipientField_ ? recipientField_->field()->text() : query;
      auto* r = recipient_.get();
      std::vector<legacy_models::InputChipModel> out = co_await r->findSuggestions(query, fieldText);
      co_return self ? out : std::vector<legacy_models::InputChipModel>{};
    };
    rc.onChanged = [this](const std::vector<legacy_models::InputChipModel>& chips) {
      core::spawn(recipient_->onDataChanged(chips), "SmsMessages::onDataChanged");
    };
    rc.onEditingComplete = [this] { input_->setFocus(); };
    recipientField_ = new TextInputChips(std::move(rc), this);
    // Once a recipient is chosen the field stops taking input, and render() lets the send button
    // depend on the copied flag. Clearing the choice opens the field again.
    recipient_->onChanged = [this] {
      recipientChosen_ = recipient_->recipientChosen;
      if (recipientField_) recipientField_->setEnabledInput(!recipientChosen_);
      render();
    };
    // A number the threads controller placed becomes a chip as the focus leaves.
    if (!controller_->recipientText.isEmpty()) {
      recipientField_->field()->setText(controller_->recipientText);
      if (!controller_->recipientFocus) recipientField_->commitTypedNumber();
    }
    recipientField_->field()->setFocus();
    column_->addWidget(recipientField_);
    // Fewer than 3 characters: no suggestions are kept.
    connect(recipientField_->field(), &QLineEdit::textChanged, this, [this](const QString& t) {
      if (t.size() < 3 && recipient_) recipient_->recipientChips.clear();
    });
  }
  column_->addWidget(new Line(this));

  area_ = new QStackedWidget(this);
  area_->addWidget(new LoaderWidget(QString(), area_));
  list_ = new QListView(area_);
  list_->setObjectName(QStringLiteral("messageList"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setMouseTracking(true);
  list_->setResizeMode(QListView::Adjust);
  // Rows are laid out in batches of 200 with events handled in between, so a long conversation
  // does not block the screen. The scroll range can thus grow in several steps, and the
  // rangeChanged handler has to restore the position at each of them.
  list_->setLayoutMode(QListView::Batched);
  list_->setBatchSize(200);
  list_->setFocusPolicy(Qt::NoFocus);
  model_ = new SmsChatListModel(controller_, list_);
  delegate_ = new MessageBubbleDelegate(controller_, list_);
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  // Mouse presses on a list arrive at its viewport, not at the list widget, so the filter has to
  // sit there.
  list_->viewport()->installEventFilter(this);
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &SmsMessages::onScroll);
  // Restores the position after the content's height changed. A distance saved by the insertion
  // handler comes first and is used once, -1 meaning none; otherwise a view that was at the newest
  // message is kept there. A reader elsewhere in the list is not moved.
  connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
    QScrollBar* bar = list_->verticalScrollBar();
    if (keepFromBottom_ >= 0) {
      // With a maximum of 1000 and a value of 200 the saved distance is 800. If older rows raise
      // the maximum to 1600, the value becomes 800 and the same messages stay in view.
      bar->setValue(max - keepFromBottom_);
      keepFromBottom_ = -1;
    } else if (stickToBottom_) {
      bar->setValue(max);
    }
    placeOverlay();
  });
  // The distance has to be taken before the insertion, while the bar still has the old maximum.
  // The first fill of an empty model and a view stuck to the bottom save nothing, so these go to
  // the newest message instead.
  connect(model_, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex&, int first, int) {
    QScrollBar* bar = list_->verticalScrollBar();
    // Older rows arrive above: the view keeps its distance from the newest message.
    if (first == 0 && model_->rowCount() > 0 && !stickToBottom_) keepFromBottom_ = bar->maximum() - bar->value();
  });
  area_->addWidget(list_);
  area_->addWidget(new NoSearchResultWidget(area_));
  column_->addWidget(area_, 1);

  inputArea_ = new QWidget(this);
  auto* inputCol = new QVBoxLayout(inputArea_);
  inputCol->setContentsMargins(0, 0, 0, 0);
  inputCol->setSpacing(0);
  counter_ = ui::styledLabel(QStringLiteral("0 / 0"), S::counter(), inputArea_);
  counter_->setObjectName(QStringLiteral("counter"));
  counter_->setAlignment(Qt::AlignRight);
  counter_->setContentsMargins(S::inputSideMargin, 2, S::inputSideMargin, 2);
  inputCol->addWidget(counter_);
  inputCol->addWidget(new Line(inputArea_));
  auto* row = new QHBoxLayout();
  row->setContentsMargins(S::inputSideMargin, S::inputPaddingY, S::inputSideMargin / 2, S::inputPaddingY);
  row->setSpacing(0);
  input_ = new QPlainTextEdit(inputArea_);
  input_->setObjectName(QStringLiteral("inputMessage"));
  input_->setAccessibleName(QStringLiteral("inputMessage"));
  input_->setPlaceholderText(QStringLiteral("Your message"));
  input_->setFrameShape(QFrame::NoFrame);
  input_->setFont(ui::font(S::input()));
  input_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  input_->setTabChangesFocus(true);
  input_->installEventFilter(this);
  connect(input_, &QPlainTextEdit::textChanged, this, &SmsMessages::onTextChanged);
  row->addWidget(input_, 1);
  emoji_ = new IconTap(QString::fromLatin1(S::emojiIcon), QSize(S::inputIcon, S::inputIcon),
                       QSize(S::inputButton, S::inputButton), AppColors::purple, inputArea_);
  emoji_->setObjectName(QStringLiteral("btnEmoji"));
  emoji_->setAccessibleName(QStringLiteral("btnEmoji"));
  connect(emoji_, &IconTap::clicked, this, [this] {
    if (!controller_) return;
    controller_->track(QStringLiteral("Click OnEmoji"));
    controller_->controlEmojiPanel();
  });
  row->addWidget(emoji_, 0, Qt::AlignBottom);
  send_ = new IconTap(QString::fromLatin1(S::sendIcon), QSize(S::inputIcon, S::inputIcon),
                      QSize(S::inputButton, S::inputButton), S::sendDisabled, inputArea_);
  send_->setObjectName(QStringLiteral("btnSendMessage"));
  send_->setAccessibleName(QStringLiteral("btnSendMessage"));
  connect(send_, &IconTap::clicked, this, &SmsMessages::handleSubmitEntry);
  row->addWidget(send_, 0, Qt::AlignBottom);
  inputCol->addLayout(row);
  column_->addWidget(inputArea_);

  auto* picker = new EmojiPicker(EmojiSet::standard(), EmojiRecents::program(), this);
  picker->track = [this](const QString& event) {
    if (controller_) controller_->track(event);
  };
  connect(picker, &EmojiPicker::emojiChosen, this, [this](const QString& e) { chooseEmoji(e); });
  connect(picker, &EmojiPicker::backspacePressed, this, [this] {
    if (controller_ && controller_->reactionTarget) return;  // bound to no text while reacting
    // With text selected this removes the selection, otherwise the one character before the
    // cursor, as the Backspace key would.
    QTextCursor cursor = input_->textCursor();
    cursor.deletePreviousChar();
    input_->setTextCursor(cursor);
  });
  emojiPanel_ = picker;
  emojiPanel_->hide();
  column_->addWidget(emojiPanel_);
  resultCount_ = new SearchResultCountWidget(this);
  resultCount_->hide();
  column_->addWidget(resultCount_);
  selectionBar_ = new MessageSelectionWidget(controller_, this);
  selectionBar_->setFixedHeight(S::barHeight);
  selectionBar_->hide();
  column_->addWidget(selectionBar_);
  growInput();

  scrollTween_ = new Tween(S::scrollToNewestMs, QEasingCurve::OutCubic, this);
  // The maximum is read again at each step, so the animation still ends at the bottom if the list
  // grows meanwhile. From 400 with a maximum of 1000, half way gives 700; if the maximum rises to
  // 1200, half way gives 800.
  connect(scrollTween_, &Tween::valueChanged, this, [this](double v) {
    QScrollBar* bar = list_->verticalScrollBar();
    bar->setValue(scrollFrom_ + int(std::round((bar->maximum() - scrollFrom_) * v)));
  });

  if (controller_) {
    // An existing conversation already has its recipient, so only a new message starts with
    // sending blocked on that account.
    recipientChosen_ = !controller_->isNewMessage;
    connect(controller_, &SmsMessagesController::changed, this, &SmsMessages::render);
    connect(controller_, &SmsMessagesController::selectionChanged, this, &SmsMessages::render);
    connect(controller_, &SmsMessagesController::chatWidgetsReset, this, [this] { delegate_->forget(); });
  }
  // Waits one event loop turn because the constructor may run before the screen has been placed in
  // its window. The height is measured once: a window 800 high gives a panel of 400, and later
  // resizes leave it so.
  firstFrame_ = core::time::singleShot(std::chrono::milliseconds(0), this, [this] {
    emojiPanelHeight_ = window() ? window()->height() / 2 : height() / 2;
    emojiPanel_->setFixedHeight(emojiPanelHeight_);
  });
  render();
}

// The warning is closed first as it needs no controller. disposeMessages() and cleanup() then run
// before the registry is told to let go of the controller.
SmsMessages::~SmsMessages() {
  closeLimitWarning();
  if (!controller_) return;
  SmsMessagesController* c = controller_;
  c->disposeMessages();
  c->cleanup();
  // Only this screen's own controller: a newer conversation may have replaced it.
  controller_features::ControllerRegistry::instance().remove<SmsMessagesController>(c);
}

// The unread view has no page of its own: it shares the list page and is told apart by the model's
// source.
SmsMessages::Area SmsMessages::area() const {
  if (area_->currentIndex() == kLoading) return Area::loading;
  if (area_->currentIndex() == kNoResult) return Area::noResult;
  return model_->source() == SmsChatListModel::Source::Unread ? Area::unread : Area::list;
}

QString SmsMessages::counterText() const { return counter_->text(); }
bool SmsMessages::isSendEnabled() const { return send_->isEnabled(); }
QWidget* SmsMessages::warning() const { return warningHolder_ ? warningHolder_->overlayEntry() : nullptr; }
int SmsMessages::rowOf(quint64 uid) const { return model_->rowOf(uid); }

// Opening the search alone keeps the input row; it goes once a keyword is typed. Picking a
// reaction, selecting messages and the unread view each hide it at once.
bool SmsMessages::showMessageInput() const {
  if (!controller_) return false;
  const auto* c = controller_.data();
  return !c->reactionTarget && !c->isCopyMode && !c->isDeleteMode && !c->isUnreadOnly && c->searchKeyword.isEmpty();
}

// A fingerprint of the bar that rebuildBar() compares to decide whether to build a new one. A
// thread titled Support with 3 unread messages and no selection gives
// "conversation:Support:0:3:0". In the unread view the count is fixed at 0, since no badge is
// shown there and a changing count should not rebuild the bar. A bar feature that depends on new
// state needs that state in the key.
QString SmsMessages::barKey() const {
  if (!controller_) return {};
  const auto* c = controller_.data();
  const bool selecting = c->isCopyMode || c->isDeleteMode;
  if (c->isSearchMode) return QStringLiteral("search:%1").arg(selecting);
  if (c->isNewMessage) return QStringLiteral("new");
  return QStringLiteral("conversation:%1:%2:%3:%4")
      .arg(c->getThreadTitle())
      .arg(c->isUnreadOnly)
      .arg(c->isUnreadOnly ? 0 : qint64(c->unreadChats.size()))
      .arg(selecting);
}

QString SmsMessages::appBarTitle() const {
  if (!controller_) return {};
  if (controller_->isSearchMode) return search_->text();
  if (controller_->isNewMessage) return QStringLiteral("NEW MESSAGE");
  return controller_->getThreadTitle();
}

// The action widgets share one object name, by which they are found, and are told apart by their
// accessible names. Only the current bar is searched, so a replaced bar waiting for deletion adds
// nothing.
QStringList SmsMessages::appBarActions() const {
  QStringList out;
  if (!bar_) return out;
  for (QWidget* w : bar_->findChildren<QWidget*>(QStringLiteral("barAction"))) out << w->accessibleName();
  return out;
}

void SmsMessages::rebuildBar() {
  const QString key = barKey();
  // An equal key leaves the bar untouched. Typing in the search field changes the keyword but not
  // the key, so the field is not moved to another parent, and does not lose its focus, at each
  // letter.
  if (bar_ && key == barKey_) return;
  barKey_ = key;
  // The search field outlives the bars and is only lent to them as title view. It has to be taken
  // back here, or it would be deleted together with the old bar.
  search_->setParent(this);
  search_->hide();
  // The badge belongs to the old bar, so the pointer is dropped before that bar goes.
  badge_ = nullptr;
  KAppBar::Options o;
  o.height = liveFeed() && liveFeed()->isAdjustTopPadding() ? S::appBarHeightLiveFeed : S::appBarHeight;
  o.backButtonLabel = QStringLiteral("btnMessagesBack");
  o.backAction = [this] { back(); };
  o.titleSpacing = S::actionGap;
  SmsMessagesController* c = controller_;
  const bool selecting = c && (c->isCopyMode || c->isDeleteMode);
  auto cancel = [this] {
    auto* b = textAction(QStringLiteral("Cancel"), S::cancel(), nullptr);
    b->setObjectName(QStringLiteral("barAction"));
    connect(b, &QPushButton::clicked, this, [this] {
      if (controller_) controller_->cancelSelection();
    });
    return b;
  };
  if (c && c->isSearchMode) {
    search_->show();
    o.titleView = search_;
    o.centreTitle = true;
    if (selecting) o.actions << cancel();
  } else if (c && c->isNewMessage) {
    o.title = QStringLiteral("NEW MESSAGE");
  } else {
    auto* title = ui::styledLabel(c ? c->getThreadTitle() : QString(), S::title(), nullptr);
    title->setObjectName(QStringLiteral("textMessageThreadTitle"));
    title->setAccessibleName(QStringLiteral("textMessageThreadTitle"));
    // Keeps a title that contains markup, such as <b>, as literal text; a label would otherwise
    // detect and render it.
    title->setTextFormat(Qt::PlainText);
    title->setMinimumWidth(0);
    // With the size hint ignored and no minimum width, a long title gives way to the actions
    // instead of widening the bar.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    o.titleView = title;
    if (c && c->isUnreadOnly) {
      auto* chip = new IconTap(QString::fromLatin1(S::chipIcon), QSize(S::inputIcon, S::inputIcon),
                               QSize(S::chipHeight + S::inputIcon, S::chipHeight), std::nullopt);
      chip->setObjectName(QStringLiteral("barAction"));
      chip->setAccessibleName(QStringLiteral("unreadReset"));
      connect(chip, &IconTap::clicked, this, [this] {
        if (controller_) core::spawn(controller_->resetUnreadView(), "SmsMessages::resetUnreadView");
      });
      o.actions << chip;
    } else if (c && !c->unreadChats.empty()) {
      auto* b = new UnreadBadge(badgeText(qint64(c->unreadChats.size())), nullptr);
      b->setObjectName(QStringLiteral("barAction"));
      badge_ = b;
      o.actions << b;
    }
    // During a selection Cancel takes the menu's place. The menu is offered only when there is a
    // thread for its choices to work on.
    if (selecting) {
      o.actions << cancel();
    } else if (c && c->thread) {
      auto* menu = new IconTap(QStringLiteral("assets/images/ic_more_vertical.svg"), QSize(S::inputIcon, S::inputIcon),
                               QSize(S::inputButton, S::inputButton), AppColors::black);
      menu->setObjectName(QStringLiteral("barAction"));
      menu->setAccessibleName(QStringLiteral("conversationMenu"));
      connect(menu, &IconTap::clicked, this, [this, menu] {
        // Built anew at each opening: the items follow the conversation as it is now.
        auto* m = new SmsConversationMenu(controller_, this, SmsConversationMenuPorts::program(), this);
        m->onSearch = [this] { openSearch(); };
        m->onShowUnread = [this] { showUnreadMessages(); };
        m->exec(menu);
      });
      o.actions << menu;
    }
  }
  auto* bar = new KAppBar(o, this);
  bar->setFixedHeight(o.height);
  if (bar_) {
    column_->replaceWidget(bar_, bar);
    // Hidden at once, but deleted later: the rebuild can be started by a click on one of this
    // bar's own buttons, which has to survive until its handler returns.
    bar_->hide();
    bar_->deleteLater();
  } else {
    column_->insertWidget(0, bar);
  }
  bar_ = bar;
}

// Brings the whole screen in line with the controller. It keeps no record of what changed, so it
// can be called after any change and as often as needed. For the area, loading wins over the
// unread view, which wins over an empty search result, which wins over the conversation.
void SmsMessages::render() {
  if (!controller_) return;
  SmsMessagesController* c = controller_;
  if (!c->isNewMessage) recipientChosen_ = true;  // a conversation, or the new one found
  if (recipientField_) recipientField_->setVisible(c->isNewMessage);
  rebuildBar();
  const bool selecting = c->isCopyMode || c->isDeleteMode;
  if (c->isLoading) {
    area_->setCurrentIndex(kLoading);
  } else if (c->isUnreadOnly) {
    model_->setSource(SmsChatListModel::Source::Unread);
    area_->setCurrentIndex(kList);
  } else if (c->isSearchMode && !c->searchKeyword.isEmpty() && c->threadChats.empty()) {
    area_->setCurrentIndex(kNoResult);
  } else {
    model_->setSource(SmsChatListModel::Source::Conversation);
    area_->setCurrentIndex(kList);
  }
  // The loading and no-result branches above do not touch the source. Without this step, leaving
  // the unread view during a load would keep the unread rows in the model.
  if (!c->isUnreadOnly && model_->source() == SmsChatListModel::Source::Unread)
    model_->setSource(SmsChatListModel::Source::Conversation);
  model_->refresh();
  inputArea_->setVisible(showMessageInput());
  emojiPanel_->setVisible(c->isEmojiPanelOpen);
  static_cast<EmojiPicker*>(emojiPanel_)->setReacting(c->reactionTarget.has_value());
  // The count needs a keyword and at least one hit; with no hits the no-result page speaks
  // instead. A selection hides the count.
  const bool counting = c->isSearchMode && !c->searchKeyword.isEmpty() && !c->threadChats.empty() && !selecting;
  resultCount_->setVisible(counting);
  if (counting) resultCount_->setCount(qsizetype(c->threadChats.size()));
  selectionBar_->setVisible(selecting && !c->selectedMessages.empty());
  selectionBar_->render();
  // Both conditions are needed: a new message can have text before it has a recipient, and the
  // other way round.
  const bool enabled = recipientChosen_ && hasText_;
  send_->setEnabled(enabled);
  send_->setTint(enabled ? AppColors::purple : S::sendDisabled);
  // Comes last because the overlay is placed by model rows, which refresh() has just updated.
  renderOverlay();
}

void SmsMessages::renderOverlay() {
  const std::optional<SmsOptionsOverlay> want = controller_ ? controller_->optionsOverlay : std::nullopt;
  // An unchanged overlay is only moved. If its message was not found last time, overlay_ is null
  // although one is wanted, so the test fails and the next render tries again.
  if (want == overlayShown_ && (overlay_ || !want)) {
    placeOverlay();
    return;
  }
  if (overlay_) {
    overlay_->hide();
    overlay_->deleteLater();
    overlay_ = nullptr;
  }
  overlayShown_ = want;
  if (!want) return;
  const SmsDisplayItem* item = controller_->itemByUid(want->bubble);
  if (!item) return;
  overlay_ = new MessageOptionsOverlay(controller_, *item, want->kind, this);
  overlay_->adjustSize();
  overlay_->show();
  overlay_->raise();
  placeOverlay();
}

// Puts the overlay by its bubble, and runs after scrolling, range changes, resizing and rendering.
// An overlay whose bubble has scrolled out is hidden, not deleted, and is shown again when the
// bubble returns.
void SmsMessages::placeOverlay() {
  if (!overlay_) return;
  const int row = model_->rowOf(overlay_->bubble());
  if (row < 0) {
    overlay_->hide();  // its bubble is not on screen
    return;
  }
  const QRect r = list_->visualRect(model_->index(row));
  const QRect inList = r.intersected(list_->viewport()->rect());
  if (inList.isEmpty()) {
    overlay_->hide();
    return;
  }
  const SmsDisplayItem* item = model_->itemAt(row);
  const int w = r.width();
  const int h = r.height();
  int dx = 0;
  int dy = 0;
  if (overlay_->kind() == SmsOptionsOverlay::Kind::TryAgain) {
    dx = w / 3;
    dy = S::overlayUpFailed;
  } else {
    // Shifts the overlay towards the bubble's side. For a row 600 wide starting at x 0 and an
    // overlay 200 wide, the centred x is 200; an own message moves it to 300, a received one to
    // 100.
    dx = item && item->isMine ? w / 6 : -w / 6;
    dy = h / 2 - S::overlayUp;
  }
  // The row's rectangle is in viewport coordinates, while the overlay is a child of the screen, so
  // the corner has to be mapped.
  const QPoint topLeft = list_->viewport()->mapTo(this, r.topLeft());
  const QSize size = overlay_->sizeHint();
  // Centred across the bubble's width, then moved by the offsets.
  int x = topLeft.x() + dx + (w - size.width()) / 2;
  int y = topLeft.y() + h + dy;
  // Keeps the overlay inside the screen. The inner max stops the upper bound from falling below
  // the lower one, which std::clamp does not allow; an overlay wider than the screen starts at 0.
  x = std::clamp(x, 0, std::max(0, width() - size.width()));
  y = std::clamp(y, 0, std::max(0, height() - size.height()));
  overlay_->setGeometry(QRect(QPoint(x, y), size));
  overlay_->show();
  overlay_->raise();
}

// Undoes one layer per press: first the search, then a new message is left, then the unread view
// is closed, and only a plain conversation is popped. Search and unread view together thus take
// two presses before the third leaves.
void SmsMessages::back() {
  if (!controller_) return;
  SmsMessagesController* c = controller_;
  controller_features::SmsUiSink* sink = controller_features::smsUiSink();
  if (c->isSearchMode) {
    c->isSearchMode = false;
    // Clearing the field from code does not reach the controller, so the keyword is reset
    // separately on the next line.
    search_->clear();
    c->setSearchKeyword(QString());
    c->notify();
    return;
  }
  if (c->isNewMessage) {
    if (threadsController_) {
      threadsController_->resetSearchQuery();
      threadsController_->reloadData();
    }
    if (sink) sink->popConversation();
    return;
  }
  if (c->isUnreadOnly) {
    c->isUnreadOnly = false;
    c->notify();
    return;
  }
  // The thread list is reloaded before the pop. The pop stays last because the screen may be
  // destroyed by it, and nothing here is used afterwards.
  if (threadsController_) threadsController_->reloadData();
  if (sink) sink->popConversation();
}

void SmsMessages::openSearch() {
  if (!controller_) return;
  controller_->isSearchMode = true;
  controller_->notify();
  // Asked for last, since the field is hidden until the notification has led render() to put it
  // into the bar.
  search_->setFocus();
}

void SmsMessages::showUnreadMessages() {
  if (!controller_) return;
  // The unread list is built before it is tested, so the decision rests on the present messages.
  // With none unread the view stays as it was.
  controller_->createUnreadChatWidgetList();
  if (controller_->unreadChats.empty()) return;
  controller_->isUnreadOnly = true;
  controller_->notify();
}

void SmsMessages::growInput() {
  // From one line to four; a longer text scrolls inside the field.
  const QFontMetrics fm(input_->font());
  // For a plain text edit the document's height is a number of lines, wrapped ones included, not
  // pixels. That is why it can be compared with the line limit directly and is multiplied by the
  // line spacing below.
  const int wanted = std::max(1, int(std::ceil(input_->document()->size().height())));
  const int lines = std::min(wanted, S::inputMaxLines);
  input_->setVerticalScrollBarPolicy(wanted > S::inputMaxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  const int margins = int(std::ceil(input_->document()->documentMargin() * 2)) + input_->contentsMargins().top() +
                      input_->contentsMargins().bottom() + 2;
  input_->setFixedHeight(lines * fm.lineSpacing() + margins);
}

// Runs for typing and also for clear() and inserted emoji, so the height, the counter, the warning
// and the send button follow each way of changing the text.
void SmsMessages::onTextChanged() {
  const QString text = input_->toPlainText();
  growInput();
  // The send button follows the text one frame later.
  if (!text.isEmpty() && !hasText_) {
    hasTextFrame_ = core::time::singleShot(std::chrono::milliseconds(0), this, [this] {
      hasText_ = true;
      render();
    });
  } else if (text.isEmpty() && hasText_) {
    hasTextFrame_ = core::time::singleShot(std::chrono::milliseconds(0), this, [this] {
      hasText_ = false;
      render();
    });
  } else if (!text.isEmpty() == hasText_) {
    // The text agrees with hasText_ again, so a pending flip is out of date. If a letter is typed
    // and removed within one turn, the timer would otherwise enable sending for an empty field.
    hasTextFrame_.cancel();
  }
  showLimitWarningOverlay(int(text.size()));
  counter_->setText(counterFor(text));
}

// Shows the warning once each time the text reaches the limit. The flag stays set when the warning
// closes, so typing on does not bring it back; only a text below the limit resets it, as sending
// does by emptying the field.
void SmsMessages::showLimitWarningOverlay(int length) {
  if (!controller_) return;
  if (length < S::warningLimit) {
    controller_->isLimitWarningShown = false;
    return;
  }
  if (controller_->isLimitWarningShown || warningHolder_) return;
  warningHolder_ = new OverlayWidget(this);
  auto* view = new LimitWarningOverlay([this] { closeLimitWarning(); });
  view->setFixedWidth(std::max(width(), 1));
  view->adjustSize();
  warningHolder_->addOverlayWidget(view, this);
  controller_->isLimitWarningShown = true;
  // Removes whichever warning is held when it fires (none when it was closed already).
  std::erase_if(warningTimers_, [](const core::time::Timer& t) { return !t.isActive(); });
  warningTimers_.push_back(
      core::time::singleShot(std::chrono::milliseconds(S::warningMs), this, [this] { closeLimitWarning(); }));
}

// Called by the warning itself, by its timer and by the destructor, in whatever order, so a
// warning that is already gone is simply ignored. The holder is deleted later because the call can
// come from the view it holds.
void SmsMessages::closeLimitWarning() {
  if (!warningHolder_) return;
  warningHolder_->removeOverlayWidget();
  warningHolder_->deleteLater();
  warningHolder_ = nullptr;
}

// Reached from the send button and from the Return key. The key does not pass through the button's
// disabled state, so the same two conditions are tested again here.
void SmsMessages::handleSubmitEntry() {
  if (!controller_ || !recipientChosen_ || !hasText_) return;
  controller_->track(QStringLiteral("Click OnSendMessage"));
  const QString text = input_->toPlainText();
  if (controller_->isNewMessage) {
    // The first send of a new message comes with the recipient input.
    if (recipient_) core::spawn(recipient_->firstSend(text), "SmsMessages::firstSend");
  } else {
    core::spawn(controller_->sendMessageInChannel(text), "SmsMessages::sendMessageInChannel");
  }
  controller_->notify();
  // Sends onTextChanged() through its empty case: the counter and the field's height reset at
  // once, the send button one turn later. The text was copied before this, so the running send is
  // not affected.
  input_->clear();
  scrollMessagesToBottom();
}

void SmsMessages::scrollMessagesToBottom() {
  // Set at once, ahead of the animation, so that rows arriving before it starts already pin the
  // view to the bottom. The start position is read one turn later, when the list has had a chance
  // to take in the sent message.
  stickToBottom_ = true;
  scrollFrame_ = core::time::singleShot(std::chrono::milliseconds(0), this, [this] {
    scrollFrom_ = list_->verticalScrollBar()->value();
    scrollTween_->setProgress(0);
    scrollTween_->forward();
  });
}

// With a reaction pending the emoji goes to that message and the draft stays as it is. Otherwise
// it is inserted at the cursor and replaces any selected text.
void SmsMessages::chooseEmoji(const QString& emoji) {
  if (!controller_) return;
  if (controller_->reactionTarget) {
    core::spawn(controller_->handleEmojiClick(emoji), "SmsMessages::reaction");
    return;
  }
  if (!input_->hasFocus()) input_->setFocus();
  input_->insertPlainText(emoji);
}

// Runs for the user's scrolling and for each position set by code. It decides whether new rows
// keep the view at the bottom, moves the overlay and asks for older messages near the top.
void SmsMessages::onScroll(int value) {
  QScrollBar* bar = list_->verticalScrollBar();
  // Two pixels of tolerance, so a position just short of the end still counts as the bottom.
  stickToBottom_ = value >= bar->maximum() - 2;
  placeOverlay();
  // A list that fits without scrolling has a maximum of 0; leaving here also avoids the division
  // by it below.
  if (!controller_ || bar->maximum() <= 0) return;
  SmsMessagesController* c = controller_;
  // The list is drawn upside down from the controller's order: its oldest end is the top.
  const double reached = 1.0 - double(value) / double(bar->maximum());
  // reached runs from 0 at the newest message to 1 at the oldest: with a maximum of 1000, a value
  // of 100 gives 0.9. Loading needs a thread and does not start during another load or in the
  // unread view.
  if (reached < S::olderPagesAt || !c->thread || c->isLoading || c->isUnreadOnly) return;
  // Fewer chats than the current offset plus one page means the last page came back short, so
  // there is nothing older to ask for.
  if (qint64(c->threadChats.size()) < c->pageOffset + SmsMessagesController::kPage) return;
  core::spawn(c->loadPreviousThreadChats(c->thread->id), "SmsMessages::loadPreviousThreadChats");
}

void SmsMessages::updateShown() {
  if (!controller_) return;
  QWidget* w = window();
  // Qt still reports a widget in a minimized window as visible, so the window state has to be
  // tested as well.
  controller_->setConversationShown(isVisible() && w && !w->isMinimized());
}

void SmsMessages::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The window is known for certain only when the screen is shown. Repeating this at each show is
  // harmless, as Qt does not install the same filter twice on one object.
  if (QWidget* w = window(); w && w != this) w->installEventFilter(this);
  updateShown();
}

void SmsMessages::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  updateShown();
}

void SmsMessages::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Reset before the overlay is placed, because placeOverlay() reads row rectangles that rest on
  // the delegate's sizes.
  delegate_->forget();
  placeOverlay();
}

// Receives presses on the screen's own background and those its child widgets ignore and Qt passes
// up.
void SmsMessages::mousePressEvent(QMouseEvent* e) {
  QWidget::mousePressEvent(e);
  if (controller_) controller_->tapOutside();
}

// Serves three watched objects: the window for its visibility, the input field for the Return key
// and the list's viewport for clicks. Only a Return that submits is consumed; other events go on
// to their target.
bool SmsMessages::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window() && (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show ||
                              event->type() == QEvent::Hide)) {
    updateShown();
  }
  if (watched == input_ && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    // Shift with Return falls through, so the field inserts a line break. Without Shift the event
    // is consumed even when nothing can be sent, so no line break appears then either.
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !(k->modifiers() & Qt::ShiftModifier)) {
      handleSubmitEntry();
      return true;
    }
  }
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress && controller_) {
    auto* m = static_cast<QMouseEvent*>(event);
    const bool selecting = controller_->isCopyMode || controller_->isDeleteMode;
    // A left click that no bubble takes (outside a selection, or on no bubble) is a tap outside.
    if (m->button() == Qt::LeftButton) {
      const QModelIndex at = list_->indexAt(m->position().toPoint());
      const SmsDisplayItem* item = at.isValid() ? model_->itemAt(at.row()) : nullptr;
      const bool onFailed = item && item->isFailed;
      // Outside a selection a click on an ordinary bubble counts as outside too; during one, only
      // gaps and rows that are not bubbles do. A failed message is left out in both cases. The
      // press is not consumed, so the list still receives it.
      if ((!selecting || !item || !item->isBubble()) && !onFailed) controller_->tapOutside();
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace messages
