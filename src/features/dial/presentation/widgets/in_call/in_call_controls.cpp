/*
 * Draws the shared controls of the call views and wires their taps. The custom widgets paint
 * themselves from fields set at construction and from the AppInCallStyle sizes, while the factory
 * functions create a button, name it and attach the action. In the buttons connected here the
 * action is moved into the clicked connection and so lives as long as the button. Only the two
 * badges change after construction: the timer stores each count it is sent, and the REC badge asks
 * its source again at each paint.
 */
#include "features/dial/presentation/widgets/in_call/in_call_controls.h"

#include "components/app_button.h"
#include "components/icon.h"
#include "components/style.h"
#include "widgets/app_avatar.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace dial {

namespace S = AppInCallStyle;

// ---- ElidedLabel

ElidedLabel::ElidedLabel(const QString& text, const AppTextStyle& style, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), text_(text), alignment_(alignment) {
  // The size hints and paintEvent() read font and text colour back from the widget itself, so the
  // style has to be set on it rather than kept in a field.
  ui::applyTextStyle(this, style);
  // The accessible name holds the full text, even when the painted text is cut.
  setAccessibleName(text);
  // Ignored lets the layout pick the width without regard to the text, so a long name is elided
  // instead of widening the card.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// Worked out from the present width on each call, so the cut follows a resize without stored
// state.
QString ElidedLabel::shownText() const { return fontMetrics().elidedText(text_, Qt::ElideRight, std::max(0, width())); }

QSize ElidedLabel::sizeHint() const { return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()}; }
QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  // TextSingleLine turns line breaks in the text into spaces, which keeps the one-line height of
  // the size hints valid.
  p.drawText(rect(), int(alignment_ | Qt::AlignVCenter) | Qt::TextSingleLine, shownText());
}

// ---- PlateButton

PlateButton::PlateButton(QString asset, QString label, Argb labelColor, std::function<void()> action, Options options,
                         QWidget* parent)
    : QAbstractButton(parent),
      asset_(std::move(asset)),
      label_(std::move(label)),
      labelColor_(labelColor),
      options_(std::move(options)) {
  // From here on the fields are read, not the parameters: asset, label and options were moved from
  // in the initializer list.
  setObjectName(label_);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(S::plate, S::plate);
  setAccessibleName(options_.semanticsLabel.isEmpty() ? label_ : options_.semanticsLabel);
  // An empty action leaves the button disabled, which the paint code shows in grey. The test has
  // to come before the move into the connection below, which empties action.
  setEnabled(bool(action));
  if (action) {
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
  }
}

Argb PlateButton::shownLabelColor() const { return isEnabled() ? labelColor_ : S::disabledGrey; }

QString PlateButton::shownAsset() const {
  return options_.inverse && !options_.invertedAsset.isEmpty() ? options_.invertedAsset : asset_;
}

// Highlighting has two forms. With an invertedAsset the second icon carries it and no box is
// drawn; without one the ordinary icon is drawn on a filled box, grey when disabled. A button that
// is not inverse has no fill.
std::optional<Argb> PlateButton::boxFill() const {
  if (!options_.inverse || !options_.invertedAsset.isEmpty()) return std::nullopt;
  return isEnabled() ? S::accent : S::disabledGrey;
}

QSize PlateButton::sizeHint() const { return {S::plate, S::plate}; }

void PlateButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont labelFont = ui::font(AppInCallText::plateLabel(shownLabelColor()));
  const QFontMetrics fm(labelFont);
  // Icon, gap and label are centred as one block. On a 78 high plate with a 32 high icon and 18
  // for gap and label, top is (78 - 32 - 18) / 2 = 14; without a label the icon alone is centred
  // at 23.
  const int labelHeight = label_.isEmpty() ? 0 : S::plateLabelGap + fm.height();
  const int top = (height() - options_.iconHeight - labelHeight) / 2;
  const QRect box((width() - options_.iconWidth) / 2, top, options_.iconWidth, options_.iconHeight);
  // Filled before the opacity is lowered, so a disabled button's box keeps its full colour and
  // only the icon fades.
  if (const auto fill = boxFill()) fillRounded(p, box, S::plateIconRadius, *fill);
  const bool inverted = options_.inverse && !options_.invertedAsset.isEmpty();
  // The second icon uses its own tint; iconTint does not carry over to it.
  const std::optional<Argb> tint = inverted ? options_.invertedTint : options_.iconTint;
  // The artwork fills the box of a small icon and most of a large one.
  const int side = std::min(box.width(), box.height());
  // The icon is drawn as a square on the shorter side of the box. The pixel ratio is passed so it
  // can be rendered for the screen's density.
  const QPixmap pm = ui::icon(shownAsset(), side, side, tint, devicePixelRatioF());
  p.setOpacity(isEnabled() ? 1.0 : S::disabledIconOpacity);
  // QRect::center() rounds down for an even width, hence the + 1: a box at 23 that is 32 wide has
  // its centre at 38, and 38 - 16 + 1 gives 23 again.
  p.drawPixmap(box.center().x() - side / 2 + 1, box.center().y() - side / 2 + 1, pm);
  // Reset before the label, whose disabled state is already shown by its grey colour and would
  // otherwise be dimmed twice.
  p.setOpacity(1.0);
  if (!label_.isEmpty()) {
    p.setFont(labelFont);
    p.setPen(ui::color(shownLabelColor()));
    // QRect::bottom() is the last row inside the box, so + 1 is needed to reach the first row
    // below it.
    p.drawText(QRect(0, box.bottom() + 1 + S::plateLabelGap, width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop,
               label_);
  }
}

// ---- Dividers

namespace {
// A line that fades out at both ends. It lets mouse events through to the widget beneath.
class GradientLine : public QWidget {
 public:
  GradientLine(Qt::Orientation o, QWidget* parent) : QWidget(parent), o_(o) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The gradient runs along the line: the end point lies at the full length on the line's own
    // axis and at 0 on the other. Size is read at paint time, so the brightest point stays in the
    // middle after a resize.
    QLinearGradient g(0, 0, o_ == Qt::Vertical ? 0 : width(), o_ == Qt::Vertical ? height() : 0);
    g.setColorAt(0, ui::color(AppColors::transparent));
    g.setColorAt(0.5, ui::color(S::divider));
    g.setColorAt(1, ui::color(AppColors::transparent));
    p.fillRect(rect(), g);
  }

 private:
  Qt::Orientation o_;
};
}  // namespace

QWidget* verticalDivider(int height, QWidget* parent) {
  auto* line = new GradientLine(Qt::Vertical, parent);
  line->setObjectName(QStringLiteral("verticalDivider"));
  line->setFixedSize(1, height);
  return line;
}

// The width is left to the layout, whereas the vertical divider takes a fixed height from its
// caller.
QWidget* horizontalDivider(QWidget* parent) {
  auto* line = new GradientLine(Qt::Horizontal, parent);
  line->setObjectName(QStringLiteral("horizontalDivider"));
  line->setFixedHeight(1);
  line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return line;
}

// ---- Round buttons

QWidget* roundCallButton(const QString& asset, Argb color, std::function<void()> action, int size, double radius,
                         const QString& semanticsLabel, const QString& bottomLabel, QWidget* parent) {
  auto* icon = new QLabel;
  // Keeps at least 4 pixels free on each side of the icon: with a limit of 32, a button of 36 gets
  // an icon of 28. The size therefore has to be greater than 8.
  const int iconSide = std::min(S::roundIcon, size - 8);
  icon->setPixmap(ui::icon(asset, iconSide, iconSide));
  // Without this the label would receive the press itself, and taps on the picture could miss the
  // button.
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* button = button_helpers::roundedCustomButton(icon, color, std::move(action), size, radius, {}, size);
  button->setAccessibleName(semanticsLabel);
  button->setObjectName(semanticsLabel);
  button->setCursor(Qt::PointingHandCursor);
  button->setFocusPolicy(Qt::NoFocus);
  // The return value depends on the label: without one it is the button itself, with one it is a
  // plain container holding the button. Callers should treat the result as a QWidget and not cast
  // it to a button.
  if (bottomLabel.isEmpty()) {
    button->setParent(parent);
    return button;
  }
  auto* column = new QWidget(parent);
  column->setObjectName(semanticsLabel + QStringLiteral(" with label"));
  auto* l = new QVBoxLayout(column);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(S::bottomLabelGap);
  // Adding the button to the column's layout also makes the column its parent, so no setParent()
  // is needed on this path.
  l->addWidget(button, 0, Qt::AlignHCenter);
  auto* label = ui::styledLabel(bottomLabel, AppInCallText::bottomLabel(), column);
  label->setAlignment(Qt::AlignHCenter);
  l->addWidget(label, 0, Qt::AlignHCenter);
  return column;
}

// The radius is a fraction of the size, so the corners keep their proportion at whatever size the
// caller picks.
QWidget* endCallButton(std::function<void()> action, int size, QWidget* parent) {
  return roundCallButton(QStringLiteral("assets/images/ic_callend.svg"), S::endRed, std::move(action), size,
                         size * S::endCallRadiusFraction, QStringLiteral("End call button"), {}, parent);
}

QWidget* transferCallButton(std::function<void()> action, QWidget* parent) {
  return roundCallButton(QStringLiteral("assets/images/ic_transfer32.svg"), S::acceptGreen, std::move(action),
                         S::transferSize, S::transferRadius, QStringLiteral("Transfer call button"), {}, parent);
}

QWidget* answerCallButton(std::function<void()> action, QWidget* parent) {
  return roundCallButton(QStringLiteral("assets/images/ic_call_white.svg"), S::acceptGreen, std::move(action),
                         S::answerSize, S::answerRadius, QStringLiteral("Answer call button"), {}, parent);
}

// Carries the same object name and accessible name as endCallButton(); the two differ in icon,
// size and radius.
QWidget* endCallSendToVoicemailButton(std::function<void()> action, QWidget* parent) {
  return roundCallButton(QStringLiteral("assets/images/ic_voicemail.svg"), S::endRed, std::move(action), S::answerSize,
                         S::answerRadius, QStringLiteral("End call button"), {}, parent);
}

// With bottomLabel false an empty text is passed on, so the bare button comes back instead of the
// labelled column.
QWidget* ignoreButton(std::function<void()> action, bool bottomLabel, QWidget* parent) {
  return roundCallButton(QStringLiteral("assets/images/ic_callend.svg"), S::endRed, std::move(action), S::ignoreSize,
                         S::ignoreRadius, QStringLiteral("Ignore button"),
                         bottomLabel ? QStringLiteral("IGNORE") : QString(), parent);
}

QWidget* voicemailButton(std::function<void()> action, QWidget* parent) {
  return roundCallButton(QStringLiteral("assets/images/ic_voicemail.svg"), S::endRed, std::move(action), S::ignoreSize,
                         S::ignoreRadius, QStringLiteral("Voicemail button"), QStringLiteral("SEND TO VOICEMAIL"),
                         parent);
}

namespace {
// Expands to the width the layout gives it, and the whole width reacts to taps although only the
// centred square is painted.
class TileButton : public QAbstractButton {
 public:
  TileButton(QString asset, bool inverse, QWidget* parent) : QAbstractButton(parent), asset_(std::move(asset)), inverse_(inverse) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(S::tile);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("TBA"));
    // The class is local to this file and callers only see a QAbstractButton, so the state is
    // exposed as a dynamic property.
    setProperty("highlighted", inverse);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centres the square: a 38 tile in a width of 58 starts at x = 10. The icon side is then 28,
    // which leaves 5 pixels around it.
    const QRect box((width() - S::tile) / 2, 0, S::tile, S::tile);
    if (inverse_) fillRounded(p, box, S::tileRadius, S::accent);
    const int side = S::tile - 10;
    p.drawPixmap(box.center().x() - side / 2 + 1, box.center().y() - side / 2 + 1,
                 ui::icon(asset_, side, side, std::nullopt, devicePixelRatioF()));
  }
  QSize sizeHint() const override { return {S::tile, S::tile}; }

 private:
  QString asset_;
  bool inverse_;
};

// A picture with an optional label under it, sized once to its contents.
class ChoiceButton : public QAbstractButton {
 public:
  ChoiceButton(const QString& label, const QString& picture, QWidget* parent)
      : QAbstractButton(parent), label_(label), picture_(picture) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setObjectName(label);
    setAccessibleName(label);
    // label_ is already set here, and it never changes, so the size computed now stays right.
    // Inside the constructor the virtual call resolves to this class's own sizeHint().
    setFixedSize(sizeHint());
  }
  QSize sizeHint() const override {
    if (label_.isEmpty()) return {S::choicePicture, S::choicePicture};
    const QFontMetrics fm(ui::font(AppInCallText::choiceLabel()));
    // The wider of picture and label wins, with two spare pixels for the label: a 60 picture over
    // a label 95 wide gives 97, and the picture is then painted at x = 18.
    return {std::max(S::choicePicture, fm.horizontalAdvance(label_) + 2),
            S::choicePicture + S::choiceLabelGap + fm.height()};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap((width() - S::choicePicture) / 2, 0,
                 ui::icon(picture_, S::choicePicture, S::choicePicture, std::nullopt, devicePixelRatioF()));
    if (label_.isEmpty()) return;
    p.setFont(ui::font(AppInCallText::choiceLabel()));
    p.setPen(ui::color(AppInCallText::choiceLabel().color));
    p.drawText(QRect(0, S::choicePicture + S::choiceLabelGap, width(), height() - S::choicePicture - S::choiceLabelGap),
               Qt::AlignHCenter | Qt::AlignTop, label_);
  }

 private:
  QString label_;
  QString picture_;
};
}  // namespace

QAbstractButton* actionButton(const QString& asset, std::function<void()> action, bool inverse, QWidget* parent) {
  auto* b = new TileButton(asset, inverse, parent);
  // An empty std::function throws when called, so it is tested at each tap. Unlike a PlateButton,
  // a tile without an action stays enabled and simply does nothing.
  QObject::connect(b, &QAbstractButton::clicked, b, [action = std::move(action)] {
    if (action) action();
  });
  return b;
}

QAbstractButton* customButton(const QString& label, const QString& picture, std::function<void()> action,
                              QWidget* parent) {
  auto* b = new ChoiceButton(label, picture, parent);
  QObject::connect(b, &QAbstractButton::clicked, b, [action = std::move(action)] {
    if (action) action();
  });
  return b;
}

// ---- Timer and REC badges

QString callTimerText(int seconds) {
  // Negative counts are shown as 00:00. Minutes do not roll over into hours: 7507 seconds is 125
  // minutes and 7 seconds, shown as 125:07.
  seconds = std::max(0, seconds);
  return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

int elapsedSeconds(const CallFacts& call) {
  if (!call.timerStartedAt) return 0;
  // The difference is counted in microseconds, so 90'500'000 becomes 90 whole seconds. A start
  // time later than now gives 0 instead of a negative count.
  return int(std::max<qint64>(0, core::DateTime::now().difference(*call.timerStartedAt).count() / 1'000'000));
}

CallTimerBadge::CallTimerBadge(bloc::CallBlocStreams* streams, int seconds, QWidget* parent)
    : QWidget(parent), seconds_(seconds) {
  setObjectName(QStringLiteral("timerBadge"));
  setAccessibleName(QStringLiteral("Timer badge"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Without streams the badge stays at its starting count unless setSeconds() is called. With this
  // as the receiver, Qt drops the connection when the badge is destroyed.
  if (streams) connect(streams, &bloc::CallBlocStreams::callTimerSeconds, this, &CallTimerBadge::setSeconds);
}

QString CallTimerBadge::text() const { return callTimerText(seconds_); }

void CallTimerBadge::setSeconds(int seconds) {
  seconds_ = seconds;
  // The fixed size policy follows sizeHint(), which depends on the text: going from 99:59 to
  // 100:00 needs more room, so the layout has to ask again. A repaint alone would keep the old
  // width.
  updateGeometry();
  update();
}

QSize CallTimerBadge::sizeHint() const {
  const QFontMetrics fm(ui::font(AppInCallText::timer()));
  return {fm.horizontalAdvance(text()) + 2 * S::timerPaddingH, fm.height() + 2 * S::timerPaddingV};
}

void CallTimerBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  fillRounded(p, rect(), S::timerRadius, S::accent);
  p.setFont(ui::font(AppInCallText::timer()));
  p.setPen(ui::color(AppInCallText::timer().color));
  p.drawText(rect(), Qt::AlignCenter, text());
}

RecordBadge::RecordBadge(CallRecordingSource* recording, std::function<bool()> isConnected, QWidget* parent)
    : QWidget(parent), recording_(recording), isConnected_(std::move(isConnected)) {
  setObjectName(QStringLiteral("recordBadge"));
  setAccessibleName(QStringLiteral("Record activity badge"));
  setFixedSize(S::recWidth, S::recHeight);
  // update() is overloaded, so the version without arguments has to be named. Only the recording
  // source triggers a repaint; a change of the network shows at the next paint.
  if (recording_) connect(recording_.data(), &CallRecordingSource::changed, this, qOverload<>(&QWidget::update));
}

bool RecordBadge::isShowing() const {
  // recording_ is a QPointer and turns null when the source is destroyed, so it is tested first
  // and a vanished source counts as not recording.
  return recording_ && recording_->status() == CallRecordingStatus::RECORDING && recording_->recordingAllowed();
}

// Without an isConnected function the badge counts as online.
bool RecordBadge::looksOffline() const { return isConnected_ && !isConnected_(); }

QSize RecordBadge::sizeHint() const { return {S::recWidth, S::recHeight}; }

void RecordBadge::paintEvent(QPaintEvent*) {
  // Leaves the widget unpainted rather than hiding it, so its place in the layout remains.
  if (!isShowing()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool offline = looksOffline();
  // A pen of width 1 is centred on the path, so the half-pixel inset keeps the whole outline
  // inside the widget.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(r, S::recRadius, S::recRadius);
  p.fillPath(path, ui::color(offline ? S::recOfflineFill : S::recRedFill));
  p.setPen(QPen(ui::color(offline ? S::recOffline : S::recRed), 1));
  p.drawPath(path);
  const int dotX = 7;
  // The brush is set only after the outline is drawn, since drawPath() would otherwise fill the
  // badge with it. The dot stays red offline too; just the fill and outline change.
  p.setPen(Qt::NoPen);
  p.setBrush(ui::color(S::recRed));
  p.drawEllipse(QRectF(dotX, (height() - S::recDot) / 2.0, S::recDot, S::recDot));
  p.setFont(ui::font(AppInCallText::rec()));
  p.setPen(ui::color(AppInCallText::rec().color));
  p.drawText(QRect(dotX + S::recDot + 4, 0, width() - dotX - S::recDot - 4, height()), Qt::AlignVCenter | Qt::AlignLeft,
             QStringLiteral("REC"));
}

// Trimming turns a name made of spaces into an empty string, which callers test to detect a
// missing name.
QString partyName(const models::Participant& participant) { return participant.fullName().trimmed(); }

void fillRounded(QPainter& p, const QRectF& rect, double radius, Argb fill) {
  // The hint stays switched on in the caller's painter after the return.
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  p.fillPath(path, ui::color(fill));
}

QPushButton* filledTextButton(const QString& text, Argb fill, const AppTextStyle& style, double radius, int padding,
                              std::function<void()> action, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(text);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(ui::font(style));
  // The two-string arg() fills %1 and %2 in one pass, then radius and padding take %3 and %4, so
  // the order of the calls matters. QColor::name() gives #rrggbb without alpha, so a translucent
  // fill comes out opaque.
  b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:%3px;padding:%4px;}")
                       .arg(ui::color(fill).name(), ui::color(style.color).name())
                       .arg(radius)
                       .arg(padding));
  QObject::connect(b, &QPushButton::clicked, b, [action = std::move(action)] {
    if (action) action();
  });
  return b;
}

// The object name is a default that callers may replace, as views holding more than one card do.
DarkCard::DarkCard(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("card")); }

void DarkCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  fillRounded(p, rect(), S::cardRadius, S::card);
}

QWidget* headerText(const QString& text, const QString& semanticsLabel, QWidget* parent) {
  auto* label = ui::styledLabel(text, AppInCallText::header(), parent);
  label->setObjectName(QStringLiteral("header"));
  label->setAccessibleName(semanticsLabel);
  // Keeps the label from interpreting markup, so the text appears exactly as given.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace dial

namespace dial {

// Stacks the avatar and the ring in a fixed box without a layout, so positions are computed once
// from the box size. Only a null party gives the default picture here; an empty name is not
// checked.
QWidget* ringedAvatar(const models::Participant* party, int size, Tween* ring, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("avatarBox"));
  box->setAccessibleName(QStringLiteral("Contact avatar"));
  box->setFixedSize(AppSizes::avatarLoaderLayer, AppSizes::avatarLoaderLayer);
  auto* loader = new AvatarLoader(ring, box);
  loader->setGeometry(box->rect());
  QWidget* avatar = party ? appAvatarContact(*party, size) : contactAvatar(QString(), size);
  avatar->setObjectName(party ? QStringLiteral("partyAvatar") : QStringLiteral("defaultAvatar"));
  avatar->setParent(box);
  // Must follow setParent(), which moves a widget to (0, 0) of its new parent. An avatar of 80 in
  // a box of 120 lands at 20, 20.
  avatar->move((box->width() - size) / 2, (box->height() - size) / 2);
  // The avatar joined the box after the loader and would cover it, so the ring is brought back to
  // the front.
  loader->raise();
  return box;
}

}  // namespace dial
