/*
 * Assembles the voicemail page and keeps its tab buttons and page stack in step. The constructor
 * first asks for both loads, then builds the bar, the tab buttons and the stacked pages, and ends
 * by selecting the first tab. Clicks and outside callers alike go through showTab(), which moves
 * the stack and the checked marks together. A tab's position in the button list is also its page's
 * index in the stack.
 */
#include "features/menu/voicemail/pages/presentation/voicemail_screen.h"

#include "components/app_bars.h"
#include "components/scroll_page.h"
#include "components/style.h"
#include "features/menu/voicemail/voicemail_drop/presentation/pages/voicemail_drop_tab.h"
#include "features/menu/voicemail/voicemail_greeting/presentation/pages/voicemail_greeting_tab.h"
#include "resources/voicemail_drop_style.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace voicemail {

namespace S = VoicemailPageStyle;

VoicemailScreen::VoicemailScreen(voicemail_drop::VoicemailDropBloc* drops,
                                 voicemail_greeting::VoicemailGreetingPorts greetingPorts,
                                 voicemail_drop::VoicemailPagePorts ports, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("VoicemailScreen"));
  fillBackground(this, S::pageBackground);
  // Each opening shows the drops as they are now.
  if (drops) drops->add(voicemail_drop::LoadVoicemailDropEvent{false});
  // A child of the page, so Qt deletes it with the page.
  greeting_ = new voicemail_greeting::VoicemailGreetingBloc(std::move(greetingPorts), this);
  greeting_->add(voicemail_greeting::LoadVoicemailGreetingEvent{});

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  KAppBar::Options bar;
  bar.title = QStringLiteral("VOICEMAIL");
  // Copies just the pop callback: the ports parameter ends with the constructor, and the greeting
  // tab below still needs it whole.
  bar.backAction = [pop = ports.pop] {
    if (pop) pop();
  };
  outer->addWidget(new KAppBar(bar, this));
  auto* tabRow = new QWidget(this);
  tabRow->setObjectName(QStringLiteral("tabBar"));
  auto* row = new QHBoxLayout(tabRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (const QString& label : {QStringLiteral("VOICEMAIL"), QStringLiteral("Voicemail Drop").toUpper()}) {
    auto* tab = new QPushButton(label, tabRow);
    // The size before the append gives the names tab0 and tab1.
    tab->setObjectName(QStringLiteral("tab%1").arg(tabs_.size()));
    tab->setCheckable(true);
    tab->setFixedHeight(S::tabHeight);
    tab->setCursor(Qt::PointingHandCursor);
    tab->setFont(ui::font(S::tab()));
    tab->setStyleSheet(QStringLiteral("QPushButton { border: none; border-bottom: %1px solid %2; color: %3; background: %4; }"
                                      "QPushButton:checked { border-bottom: %1px solid %5; color: %5; }")
                           .arg(S::tabUnderline)
                           .arg(ui::color(S::divider).name())
                           .arg(ui::color(S::tabIdle).name())
                           .arg(ui::color(S::pageBackground).name())
                           .arg(ui::color(S::tabActive).name()));
    // Captured by value before the button is appended, so the first button gets 0 and the second
    // 1.
    const int index = static_cast<int>(tabs_.size());
    connect(tab, &QPushButton::clicked, this, [this, index] { showTab(index); });
    row->addWidget(tab, 1);
    tabs_ << tab;
  }
  outer->addWidget(tabRow);
  pages_ = new QStackedWidget(this);
  // Must be added in the order of the labels above: greeting at 0, drops at 1.
  pages_->addWidget(new voicemail_greeting::VoicemailGreetingTab(greeting_, ports, pages_));
  pages_->addWidget(new voicemail_drop::VoicemailDropTab(drops, pages_));
  outer->addWidget(pages_, 1);
  // Comes last because showTab() needs both the stack and the buttons.
  showTab(0);
}

// Runs before the base class deletes the children, so the holder is closed while it still exists.
// The pointer is null if it was deleted earlier.
VoicemailScreen::~VoicemailScreen() {
  if (greeting_) greeting_->close();
}

// Expects 0 or 1. Clicking the current tab makes Qt uncheck that button first; setting every mark
// here checks it again.
void VoicemailScreen::showTab(int index) {
  pages_->setCurrentIndex(index);
  for (int i = 0; i < tabs_.size(); ++i) tabs_[i]->setChecked(i == index);
}

int VoicemailScreen::currentTab() const { return pages_->currentIndex(); }

}  // namespace voicemail
