/*
 * Builds the panel of choices for one message and turns each click into a call on the controller.
 * The constructor picks one of two layouts by kind: a lone retry box, or a reactions bar above an
 * options box. Both get their buttons from entry(), which also records them in buttons_, so
 * entries() and click() work from that single list. The cards paint the white backgrounds, while
 * the panel itself stays transparent.
 */
#include "controller_features/messages/sms_messages/widgets/message_options_overlay.h"

#include "components/icon.h"
#include "components/style.h"
#include "core/coro/lifetime.h"
#include "resources/sms_conversation_style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace messages {

namespace S = AppSmsConversationStyle;

namespace {

// A raised, rounded white card behind a group of entries.
class Card : public QWidget {
 public:
  Card(double radius, int elevation, QWidget* parent) : QWidget(parent), radius_(radius), elevation_(elevation) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The white body is inset on the left, right and bottom to leave room for the shadow, but not
    // at the top. With elevation 4, a 100 by 50 widget gets a body from x 4 to 96 and y 0 to 46.
    const QRectF r = QRectF(rect()).adjusted(elevation_, 0, -elevation_, -elevation_);
    p.setPen(Qt::NoPen);
    // Draws the lowest and widest layer first. At elevation 4 it is moved down by 4 and widened by
    // 2 on each side, so it ends at the widget's bottom edge. The faint layers overlap and darken
    // towards the card; elevation 0 draws none.
    for (int i = elevation_; i > 0; --i) {
      p.setBrush(QColor(0, 0, 0, 12));
      p.drawRoundedRect(r.translated(0, i).adjusted(-i / 2.0, 0, i / 2.0, 0), radius_, radius_);
    }
    p.setBrush(ui::color(AppColors::white));
    p.drawRoundedRect(r, radius_, radius_);
  }

 private:
  double radius_;
  int elevation_;
};

}  // namespace

// The button is created without a parent, so the caller must add it to a layout, which gives it
// one. A width of 0 or less leaves the natural width.
QPushButton* MessageOptionsOverlay::entry(const QString& text, const AppTextStyle& style, int width,
                                          std::function<void()> action) {
  auto* b = new QPushButton(text);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(ui::font(style));
  // The mask drops the alpha byte and the padding keeps six hex digits: 0xFF00A0B0 becomes
  // #00a0b0.
  b->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;text-align:left;padding:%1px;color:#%2;}")
                       .arg(S::optionSpacing)
                       .arg(style.color & 0xFFFFFF, 6, 16, QLatin1Char('0')));
  if (width > 0) b->setFixedWidth(width);
  // This is the name entries() and click() use; buttons showing an emoji or an icon replace it
  // afterwards.
  b->setAccessibleName(text);
  connect(b, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
  buttons_ << b;
  return b;
}

MessageOptionsOverlay::MessageOptionsOverlay(SmsMessagesController* controller, const SmsDisplayItem& item,
                                             SmsOptionsOverlay::Kind kind, QWidget* parent)
    : QWidget(parent), controller_(controller), item_(item), kind_(kind) {
  setObjectName(QStringLiteral("MessageOptionsOverlay"));
  setAttribute(Qt::WA_TranslucentBackground);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(S::overlayGap);
  // The handlers capture this guarded pointer and the copied chat instead of the overlay, so a
  // click after the controller is destroyed does nothing.
  const QPointer<SmsMessagesController> c = controller_;
  const legacy_models::QlThreadChat chat = item_.chat;
  // The retry box is the whole panel here: returning early leaves reactions_ null.
  if (kind_ == SmsOptionsOverlay::Kind::TryAgain) {
    auto* box = new Card(S::tryAgainRadius, S::optionsElevation, this);
    auto* l = new QVBoxLayout(box);
    // The side and bottom margins add the elevation so that the entry stays on the white body
    // rather than over the shadow.
    l->setContentsMargins(S::optionsElevation + S::tryAgainSpacing / 2, S::tryAgainSpacing / 2,
                          S::optionsElevation + S::tryAgainSpacing / 2, S::optionsElevation + S::tryAgainSpacing / 2);
    const QString key = item_.key;
    l->addWidget(entry(QStringLiteral("Try again"), S::tryAgain(), -1, [c, chat, key] {
      if (c) core::spawn(c->handleMessageOptionClick(MessageSelectionOption::tryAgain, chat, key), "tryAgain");
    }));
    options_ = box;
    col->addWidget(box, 0, Qt::AlignLeft);
    return;
  }
  // The reactions bar.
  auto* bar = new Card(S::reactionsRadius, 0, this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(S::reactionSpacing / 2, 0, S::reactionSpacing / 2, 0);
  row->setSpacing(0);
  struct Reaction {
    const char* emoji;
    const char* name;
  };
  const Reaction reactions[] = {{"✅", "White Heavy Check Mark"}, {"👀", "Eyes"}, {"🙌", "Raising Hands"}};
  QFont emojiFont = ui::font(S::option());
  emojiFont.setPixelSize(int(S::reactionEmoji));
  for (const Reaction& r : reactions) {
    const QString e = QString::fromUtf8(r.emoji);
    QPushButton* b = entry(e, S::option(), -1, [c, chat, e] {
      if (!c) return;
      // handleEmojiClick() receives only the emoji, so the message it applies to must be set
      // first.
      c->reactionTarget = chat;
      core::spawn(c->handleEmojiClick(e), "reaction");
    });
    b->setFont(emojiFont);
    // Replaces the emoji as the lookup name: click("Eyes") finds this button, the emoji itself
    // does not.
    b->setAccessibleName(QString::fromLatin1(r.name));
    row->addWidget(b);
  }
  QPushButton* add = entry(QString(), S::option(), -1, [c, chat] {
    if (!c) return;
    // As with the reactions, the target is set first because the panel call carries no message.
    c->reactionTarget = chat;
    c->controlEmojiPanel();
  });
  add->setIcon(QIcon(ui::icon(QString::fromLatin1(S::addEmojiIcon), S::addEmojiSize, S::addEmojiSize, std::nullopt,
                              devicePixelRatioF())));
  add->setIconSize(QSize(S::addEmojiSize, S::addEmojiSize));
  add->setAccessibleName(QStringLiteral("Add emoji"));
  row->addWidget(add);
  reactions_ = bar;
  col->addWidget(bar, 0, Qt::AlignLeft);
  // The options box.
  auto* box = new Card(S::optionsRadius, S::optionsElevation, this);
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(S::optionsElevation, 0, S::optionsElevation, S::optionsElevation);
  l->setSpacing(0);
  // Captures by reference because it runs only inside the constructor; the click handler within it
  // keeps its own copies.
  auto option = [&](const QString& text, MessageSelectionOption o) {
    l->addWidget(entry(text, S::option(), S::optionWidth, [c, chat, o] {
      if (c) core::spawn(c->handleMessageOptionClick(o, chat), "messageOption");
    }));
  };
  option(QStringLiteral("Copy Message"), MessageSelectionOption::copy);
  // Only received messages have a read state to change. The label follows the item copied at
  // construction, so a later change of that state does not alter an open panel.
  if (!item_.isMine) {
    if (item_.chat.isRead) {
      option(QStringLiteral("Mark Unread"), MessageSelectionOption::markUnread);
    } else {
      option(QStringLiteral("Mark Read"), MessageSelectionOption::markRead);
    }
  }
  option(QStringLiteral("Delete"), MessageSelectionOption::delete_);
  options_ = box;
  col->addWidget(box, 0, Qt::AlignLeft);
}

// Names come in creation order, so a received unread message gives the three reactions, "Add
// emoji", "Copy Message", "Mark Read" and "Delete".
QStringList MessageOptionsOverlay::entries() const {
  QStringList out;
  for (QPushButton* b : buttons_) out << b->accessibleName();
  return out;
}

// Needs an exact match and returns straight after the click, so the button list is not touched
// again once the handler has run. False means no entry has that name.
bool MessageOptionsOverlay::click(const QString& text) {
  for (QPushButton* b : buttons_) {
    if (b->accessibleName() == text) {
      b->click();
      return true;
    }
  }
  return false;
}

// Left empty so the list shows through around the cards, which paint themselves.
void MessageOptionsOverlay::paintEvent(QPaintEvent*) {}

}  // namespace messages
