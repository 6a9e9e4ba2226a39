/*
 * Renders the holder's state into a new content widget each time it changes, and swaps it into a
 * scroll area. render creates content_ and column_, then buildLoaded and addTiles append to them,
 * so these two must run inside a render. The call's id is kept just to be passed on to the tiles.
 * Choosing a team sends an event to the holder, and the sheet changes when the next state arrives.
 */
#include "features/menu/voicemail/voicemail_drop/presentation/widgets/voice_mail_drop_bottom_sheet.h"

#include "components/app_button_loader.h"
#include "components/app_dropdown.h"
#include "components/dialog_layer.h"
#include "components/style.h"
#include "features/menu/voicemail/voicemail_drop/presentation/widgets/play_voice_mail_drop_tile.h"
#include "resources/voicemail_drop_style.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace voicemail_drop {

namespace S = VoicemailDropStyle;

VoiceMailDropBottomSheet::VoiceMailDropBottomSheet(QString callId, VoicemailDropBloc* bloc, QWidget* parent)
    : QWidget(parent), callId_(std::move(callId)), bloc_(bloc) {
  setObjectName(QStringLiteral("VoiceMailDropBottomSheet"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll_);
  if (bloc_) connect(bloc_, &VoicemailDropBloc::stateChanged, this, &VoiceMailDropBottomSheet::render);
  render();
}

// Follows the content, since a scroll area limits its own hint and would keep a long list from
// asking for more height. Two pixels are added to the content's height.
QSize VoiceMailDropBottomSheet::sizeHint() const {
  const QSize inner = content_ ? content_->sizeHint() : QSize();
  return QSize(inner.width(), inner.height() + 2);
}

void VoiceMailDropBottomSheet::render() {
  // From here content_ means the new widget, while the old one stays in the scroll area until
  // takeWidget below.
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("content"));
  column_ = new QVBoxLayout(content_);
  column_->setContentsMargins(0, 0, 0, S::sheetPadding);
  column_->setSpacing(0);
  // Held for the whole build, as `loaded` points into this copy.
  const VoicemailDropState state = bloc_ ? bloc_->state() : VoicemailDropState{InitialState{}};
  if (std::holds_alternative<VoicemailDropLoadingState>(state)) {
    column_->addSpacing(S::sheetPadding);
    auto* spinner = new LoaderSpinner(content_);
    spinner->setObjectName(QStringLiteral("loading"));
    column_->addWidget(spinner, 0, Qt::AlignCenter);
  } else if (const auto* loaded = std::get_if<VoicemailDropLoadedState>(&state)) {
    buildLoaded(*loaded);
  }
  column_->addStretch(1);
  // The previous content may be inside one of its own callbacks (the team menu's
  // choice emits at once): it goes on the event loop, not here.
  if (QWidget* old = scroll_->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  scroll_->setWidget(content_);
  // The size hint depends on the new content, so the parent layout has to ask for it again.
  updateGeometry();
}

void VoiceMailDropBottomSheet::addTiles(const QList<VoicemailDrop>& drops) {
  for (const VoicemailDrop& d : drops) column_->addWidget(new PlayVoiceMailDropTile(d, bloc_, callId_, content_));
}

// Appends from top to bottom: own drops, a divider for a non-agent, the team choice, then either a
// line of text, the shared drops or a spinner. An agent with two own drops and no teams or shared
// drops sees just the two tiles; a non-agent with no drops of either kind sees the line about
// shared ones.
void VoiceMailDropBottomSheet::buildLoaded(const VoicemailDropLoadedState& s) {
  const bool agent = bloc_ && bloc_->userIsAgent();
  if (!s.voicemailDrops.isEmpty()) addTiles(s.voicemailDrops);
  if (!s.voicemailDrops.isEmpty() && !agent) {
    auto* line = new QFrame(content_);
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(ui::color(S::divider).name()));
    column_->addSpacing(S::sectionGap / 2);
    column_->addWidget(line);
    column_->addSpacing(S::sectionGap / 2);
  }
  if (!s.teamItems.isEmpty()) {
    AppDropdown::Options o;
    // Rebuilt one by one in the same order, so that an index reported by the dropdown fits the
    // holder's list as well.
    for (const DropdownItemModel& t : s.teamItems) o.items.append(::DropdownItemModel{t.label, t.value});
    o.value = s.selectedTeam ? s.selectedTeam->label : QString();
    // The callback outlives this call and the state `s` belongs to, so it takes its own copy of
    // the items and a guarded pointer to the holder.
    const QList<DropdownItemModel> items = s.teamItems;
    QPointer<VoicemailDropBloc> bloc = bloc_;
    o.onChanged = [bloc, items](int i) {
      // An index outside the list is ignored; with three teams 0 to 2 are accepted.
      if (bloc && i >= 0 && i < items.size()) bloc->add(ChangedDropdownTeamEvent{items[i]});
    };
    auto* dropdown = new AppDropdown(o, content_);
    dropdown->setObjectName(QStringLiteral("teamDropdown"));
    auto* wrap = new QWidget(content_);
    auto* l = new QVBoxLayout(wrap);
    l->setContentsMargins(S::sheetPadding, S::sectionGap / 2, S::sheetPadding, S::sectionGap / 2);
    l->addWidget(dropdown);
    column_->addWidget(wrap);
  }
  auto line = [this](const char* text, const char* name) {
    auto* label = ui::styledLabel(QString::fromUtf8(text), S::emptyLine(), content_, true);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(S::sheetPadding, S::sectionGap, S::sheetPadding, S::sectionGap);
    column_->addWidget(label);
  };
  // The lines of text wait until shared loading ends, so that "none" is not shown before the
  // answer. An agent is told of missing own drops, a non-agent of missing shared ones.
  if (!s.isLoadingShared && s.voicemailDrops.isEmpty() && agent) line(kNoDrops, "noDrops");
  if (!s.isLoadingShared && s.sharedVoicemailDrops.isEmpty() && !agent) line(kNoSharedDrops, "noSharedDrops");
  if (!s.isLoadingShared && !s.sharedVoicemailDrops.isEmpty()) addTiles(s.sharedVoicemailDrops);
  // While a team's drops load, the rest of the sheet stays in place and the spinner stands where
  // they will appear.
  if (s.isLoadingShared) {
    column_->addSpacing(S::sectionGap);
    auto* spinner = new AppButtonLoader(S::smallSpinner, AppColors::purple, S::smallSpinnerStroke, content_);
    spinner->setObjectName(QStringLiteral("loadingShared"));
    column_->addWidget(spinner, 0, Qt::AlignCenter);
  }
}

}  // namespace voicemail_drop
