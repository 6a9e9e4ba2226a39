/*
 * Builds the transcription sheet from a finished view and runs it as a bottom sheet. The panel's
 * constructor lays out the date, the zone, a scrolling list with one ChatTranscriptionWidget for
 * each chat, and the button that starts the controller's pressButton(). The widgets copy their
 * texts when built, so a later load does not change an open panel. show() opens the sheet, lends
 * the controller a closeSheet that finishes it, waits for the result and takes closeSheet back.
 */
#include "controller_features/messages/sms_transcription/widgets/sms_transcription_panel.h"

#include "components/app_pages.h"
#include "components/dialog_layer.h"
#include "components/style.h"
#include "core/coro/lifetime.h"
#include "resources/sms_transcription_style.h"
#include "utils/formatter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace messages {

namespace S = AppSmsTranscriptionStyle;

namespace {

QLabel* plain(const QString& text, const AppTextStyle& style, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);  // names and service texts are never markup
  l->setWordWrap(true);
  ui::applyTextStyle(l, style);
  return l;
}

// Drops the alpha byte and pads to six digits, so 0xFF6E4AFC becomes "#6e4afc" and a colour with
// leading zeros stays valid in a style sheet.
QString argbCss(Argb c) { return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')); }

class Rule : public QWidget {
 public:
  // The width holds the line and both side margins. The height is left free, so the row's layout
  // stretches the line along the message beside it.
  explicit Rule(QWidget* parent) : QWidget(parent) { setFixedWidth(S::ruleWidth + 2 * S::ruleMarginX); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(S::ruleMarginX, S::ruleMarginY, S::ruleWidth, height() - 2 * S::ruleMarginY), QColor::fromRgba(S::ruleInk));
  }
};

}  // namespace

QString ChatTranscriptionWidget::time(const legacy_models::QlThreadChat& chat) {
  return utils::Formatter::timeJMFormat(chat.messageTime.toLocal()).toLower();
}

ChatTranscriptionWidget::ChatTranscriptionWidget(const legacy_models::QlThreadChat& chat, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("chatTranscription"));
  // A QWidget subclass does not paint a style sheet's background without this attribute. The
  // selector by object name keeps the fill and the rounding off the child labels.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#chatTranscription{background:%1;border-radius:%2px;}").arg(argbCss(S::chatFill)).arg(S::chatRadius));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(S::chatPadding, S::chatPadding, S::chatPadding, S::chatPadding);
  col->setSpacing(0);
  auto* head = new QHBoxLayout;
  auto* circle = new QLabel(QStringLiteral("○"), this);
  circle->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;").arg(argbCss(S::greyInk)).arg(S::circleIcon));
  head->addWidget(circle);
  auto* name = plain(chat.name + QLatin1Char(' '), S::heading(), this);
  name->setObjectName(QStringLiteral("chatName"));
  // plain() turns wrapping on; here it is off so the name stays on one line with the time right
  // after it, and the stretch takes the rest.
  name->setWordWrap(false);
  head->addWidget(name);
  auto* t = plain(time(chat), S::time(), this);
  t->setObjectName(QStringLiteral("chatTime"));
  head->addWidget(t);
  head->addStretch(1);
  col->addLayout(head);
  auto* body = new QHBoxLayout;
  body->addWidget(new Rule(this));
  auto* text = plain(chat.message, S::regular(), this);
  text->setObjectName(QStringLiteral("chatMessage"));
  text->setContentsMargins(S::messagePadding, S::messagePadding, S::messagePadding, S::messagePadding);
  body->addWidget(text, 1);
  col->addLayout(body);
}

SmsTranscriptionPanel::SmsTranscriptionPanel(SmsTranscriptionController* controller, const SmsTranscriptionView& view,
                                             QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("smsTranscriptionPanel"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, S::bottomGap);
  col->setSpacing(0);
  auto* date = plain(QStringLiteral("DATE: ") + view.date, S::heading(), this);
  date->setObjectName(QStringLiteral("transcriptionDate"));
  col->addWidget(date);
  auto* zoneRow = new QHBoxLayout;
  zoneRow->setSpacing(0);
  zoneRow->addWidget(plain(QStringLiteral("TIMEZONE:"), S::heading(), this));
  auto* zone = plain(QStringLiteral(" ") + view.timeZone + QStringLiteral(" (UTC ") + view.offset + QStringLiteral(")"),
                     S::regular(), this);
  zone->setObjectName(QStringLiteral("transcriptionZone"));
  zoneRow->addWidget(zone, 1);
  col->addLayout(zoneRow);
  col->addSpacing(S::gap);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The list follows the width of the scroll area, which lets long messages wrap instead of
  // scrolling sideways.
  scroll->setWidgetResizable(true);
  auto* list = new QWidget(scroll);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(S::messageGap);
  for (const auto& chat : view.chats) rows->addWidget(new ChatTranscriptionWidget(chat, list));
  // Takes up the spare height, so a few messages stay together at the top instead of spreading
  // out.
  rows->addStretch(1);
  scroll->setWidget(list);
  col->addWidget(scroll, 1);
  col->addSpacing(S::gap);
  auto* button = new QPushButton(view.buttonTitle(), this);
  button->setObjectName(QStringLiteral("transcriptionButton"));
  button->setFixedHeight(S::buttonHeight);
  button->setFont(ui::font(S::button()));
  // pressButton() tests the same flag in the controller's stored view, so the rule does not rest
  // on the button alone.
  button->setEnabled(view.smsAllowed);
  button->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:%2px;}")
                            .arg(argbCss(view.buttonColor() & 0xFFFFFFFF))
                            .arg(S::buttonRadius));
  // The panel does not own the controller; a click after the controller is gone does nothing.
  QPointer<SmsTranscriptionController> c = controller;
  connect(button, &QPushButton::clicked, this, [c] {
    if (c) core::spawn(c->pressButton(), "SmsTranscriptionPanel::button");
  });
  col->addWidget(button);
}

// The context must not be null, since its height sets the limit for the sheet's.
QCoro::Task<> SmsTranscriptionPanel::show(SmsTranscriptionController* controller, SmsTranscriptionView view,
                                          QWidget* context) {
  auto* panel = new SmsTranscriptionPanel(controller, view);
  QPointer<DialogLayer> layer = AppPages::openBottomSheet(panel, context, QStringLiteral("SMS TRANSCRIPTION"),
                                                          int(context->height() * S::maxHeightFraction));
  // When no sheet opens, this completes at once and closeSheet is left as it was.
  if (!layer) co_return;
  QPointer<SmsTranscriptionController> c = controller;
  // The closer holds the layer weakly, so a call after the layer is gone has no effect.
  // pressButton() uses it to end the sheet, which also completes the wait below.
  if (c) c->closeSheet = [layer] {
    if (layer) layer->finish(std::nullopt);
  };
  co_await layer->result();
  // The controller may have been destroyed during the wait, hence the second test. Once this is
  // cleared, the controller's close falls back to its closePanel port.
  if (c) c->closeSheet = nullptr;
}

}  // namespace messages
