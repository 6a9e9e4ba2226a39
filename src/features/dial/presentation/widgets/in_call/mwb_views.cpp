/*
 * Shows and changes how a supervisor takes part in a call: monitoring, whispering or barging in.
 * The first entry of the call's mwbParticipants holds the current mode, and both the banner and
 * the grid read it again on each state of the bloc. A tap on a mode tile only sends a request; the
 * grid writes the new mode into the call when the bloc reports success, then rebuilds its buttons.
 * Both widgets accept a null bloc and then show the mode as it was when they were built.
 */
#include "features/dial/presentation/widgets/in_call/mwb_views.h"

#include "components/icon.h"
#include "components/style.h"
#include "features/dial/presentation/widgets/in_call/call_control_grid.h"
#include "features/dial/presentation/widgets/in_call/in_call_controls.h"
#include "resources/app_mwb_style.h"
#include "sip/call.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace dial {

namespace S = AppMwbStyle;
namespace T = AppMwbText;
using Mode = sip::MonitorWhisperBargeMode;

namespace {
// Only the first participant counts. No call or an empty list gives no mode, which callers must
// handle apart from the three real ones.
std::optional<Mode> currentMode(const CallPtr& call) {
  if (!call || call->mwbParticipants.empty()) return std::nullopt;
  return call->mwbParticipants.front().mode;
}
}  // namespace

QString mwbBannerText(Mode mode) {
  switch (mode) {
    case Mode::MONITOR: return QStringLiteral("You are monitoring this call");
    case Mode::WHISPER: return QStringLiteral("You are speaking to the agent");
    // Covers BARGE and also a value outside the enum's known names.
    default: return QStringLiteral("You joined this call");
  }
}

MwbBanner::MwbBanner(mwb::MWBBloc* bloc, CallPtr call, QWidget* parent)
    : QWidget(parent), bloc_(bloc), call_(std::move(call)) {
  setObjectName(QStringLiteral("mwbBanner"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, S::bannerGap, 0, S::bannerGap);
  auto* strip = new QWidget(this);
  strip->setFixedHeight(S::bannerHeight);
  // A plain QWidget does not paint its palette's Window colour unless auto-fill is on.
  strip->setAutoFillBackground(true);
  QPalette pal = strip->palette();
  pal.setColor(QPalette::Window, ui::color(S::bannerFill));
  strip->setPalette(pal);
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(8, 0, 8, 0);
  label_ = ui::styledLabel(QString(), T::banner(), strip);
  label_->setAlignment(Qt::AlignCenter);
  row->addWidget(label_);
  col->addWidget(strip);
  // The state passed in is ignored; render() reads the mode from the call record instead.
  if (bloc_) bloc_->listen(this, [this](const mwb::MWBState&) { render(); });
  render();
}

QString MwbBanner::text() const { return label_->text(); }

void MwbBanner::render() {
  const auto mode = currentMode(call_);
  // With no participant the text falls back to "You joined this call".
  label_->setText(mwbBannerText(mode.value_or(Mode::BARGE)));
}

MwbTile::MwbTile(QString asset, QString label, Argb ink, bool current, QString semantics, QWidget* parent)
    : QAbstractButton(parent), asset_(std::move(asset)), label_(std::move(label)), ink_(ink), current_(current) {
  setAccessibleName(semantics);
  // The label doubles as the object name, which is what MwbGrid::button() searches for.
  setObjectName(label_);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
}

QSize MwbTile::sizeHint() const { return QSize(S::tile, S::tile); }

void MwbTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Centres the icon box, the gap and 14 pixels for the label as one block in the tile's height.
  const int top = (height() - S::iconBox - S::iconToLabel - 14) / 2;
  const QRect box((width() - S::iconBox) / 2, top, S::iconBox, S::iconBox);
  if (!current_ && isDown()) {
    // Ink feedback of a tile that is not the current mode, clipped to a circle.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawEllipse(rect().adjusted(4, 4, -4, -4));
  }
  const int icon = 24;
  const QPixmap pm = ui::icon(asset_, icon, icon, ink_, devicePixelRatioF());
  // QRect::center() rounds down for even sizes, hence the + 1. In a 40 pixel box starting at 0 the
  // centre is 19, and 19 - 12 + 1 = 8 leaves 8 pixels on both sides of the 24 pixel icon.
  p.drawPixmap(QRect(box.center().x() - icon / 2 + 1, box.center().y() - icon / 2 + 1, icon, icon), pm);
  const AppTextStyle style = T::label(ink_);
  p.setFont(ui::font(style));
  p.setPen(ui::color(ink_));
  p.drawText(QRect(0, box.bottom() + S::iconToLabel, width(), 16), Qt::AlignHCenter | Qt::AlignTop, label_);
}

// Keeps a reference to the ports, so they must outlive the grid. The layout has to exist before
// rebuild(), which fetches it with layout() and fills it.
MwbGrid::MwbGrid(mwb::MWBBloc* bloc, const InCallPorts& ports, CallPtr call, std::function<void(const QString&)> toast,
                 QWidget* parent)
    : QWidget(parent), bloc_(bloc), ports_(ports), call_(std::move(call)), toast_(std::move(toast)) {
  setObjectName(QStringLiteral("mwbGrid"));
  new QVBoxLayout(this);
  layout()->setContentsMargins(0, 0, 0, 0);
  if (bloc_) bloc_->listen(this, [this](const mwb::MWBState& s) { onState(s); });
  rebuild();
}

QList<QAbstractButton*> MwbGrid::buttons() const { return findChildren<QAbstractButton*>(); }

QAbstractButton* MwbGrid::button(const QString& label) const {
  // A visible button wins. The second pass finds one by name alone, as when the grid has not been
  // shown yet and isVisible() is false for its children.
  for (auto* b : buttons())
    if (b->objectName() == label && b->isVisible()) return b;
  for (auto* b : buttons())
    if (b->objectName() == label) return b;
  return nullptr;
}

// Only asks for the change: the ids of the present participant are sent with the new mode, and the
// call record stays as it is until onState() sees SUCCESS. A failed request therefore leaves the
// old tile current.
void MwbGrid::switchTo(Mode mode) {
  const auto current = currentMode(call_);
  if (!bloc_ || !current || *current == mode) return;  // the current mode's tile sends nothing
  // A mode was found above, so the list has at least one entry and front() is valid.
  const sip::MwbParticipant& now = call_->mwbParticipants.front();
  bloc_->add(mwb::MWBSwitchModeEvent{sip::MwbParticipant{now.managerId, now.destCallId, mode}});
}

void MwbGrid::rebuild() {
  auto* col = static_cast<QVBoxLayout*>(layout());
  ui::clearLayout(col);
  const auto mode = currentMode(call_);
  // Comparing an empty optional with a mode gives false, so without a participant MUTE and HOLD
  // act as they do in barge mode.
  const bool monitor = mode == Mode::MONITOR;
  const bool whisper = mode == Mode::WHISPER;
  const CallFacts facts = call_ ? ports_.facts(call_) : CallFacts{};
  // Puts a divider before each cell but the first, with equal stretches between. Three cells give
  // two dividers and six stretches, which spreads the row evenly over the width.
  auto row = [&](std::initializer_list<QWidget*> cells, int dividerHeight) {
    auto* r = new QHBoxLayout;
    r->setContentsMargins(0, 0, 0, 0);
    int i = 0;
    for (QWidget* cell : cells) {
      r->addStretch(1);
      if (i++ > 0) {
        r->addWidget(verticalDivider(dividerHeight, this), 0, Qt::AlignVCenter);
        r->addStretch(1);
      }
      r->addWidget(cell, 0, Qt::AlignVCenter);
    }
    r->addStretch(1);
    col->addLayout(r);
  };
  auto tile = [this, mode](Mode m, const char* asset, const QString& label, const QString& semantics) {
    const bool current = mode == m;
    auto* t = new MwbTile(QString::fromUtf8(asset), label, current ? S::currentInk : S::otherInk, current, semantics, this);
    // The mode is captured by value, since the tile outlives this call of rebuild().
    connect(t, &QAbstractButton::clicked, this, [this, m] { switchTo(m); });
    return t;
  };
  row({tile(Mode::MONITOR, S::monitorIcon, QStringLiteral("MONITOR"), QStringLiteral("Monitor button")),
       tile(Mode::WHISPER, S::whisperIcon, QStringLiteral("WHISPER"), QStringLiteral("Whisper button")),
       tile(Mode::BARGE, S::bargeIcon, QStringLiteral("BARGE"), QStringLiteral("Barge button"))},
      S::firstRowDivider);

  const InCallHandlers h{&ports_, call_};
  PlateButton::Options mo;
  // While monitoring, MUTE does nothing, takes the currentInk colour and never looks pressed in,
  // even if the call is muted.
  mo.inverse = !monitor && facts.isMuted;
  mo.iconTint = monitor ? S::currentInk : AppInCallStyle::white;
  mo.semanticsLabel = QStringLiteral("Mute button");
  auto* mute = new PlateButton(QString::fromUtf8(S::muteIcon), QStringLiteral("MUTE"),
                               monitor ? S::currentInk : AppInCallStyle::white,
                               [h, monitor] {
                                 if (!monitor) h.handleMute();
                               },
                               mo, this);
  mute->setObjectName(QStringLiteral("MUTE"));
  PlateButton::Options ho;
  // HOLD is live in barge mode only; MUTE above also works while whispering.
  ho.inverse = !monitor && !whisper && facts.isOnHold;
  ho.iconTint = monitor || whisper ? S::currentInk : AppInCallStyle::white;
  ho.semanticsLabel = QStringLiteral("Hold button");
  auto* hold = new PlateButton(QString::fromUtf8(S::holdIcon), QStringLiteral("HOLD"),
                               monitor || whisper ? S::currentInk : AppInCallStyle::white,
                               [h, monitor, whisper] {
                                 if (!monitor && !whisper) h.handleHold();
                               },
                               ho, this);
  hold->setObjectName(QStringLiteral("HOLD"));
  PlateButton::Options ko;
  ko.iconTint = S::currentInk;
  ko.semanticsLabel = QStringLiteral("Keypad button");
  // Shown for the layout's sake with an empty action, so a tap sends nothing in any mode.
  auto* keypad = new PlateButton(QString::fromUtf8(S::keypadIcon), QStringLiteral("KEYPAD"), S::currentInk, {}, ko, this);
  keypad->setObjectName(QStringLiteral("KEYPAD"));
  row({mute, hold, keypad}, S::secondRowDivider);
}

void MwbGrid::onState(const mwb::MWBState& s) {
  // A failure changes no data: the message is shown if there is a toast function, and the rebuild
  // draws the old mode again.
  if (s.status == mwb::MWBEnum::FAILED) {
    if (toast_) toast_(s.errorMessage);
  } else if (s.status == mwb::MWBEnum::SUCCESS) {
    if (call_) {
      // Mute and hold are lifted after a switch. Otherwise a call muted in barge mode and then
      // switched to MONITOR would stay muted with a MUTE button that no longer responds.
      ports_.send(bloc::OnUnmuteCallEvent(call_));
      ports_.send(bloc::OnUnholdCallEvent(call_));
      // Written into the call itself, where currentMode() looks, and before rebuild(), which would
      // otherwise mark the old tile as current. A success without a participant leaves the record
      // alone.
      if (!call_->mwbParticipants.empty() && s.hasParticipant) call_->mwbParticipants.front() = s.mwbParticipant;
    }
  }
  rebuild();
}

}  // namespace dial
