/*
 * Builds a settings page as a column of cards and fills that column again from scratch for each
 * state the bloc reports. A tap on the switch, a level or a viewer card only adds an event to the
 * bloc; the new look arrives with the next state through build(). The small painted widgets take
 * their on or off value once, in the constructor, which is enough because a rebuild replaces them.
 * The export goes past the bloc: it runs as a coroutine that can outlast the page, so it carries
 * what it needs afterwards in locals.
 */
#include "features/logging/presentation/pages/logging_settings_page.h"

#include "components/app_bars.h"
#include "components/app_switch.h"
#include "components/icon.h"
#include "components/style.h"
#include "core/coro/lifetime.h"
#include "resources/app_style.h"
#include "resources/app_text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace logging {

namespace S = DeveloperOptionsStyle;

namespace {

// Plain text is forced so that markup in a label shows as typed. The casts give both arms of the
// conditional the same type.
QLabel* text(const QString& t, double size, bool bold, QWidget* parent) {
  auto* l = new QLabel(t, parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(ui::font(bold ? static_cast<AppTextStyle>(InterSemiBold(AppColors::black, size))
                           : static_cast<AppTextStyle>(InterReg(AppColors::black, size))));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, ui::color(AppColors::black));
  l->setPalette(p);
  return l;
}

// A rounded card (or, unframed, a plain tappable row); tapping it runs onTap when given.
class Card : public QFrame {
 public:
  // Without onTap the card keeps the normal cursor and does nothing on a release. Unframed, it has
  // no padding and paints nothing, so a row can sit inside another card without a second border or
  // inset.
  Card(QWidget* parent, std::function<void()> onTap = {}, bool framed = true)
      : QFrame(parent), onTap_(std::move(onTap)), framed_(framed) {
    if (onTap_) setCursor(Qt::PointingHandCursor);
    layout_ = new QVBoxLayout(this);
    const int pad = framed ? S::cardPadding : 0;
    layout_->setContentsMargins(pad, pad, pad, pad);
    layout_->setSpacing(S::rowSpacing);
  }
  QVBoxLayout* column() const { return layout_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!framed_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::color(S::cardBorder), 1));
    p.setBrush(ui::color(S::cardBackground));
    // The half-pixel inset puts the 1 px pen on whole pixels: in a card 100 px wide the outline
    // runs from 0.5 to 99.5, so its stroke covers 0 to 1 and 99 to 100 and is not clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), S::cardRadius, S::cardRadius);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Acts on release and only inside the card, so dragging off before letting go cancels the tap.
    // The call may lead to a rebuild that discards this very card; build() puts off the deletion
    // because the function being run is a member of it.
    if (onTap_ && rect().contains(e->position().toPoint())) onTap_();
  }

 private:
  std::function<void()> onTap_;
  bool framed_;
  QVBoxLayout* layout_;
};

class Dot : public QWidget {
 public:
  Dot(bool on, QWidget* parent) : QWidget(parent), on_(on) { setFixedSize(S::indicatorSize, S::indicatorSize); }
  bool isOn() const { return on_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::color(S::indicatorBorder), 1));
    p.setBrush(ui::color(on_ ? S::indicatorOn : S::indicatorOff));
    // Inset for the pen as in Card: a dot 10 px wide is outlined from 0.5 to 9.5.
    p.drawEllipse(QRectF(0.5, 0.5, width() - 1, height() - 1));
  }

 private:
  bool on_;
};

class Radio : public QWidget {
 public:
  Radio(bool on, QWidget* parent) : QWidget(parent), on_(on) { setFixedSize(S::radioSize, S::radioSize); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = ui::color(on_ ? S::radioOn : S::radioOff);
    p.setPen(QPen(c, 2));
    p.setBrush(Qt::NoBrush);
    // The 2 px pen is inset by 1 to stay inside the widget. The inner dot starts at 5: in a 20 px
    // widget the ring covers 0 to 2, then comes a 3 px gap, then a dot 10 px wide.
    p.drawEllipse(QRectF(1, 1, width() - 2, height() - 2));
    if (on_) {
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawEllipse(QRectF(5, 5, width() - 10, height() - 10));
    }
  }

 private:
  bool on_;
};

// A card with an icon, a title and (for navigation cards) a forward arrow.
Card* actionCard(QWidget* parent, const QString& name, const QString& title, const char* leadingIcon, bool arrow,
                 std::function<void()> onTap) {
  auto* card = new Card(parent, std::move(onTap));
  card->setObjectName(name);
  auto* row = new QHBoxLayout;
  row->setSpacing(S::rowSpacing);
  // A null icon name leaves the icon out, and the title then starts at the card's padding.
  if (leadingIcon) {
    auto* icon = new QLabel(card);
    icon->setPixmap(ui::icon(QString::fromLatin1(leadingIcon), 24, 24, S::arrow, card->devicePixelRatioF()));
    row->addWidget(icon);
  }
  // The stretch of 1 gives the title all spare width, which pushes an arrow to the right edge.
  row->addWidget(text(title, S::titleFont, true, card), 1);
  if (arrow) {
    auto* a = new QLabel(card);
    a->setPixmap(ui::icon(QString::fromLatin1(S::forwardIcon), 24, 24, S::arrow, card->devicePixelRatioF()));
    row->addWidget(a);
  }
  card->column()->addLayout(row);
  return card;
}

}  // namespace

// bloc may be null: the page then shows a default LoggingState, and the handlers that would add
// events find a null pointer and do nothing.
LoggingSettingsPage::LoggingSettingsPage(LoggingBloc* bloc, LoggingPageSources sources, QWidget* parent)
    : QWidget(parent), bloc_(bloc), sources_(std::move(sources)) {
  setObjectName(QStringLiteral("loggingSettingsPage"));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, ui::color(S::pageBackground));
  setPalette(p);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  KAppBar::Options bar;
  bar.title = QStringLiteral("Developer Options");
  bar.backAction = [this] {
    if (sources_.back) sources_.back();
  };
  outer->addWidget(new KAppBar(bar, this));
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Has no parent yet; setWidget() hands it to the scroll area. Its layout is set before that
  // call, since a scroll area does not show a widget whose layout comes later.
  body_ = new QWidget;
  body_->setAutoFillBackground(true);
  body_->setPalette(p);
  column_ = new QVBoxLayout(body_);
  column_->setContentsMargins(S::pagePadding, S::pagePadding, S::pagePadding, S::pagePadding);
  column_->setSpacing(S::cardSpacing);
  scroll->setWidget(body_);
  outer->addWidget(scroll, 1);
  if (bloc_) {
    // The listener serves later states; the direct build after it draws the current one, so the
    // page is not empty until something changes.
    bloc_->listen(this, [this](const LoggingState& s) { build(s); });
    build(bloc_->state());
  } else {
    build(LoggingState{});
  }
}

// Clears the column, then adds the cards in a fixed order. body_ and column_ must exist before the
// first call. The connection flags are a snapshot too: a change in them shows only at the next
// build.
void LoggingSettingsPage::build(const LoggingState& state) {
  while (QLayoutItem* item = column_->takeAt(0)) {
    // The old card may be the one whose tap got here: it goes once that tap is over,
    // and leaves the page at once.
    if (QWidget* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    // takeAt() gives up the item, so it is deleted here; that does not delete its widget. The
    // stretch at the end is an item without a widget.
    delete item;
  }
  // The handlers hold this guarded copy, so a tap that comes after the bloc is gone finds null and
  // not a dangling pointer.
  QPointer<LoggingBloc> bloc = bloc_;

  // 1. The switch.
  auto* enable = new Card(body_);
  enable->setObjectName(QStringLiteral("enableLogging"));
  auto* row = new QHBoxLayout;
  row->addWidget(text(QStringLiteral("Enable Logging"), S::titleFont, true, enable), 1);
  auto* sw = new AppSwitch(state.isEnabled, true, [bloc](bool v) {
    if (bloc) bloc->add(ToggleLoggingEvent{v});
  }, enable);
  sw->setObjectName(QStringLiteral("loggingSwitch"));
  row->addWidget(sw);
  enable->column()->addLayout(row);
  column_->addWidget(enable);

  // With logging off the level and viewer cards are left out; the status and export cards below
  // are added either way.
  if (state.isEnabled) {
    // 2. The level; NONE has no item.
    auto* level = new Card(body_);
    level->setObjectName(QStringLiteral("loggingLevel"));
    level->column()->addWidget(text(QStringLiteral("Logging Level"), S::titleFont, true, level));
    const std::pair<LoggingLevelEnum, QString> items[] = {
        {LoggingLevelEnum::INFO, QStringLiteral("Info (All Requests)")},
        {LoggingLevelEnum::WARN, QStringLiteral("Warning (Mutations Only)")},
        {LoggingLevelEnum::ERROR, QStringLiteral("Error (Errors Only)")},
    };
    for (const auto& [value, label] : items) {
      // A plain copy for the handler, which is called long after the items array has gone.
      const LoggingLevelEnum v = value;
      auto* item = new Card(level, [bloc, v] {
        if (bloc) bloc->add(SetLoggingLevelEvent{v});
      }, false);
      item->setObjectName(QStringLiteral("level_") + loggingLevelName(v));
      auto* r = new QHBoxLayout;
      r->setSpacing(S::rowSpacing);
      // Exactly the row equal to the state's level is on: with WARN the second radio is filled and
      // the other two are empty. With NONE all three are empty.
      auto* radio = new Radio(state.loggingLevel == v, item);
      radio->setObjectName(state.loggingLevel == v ? QStringLiteral("radioOn") : QStringLiteral("radioOff"));
      r->addWidget(radio);
      r->addWidget(text(label, S::textFont, false, item), 1);
      item->column()->addLayout(r);
      level->column()->addWidget(item);
    }
    column_->addWidget(level);

    // 3. The viewers.
    column_->addWidget(actionCard(body_, QStringLiteral("viewSipLogs"), QStringLiteral("View SIP Logs"), nullptr, true,
                                  [bloc] {
                                    if (bloc) bloc->add(OpenSipLogViewerEvent{});
                                  }));
    column_->addWidget(actionCard(body_, QStringLiteral("viewAppLogs"), QStringLiteral("View App Logs"), nullptr, true,
                                  [bloc] {
                                    if (bloc) bloc->add(OpenAppLogViewerEvent{});
                                  }));
  }

  // 4. The indicators, read now.
  const ConnectionFlags flags = sources_.connectionFlags ? sources_.connectionFlags() : ConnectionFlags{};
  auto* status = new Card(body_);
  status->setObjectName(QStringLiteral("connectionStatus"));
  status->column()->addWidget(text(QStringLiteral("Connection Status"), S::titleFont, true, status));
  const std::tuple<QString, QString, bool> indicators[] = {
      {QStringLiteral("callManager"), QStringLiteral("Call Manager"), flags.callManager},
      {QStringLiteral("subscriptionManager"), QStringLiteral("Subscription Manager"), flags.subscriptionManager},
      {QStringLiteral("browserExtension"), QStringLiteral("Browser Extension"), flags.browserExtension},
  };
  for (const auto& [name, label, on] : indicators) {
    auto* r = new QHBoxLayout;
    r->setSpacing(S::indicatorGap);
    auto* dot = new Dot(on, status);
    // The name carries the value as well: a callManager flag of false gives callManager_off.
    dot->setObjectName(name + (on ? QStringLiteral("_on") : QStringLiteral("_off")));
    r->addWidget(dot);
    r->addWidget(text(label, S::textFont, false, status), 1);
    status->column()->addLayout(r);
  }
  column_->addWidget(status);

  // 5. The export.
  column_->addWidget(actionCard(body_, QStringLiteral("downloadSevenDays"), QStringLiteral("Download 7 Days of Logs"),
                                S::archiveIcon, false, [this] { downloadSevenDaysLogs(); }));
  // Takes the spare height, so a short column stays at the top and the cards are not spread out.
  column_->addStretch(1);
}

void LoggingSettingsPage::downloadSevenDaysLogs() {
  // One export at a time: a tap while one runs is dropped, not queued. Without a source nothing
  // starts, so runExport() can call it unchecked.
  if (exporting_ || !sources_.downloadSevenDays) return;
  core::spawn(runExport());
}

// Set before the first co_await, exporting_ already blocks a second tap while the first export
// waits. After the co_await the page may be deleted, so members are off limits until self has been
// checked.
QCoro::Task<> LoggingSettingsPage::runExport() {
  exporting_ = true;
  QPointer<LoggingSettingsPage> self(this);
  // Copied out of sources_ because it is called after the wait, when sources_ may have gone with
  // the page.
  auto show = sources_.showMessage;
  SevenDayExport out;
  try {
    auto running = sources_.downloadSevenDays();
    out = co_await std::move(running);
  } catch (const std::exception& e) {
    // A failure becomes an ordinary message and takes the same path as a success, so exporting_ is
    // reset and exportFinished is sent for it too.
    out.message = QStringLiteral("Failed to download logs: ") + QString::fromUtf8(e.what());
  }
  // The message shows even when the page went meanwhile: it goes to the main window.
  if (show) show(out.message);
  // Checked after show(), so it also covers a page that goes away during that call.
  if (!self) co_return;
  // Reset before the signal, so a slot connected to it can start the next export right away.
  exporting_ = false;
  Q_EMIT exportFinished(out.message);
}

}  // namespace logging
