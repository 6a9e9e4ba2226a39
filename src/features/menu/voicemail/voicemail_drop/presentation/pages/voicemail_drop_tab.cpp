/*
 * Shows the holder's state as a scrollable list and rebuilds the whole content at each state
 * change. The constructor sets up the scroll area once, connects the holder's signal to render,
 * and calls render for the state that is already there. render builds a new content widget off
 * screen, fills it by state, and then swaps it for the old one. Nothing is kept between two
 * renders but the scroll area and the holder, so rows and buttons must not be remembered
 * elsewhere.
 */
#include "features/menu/voicemail/voicemail_drop/presentation/pages/voicemail_drop_tab.h"

#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/scroll_page.h"
#include "components/style.h"
#include "features/menu/voicemail/voicemail_drop/presentation/widgets/voicemail_drop_tile.h"
#include "resources/voicemail_drop_style.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace voicemail_drop {

namespace S = VoicemailPageStyle;

VoicemailDropTab::VoicemailDropTab(VoicemailDropBloc* bloc, QWidget* parent) : QWidget(parent), bloc_(bloc) {
  setObjectName(QStringLiteral("VoicemailDropTab"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll_);
  if (bloc_) connect(bloc_, &VoicemailDropBloc::stateChanged, this, &VoicemailDropTab::render);
  // The signal tells of later changes; the present state has to be drawn by hand.
  render();
}

void VoicemailDropTab::render() {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("content"));
  fillBackground(content, S::pageBackground);
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(S::sidePadding, S::sectionGap, S::sidePadding, S::sectionGap);
  col->setSpacing(S::fieldGap);
  // The copy must live to the end of the build, because `loaded` below points into it. Without a
  // holder the tab draws the initial state, an empty page.
  const VoicemailDropState state = bloc_ ? bloc_->state() : VoicemailDropState{InitialState{}};
  // Captures the guarded pointer, not `this`, so a click after the holder's end does nothing. Both
  // add buttons share it.
  auto add = [b = bloc_] {
    if (b) b->add(AddVoicemailDropEvent{});
  };
  if (std::holds_alternative<VoicemailDropLoadingState>(state)) {
    // Equal stretches above and below keep the spinner in the middle of the height.
    col->addStretch(1);
    auto* spinner = new LoaderSpinner(content);
    spinner->setObjectName(QStringLiteral("loading"));
    col->addWidget(spinner, 0, Qt::AlignCenter);
    col->addStretch(1);
  } else if (const auto* loaded = std::get_if<VoicemailDropLoadedState>(&state)) {
    if (loaded->voicemailDrops.isEmpty()) {
      col->addStretch(1);
      auto* empty = ui::styledLabel(QString::fromLatin1(kEmpty), S::emptyLine(), content, true);
      empty->setObjectName(QStringLiteral("empty"));
      empty->setAlignment(Qt::AlignCenter);
      col->addWidget(empty);
      col->addSpacing(S::sectionGap);
      auto* button = AppButton::iconButton(QString::fromLatin1(S::uploadIcon), add, QStringLiteral("Add voicemail drop"),
                                           AppButton::IconButtonOptions{AppColors::purple, AppColors::white});
      button->setObjectName(QStringLiteral("addDrop"));
      col->addWidget(button, 0, Qt::AlignCenter);
      col->addStretch(1);
    } else {
      auto* heading = ui::styledLabel(QStringLiteral("VOICEMAIL DROP LIST"), S::heading(), content);
      heading->setObjectName(QStringLiteral("heading"));
      col->addWidget(heading);
      auto* plus = new QPushButton(QStringLiteral("+ Add voicemail drop"), content);
      plus->setObjectName(QStringLiteral("addDropAction"));
      plus->setFlat(true);
      plus->setCursor(Qt::PointingHandCursor);
      ui::applyTextStyle(plus, S::action());
      plus->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 4px 0; color: %1; }")
                              .arg(ui::color(S::action().color).name()));
      connect(plus, &QPushButton::clicked, this, add);
      col->addWidget(plus, 0, Qt::AlignLeft);
      auto* box = new QFrame(content);
      box->setObjectName(QStringLiteral("dropBox"));
      // The selector names this one frame; a bare QFrame rule would also put the border on the
      // dividers and labels inside, as QLabel is a QFrame.
      box->setStyleSheet(QStringLiteral("QFrame#dropBox { border: 1px solid %1; border-radius: %2px; background: %3; }")
                             .arg(ui::color(S::boxBorder).name())
                             .arg(S::boxRadius)
                             .arg(ui::color(S::pageBackground).name()));
      auto* list = new QVBoxLayout(box);
      // One pixel on each side leaves room for the border, which the rows would otherwise cover.
      list->setContentsMargins(1, 1, 1, 1);
      list->setSpacing(0);
      bool first = true;
      for (const VoicemailDrop& d : loaded->voicemailDrops) {
        // The line goes before a row, not after it, so three drops get two dividers and one drop
        // gets none.
        if (!first) {
          auto* line = new QFrame(box);
          line->setObjectName(QStringLiteral("divider"));
          line->setFixedHeight(1);
          line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(ui::color(S::divider).name()));
          list->addWidget(line);
        }
        first = false;
        list->addWidget(new VoicemailDropTile(d, bloc_, box));
      }
      col->addWidget(box);
      col->addStretch(1);
    }
  }
  // setWidget would delete the previous content on the spot, and that may hold the button or menu
  // whose signal led here. Taking it out first and using deleteLater leaves it alive until control
  // is back in the event loop.
  if (QWidget* old = scroll_->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  scroll_->setWidget(content);
}

}  // namespace voicemail_drop
