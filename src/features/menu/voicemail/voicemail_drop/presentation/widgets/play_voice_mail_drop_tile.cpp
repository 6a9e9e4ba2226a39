/*
 * A row that shows its "Drop" button and a tinted background together, both driven by the one flag
 * isHovered_. Enter, leave and left-button release all go through setHovered, which keeps the
 * flag, the button and the painting in step. Pressing the button sends the drop and the call's id
 * to the holder and closes the sheet; the row itself waits for no answer.
 */
#include "features/menu/voicemail/voicemail_drop/presentation/widgets/play_voice_mail_drop_tile.h"

#include "components/app_pages.h"
#include "components/icon.h"
#include "components/style.h"
#include "resources/voicemail_drop_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace voicemail_drop {

namespace S = VoicemailDropStyle;

PlayVoiceMailDropTile::PlayVoiceMailDropTile(VoicemailDrop voicemailDrop, VoicemailDropBloc* voicemailDropBloc,
                                             QString callId, QWidget* parent)
    : QWidget(parent), voicemailDrop_(std::move(voicemailDrop)), bloc_(voicemailDropBloc), callId_(std::move(callId)) {
  // The key in the object name lets one row be found among its siblings; a drop without a key
  // leaves the part after the colon empty.
  setObjectName(QStringLiteral("PlayVoiceMailDropTile:") + voicemailDrop_.vdRefKey.value_or(QString()));
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
  setMinimumHeight(S::tileHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(S::tilePaddingH, S::tilePaddingV, S::tilePaddingH, S::tilePaddingV);
  row->setSpacing(S::tileGap);
  auto* icon = new QLabel(this);
  icon->setPixmap(ui::icon(QString::fromLatin1(S::voicemailIcon), S::iconSize, S::iconSize, S::iconInk, devicePixelRatioF()));
  icon->setFixedSize(S::iconSize, S::iconSize);
  row->addWidget(icon, 0, Qt::AlignVCenter);
  auto* col = new QVBoxLayout;
  col->setSpacing(2);
  name_ = ui::styledLabel(voicemailDrop_.fileName.value_or(QString()), S::tileName(), this);
  name_->setObjectName(QStringLiteral("name"));
  kind_ = ui::styledLabel(voicemailDrop_.isShared() ? QStringLiteral("Shared") : QStringLiteral("Private"), S::tileKind(), this);
  kind_->setObjectName(QStringLiteral("kind"));
  col->addWidget(name_);
  col->addWidget(kind_);
  row->addLayout(col, 1);
  drop_ = new QPushButton(QStringLiteral("Drop"), this);
  drop_->setObjectName(QStringLiteral("drop"));
  drop_->setFlat(true);
  drop_->setCursor(Qt::PointingHandCursor);
  ui::applyTextStyle(drop_, S::dropAction());
  // A style sheet on the button ignores the palette's text colour: the colour goes in it.
  drop_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 4px 8px; color: %1; }")
                           .arg(ui::color(S::dropInk).name()));
  // Must agree with the initial isHovered_ of false, because setHovered skips a value that is
  // already set.
  drop_->setVisible(false);
  connect(drop_, &QPushButton::clicked, this, &PlayVoiceMailDropTile::dropIt);
  row->addWidget(drop_, 0, Qt::AlignVCenter);
}

QString PlayVoiceMailDropTile::shownName() const { return name_->text(); }
QString PlayVoiceMailDropTile::shownKind() const { return kind_->text(); }

// Change isHovered_ through here and nowhere else, or the button and the background fall apart.
void PlayVoiceMailDropTile::setHovered(bool hovered) {
  if (isHovered_ == hovered) return;
  isHovered_ = hovered;
  drop_->setVisible(hovered);
  update();
}

void PlayVoiceMailDropTile::enterEvent(QEnterEvent*) { setHovered(true); }
void PlayVoiceMailDropTile::leaveEvent(QEvent*) { setHovered(false); }

// With a mouse the pointer's entry has already set the flag, so a click on the row hides the
// button and a second click brings it back. A click on the button itself is taken by the button
// and does not arrive here.
void PlayVoiceMailDropTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) setHovered(!isHovered_);
  QWidget::mouseReleaseEvent(event);
}

void PlayVoiceMailDropTile::paintEvent(QPaintEvent*) {
  // Without hover nothing is painted, and the sheet's own background shows through.
  if (!isHovered_) return;
  QPainter p(this);
  p.fillRect(rect(), ui::color(S::tileHover));
}

void PlayVoiceMailDropTile::dropIt() {
  // The sheet closes at once; the answer, if it is a failure, comes as a toast.
  if (bloc_) bloc_->add(PlayVoicemailDropEvent{voicemailDrop_, callId_});
  // Closing comes after the event is handed over, and happens without a holder too.
  AppPages::backDialog(this);
}

}  // namespace voicemail_drop
