/*
 * Builds the support page and carries a tap through to the browser. The constructor walks the
 * fixed option table and makes one tile per entry; a tile's release calls tap() with the entry's
 * title, which finds the entry again, joins its path to the base address and hands both event and
 * address to open(). That coroutine reports the event first and then launches the link. The table
 * is the only source of tiles, so a new entry there needs no other change here.
 */
#include "features/menu/support/presentation/pages/support_screen.h"

#include "components/app_bars.h"
#include "components/scroll_page.h"
#include "components/icon.h"
#include "components/style.h"
#include "loggers/app_logger.h"
#include "resources/settings_style.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace support {

namespace S = SupportStyle;

namespace {

// The coloured square with its left corners rounded and the icon in its centre.
class IconSquare : public QWidget {
 public:
  IconSquare(Argb color, const QString& icon, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedSize(S::square, S::square);
    icon_ = ui::icon(icon, S::icon, S::icon);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The outline runs from the top right corner leftwards and back along the bottom. Each curve's
    // control point is the true corner, which rounds the left side with the card's radius, while
    // the right side stays straight where the title area begins.
    const double r = S::cardRadius;
    path.moveTo(width(), 0);
    path.lineTo(r, 0);
    path.quadTo(0, 0, 0, r);
    path.lineTo(0, height() - r);
    path.quadTo(0, height(), r, height());
    path.lineTo(width(), height());
    path.closeSubpath();
    p.fillPath(path, ui::color(color_));
    p.drawPixmap((width() - S::icon) / 2, (height() - S::icon) / 2, icon_);
  }

 private:
  Argb color_;
  QPixmap icon_;
};

// Paints the card itself and lets the child square and label draw over it. The square must round
// its left corners too, or it would cover the card's rounded ones.
class Tile : public QWidget {
 public:
  Tile(const SupportOption& o, std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(QString::fromLatin1(o.title));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(S::square);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new IconSquare(o.color, QString::fromLatin1(o.iconPath), this));
    auto* t = ui::styledLabel(QString::fromLatin1(o.title), S::title(), this);
    // Fixed to plain text so that no title is ever taken for markup.
    t->setTextFormat(Qt::PlainText);
    t->setAlignment(Qt::AlignCenter);
    // The stretch gives the label all the width right of the square, so the title is centred in
    // that rest and not in the whole tile.
    row->addWidget(t, 1);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(S::cardElevation);
    shadow->setOffset(0, 2);
    shadow->setColor(ui::color(S::cardShadow));
    setGraphicsEffect(shadow);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::color(S::card));
    p.drawRoundedRect(rect(), S::cardRadius, S::cardRadius);
  }
  // Acts on release, and only inside the tile: pressing and then dragging off before letting go
  // cancels the tap.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

const std::vector<SupportOption>& SupportScreen::options() {
  // Built once and kept until the program ends. The tiles' callbacks hold references to these
  // entries, so the table must stay static and unchanged.
  static const std::vector<SupportOption> table = {
      {0xFF009667, "assets/images/product_features.svg", "Product (Features)",
       "/hc/en-gb/categories/13257048543889-Product-Features-", "Click OnProductFeatures Tile"},
      {0xFF6E4AFC, "assets/images/integrations.svg", "Integrations", "/hc/en-gb/categories/13261603561233-Integrations",
       "Click OnIntegrations Tile"},
      {0xFFFBB350, "assets/images/supported_hardware.svg", "Supported Hardware",
       "/hc/en-gb/categories/13261663989649-Supported-Hardware", "Click OnSupportedHardware Tile"},
      {0xFFFF4167, "assets/images/call_quality.svg", "Call Quality", "/hc/en-gb/categories/13261747462929-Call-Quality",
       "Click OnCallQuality Tile"},
      {0xFF60627B, "assets/images/account_management.svg", "Account Management",
       "/hc/en-gb/categories/13261751255825-Account-Management", "Click OnAccountManagement Tile"},
      {0xFF9C9C9C, "assets/images/useful_links.svg", "Useful Links", "/hc/en-gb/categories/10364363990673-Useful-Links",
       "Click OnUsefulLinks Tile"},
  };
  return table;
}

QString SupportScreen::configuredHelpCenterBase() {
  // The default applies only when the variable is not set at all. Trailing slashes are cut because
  // every path in the table starts with one: a value ending in two slashes loses both, and the
  // joined address has exactly one at the seam.
  QString base = qEnvironmentVariable("KQ_HELP_CENTER_URL", QStringLiteral("https://help.kestrelio.com"));
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base;
}

SupportScreen::SupportScreen(SupportScreenPorts ports, QWidget* parent) : QWidget(parent), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("SupportScreen"));
  KAppBar::Options bar;
  bar.title = QStringLiteral("SUPPORT");
  QVBoxLayout* col = buildScrollPage(this, bar, S::pageBackground, QMargins(S::sidePadding, S::spacing, S::sidePadding, S::spacing),
                                     S::spacing)
                         .column;
  // The widget that carries the column; the label and tiles are created as its children.
  QWidget* body = col->parentWidget();
  auto* intro = ui::styledLabel(kIntro, S::intro(), body, true);
  intro->setTextFormat(Qt::PlainText);
  col->addWidget(intro);
  for (const SupportOption& o : options())
    col->addWidget(new Tile(o, [this, &o] { tap(QString::fromLatin1(o.title)); }, body));
  col->addStretch(1);
}

// An unknown title does nothing. The base address is asked for at each tap, so a changed setting
// counts from the next tap on.
void SupportScreen::tap(const QString& title) {
  for (const SupportOption& o : options()) {
    if (title != QLatin1String(o.title)) continue;
    const QString base = ports_.helpCenterBase ? ports_.helpCenterBase() : configuredHelpCenterBase();
    (void)open(QString::fromLatin1(o.event), base + QString::fromLatin1(o.path));
    return;
  }
}

// Takes its strings by value because the caller passes temporaries that are gone once this waits.
// The event is reported even when there is no launch port.
QCoro::Task<> SupportScreen::open(QString event, QString url) {
  if (ports_.track) ports_.track(event);
  if (!ports_.launch) co_return;
  try {
    co_await ports_.launch(url);
  } catch (const std::exception& e) {
    // Not reported to the user; the log keeps it.
    app_logger::Log::e(QStringLiteral("SupportScreen: could not open a help link: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace support
