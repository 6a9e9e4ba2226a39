/*
 * Builds the settings menu from one fixed table and opens an entry by tracking its event and then
 * pushing its route. The last entry is shown just while logging is enabled: the bloc's listener
 * adds or removes its row. A key shortcut, caught by an event filter on the whole application,
 * toggles logging and so reaches the row through that same listener.
 */
#include "features/menu/settings/presentation/pages/settings_screen.h"

#include "components/app_bars.h"
#include "components/scroll_page.h"
#include "components/icon.h"
#include "components/style.h"
#include "features/home/presentation/widgets/kestrelio_drawer.h"
#include "features/logging/presentation/bloc/logging_bloc.h"
#include "resources/settings_style.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

namespace settings_hub {

namespace S = SettingsHubStyle;

namespace {

// Both the entry's index in the table and its place in the column, so it has to stay the last
// entry, behind the rows that are always there.
constexpr int kDeveloperIndex = 4;

QWidget* rowContent(const SettingsEntry& e) {
  // Made without a parent; the callers hand it straight to menuItem.
  auto* w = new QWidget;
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(AppHomeStyle::menuIconGap);
  auto* icon = new QLabel(w);
  icon->setPixmap(ui::icon(QString::fromLatin1(e.icon), AppHomeStyle::menuIcon, AppHomeStyle::menuIcon, S::iconInk));
  icon->setFixedSize(AppHomeStyle::menuIcon, AppHomeStyle::menuIcon);
  row->addWidget(icon);
  auto* text = ui::styledLabel(QString::fromLatin1(e.text), AppHomeText::menuLabel(), w);
  text->setObjectName(QStringLiteral("label"));
  row->addWidget(text, 1);
  return w;
}

}  // namespace

// The table is static and isn't changed after it is built, so the row callbacks can keep
// references to its entries.
const std::vector<SettingsEntry>& SettingsScreen::entries() {
  static const std::vector<SettingsEntry> table = {
      {S::callSummaryIcon, "CALL SUMMARY", "clickOnCallSummarySettings", "/settings/call-summary"},
      {S::callSettingsIcon, "CALL SETTINGS", "Click OnCallSettings", "/settings/call-settings"},
      {S::audioSettingsIcon, "AUDIO SETTINGS", "Audio Settings", "/settings/audio-settings"},
      {S::emergencyIcon, "EMERGENCY INFORMATION", "Click OnEmergencyInformation", "/settings/emergency-information"},
      {S::developerIcon, "DEVELOPER OPTIONS", "click_on_debugging_settings", "/settings/developer-options"},
  };
  return table;
}

bool isLoggingShortcut(const QKeyEvent& event) {
  if (event.type() != QEvent::KeyPress) return false;
  if (event.key() != Qt::Key_D) return false;
  // Either modifier is enough, and others held as well, such as Shift, don't matter.
  return (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
}

SettingsScreen::SettingsScreen(logging::LoggingBloc* loggingBloc, SettingsScreenPorts ports, QWidget* parent)
    : QWidget(parent), loggingBloc_(loggingBloc), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("SettingsScreen"));
  KAppBar::Options bar;
  bar.title = QStringLiteral("SETTINGS");
  column_ = buildScrollPage(this, bar, S::pageBackground).column;
  const auto& table = entries();
  for (int i = 0; i < kDeveloperIndex; ++i) {
    const SettingsEntry& e = table[static_cast<size_t>(i)];
    column_->addWidget(menuItem(rowContent(e), [this, &e] { open(e); }, true, true, QString::fromLatin1(e.text)));
  }
  column_->addStretch(1);

  if (loggingBloc_) {
    // Sets the row for the current state; the listener below handles the changes after that.
    showDeveloperRow(loggingBloc_->isEnabled());
    loggingBloc_->listen(this, [this](const logging::LoggingState& s) { showDeveloperRow(s.isEnabled); });
  }
  // Every window of the program: the shortcut works over the pages pushed on the hub too.
  qApp->installEventFilter(this);
}

// Ends the filtering before the members that eventFilter reads are destroyed.
SettingsScreen::~SettingsScreen() { qApp->removeEventFilter(this); }

void SettingsScreen::showDeveloperRow(bool on) {
  // Nothing to do when the row is already as asked, so repeated states don't add a second one.
  // This relies on developerRow_ turning null once its row is deleted.
  if (on == !developerRow_.isNull()) return;
  if (!on) {
    // Deleting a widget also takes it out of its layout.
    delete developerRow_.data();
    return;
  }
  const SettingsEntry& e = entries()[kDeveloperIndex];
  developerRow_ = menuItem(rowContent(e), [this, &e] { open(e); }, true, true, QString::fromLatin1(e.text));
  // Position 4 is right after rows 0 to 3 and before the stretch; adding at the end would put the
  // row below the stretch.
  column_->insertWidget(kDeveloperIndex, developerRow_);
}

void SettingsScreen::open(const SettingsEntry& entry) {
  if (ports_.track) ports_.track(QString::fromLatin1(entry.event));
  if (ports_.push) ports_.push(QString::fromLatin1(entry.location));
}

bool SettingsScreen::eventFilter(QObject* watched, QEvent* event) {
  // A key event reaches its window once, then the widgets in turn; the window's copy is the
  // one raw key-down to count.
  if (event->type() == QEvent::KeyPress && watched->isWindowType() && loggingBloc_ &&
      isLoggingShortcut(*static_cast<QKeyEvent*>(event))) {
    // The row isn't touched here; it follows when the bloc's listener is called.
    loggingBloc_->toggle();
  }
  // The shortcut isn't consumed, so the key press still goes on to the widget that has the focus.
  return QWidget::eventFilter(watched, event);
}

QStringList SettingsScreen::shownEntries() const {
  QStringList out;
  for (int i = 0; i < column_->count(); ++i) {
    // The stretch has no widget, and the cast turns it into null, so it is skipped. The names come
    // out in the order shown.
    if (auto* item = qobject_cast<DrawerMenuItem*>(column_->itemAt(i)->widget())) out << item->objectName();
  }
  return out;
}

// Finds the row by object name, and gives null for an entry that isn't shown, such as the
// developer row while logging is off.
DrawerMenuItem* SettingsScreen::row(const QString& text) const { return findChild<DrawerMenuItem*>(text); }

}  // namespace settings_hub
