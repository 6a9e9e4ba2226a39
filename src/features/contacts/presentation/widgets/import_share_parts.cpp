/*
 * Builds the shared pieces of the import and sharing screens as free functions that keep no state.
 * Each creates its widgets under the parent it is given and hands back plain pointers, so Qt's
 * parent owns them and the caller only uses them for wiring and updates. The button panel takes
 * its ground from paintWhite.
 */
#include "features/contacts/presentation/widgets/import_share_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "components/app_button.h"
#include "components/search_box.h"
#include "components/style.h"
#include "resources/import_share_style.h"

namespace contacts {

namespace S = AppImportShareStyle;

void paintWhite(QWidget* w) {
  // A child widget paints no ground of its own by default; with auto-fill on, Qt fills it from the
  // palette's Window colour set below.
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, ui::color(S::background));
  w->setPalette(pal);
}

IntroAndSearch addIntroAndSearch(QVBoxLayout* column, const QString& intro, TextController* controller,
                                 std::function<void(const QString&)> onChanged, const QString& searchName,
                                 QWidget* parent) {
  IntroAndSearch parts;
  parts.intro = ui::styledLabel(intro, AppImportShareText::intro(), parent, true);
  parts.intro->setObjectName(QStringLiteral("intro"));
  // Keeps any markup in the intro from being read as rich text.
  parts.intro->setTextFormat(Qt::PlainText);
  parts.intro->setContentsMargins(S::sideMargin, 0, S::sideMargin, 0);
  // Both parts are appended, so the column must already hold whatever belongs above them, and the
  // list is added after this call.
  column->addWidget(parts.intro);
  SearchBox::Options o;
  o.hint = QStringLiteral("Search by number or name");
  o.margin = QMargins(S::sideMargin, 0, S::sideMargin, 0);
  o.controller = controller;
  o.onChanged = std::move(onChanged);
  parts.search = new SearchBox(std::move(o), parent);
  parts.search->setObjectName(searchName);
  parts.search->field()->setAccessibleName(QStringLiteral("Input search"));
  column->addWidget(parts.search);
  return parts;
}

TwoButtons twoButtonPanel(const QString& primaryText, const QString& primaryLabel, std::function<void()> onPrimary,
                          const QString& secondaryText, const QString& secondaryLabel, std::function<void()> onSecondary,
                          QWidget* parent) {
  TwoButtons b;
  b.panel = new QWidget(parent);
  b.panel->setObjectName(QStringLiteral("buttonPanel"));
  paintWhite(b.panel);
  auto* column = new QVBoxLayout(b.panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* divider = new QFrame(b.panel);
  divider->setFrameShape(QFrame::HLine);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background:%1;border:none").arg(ui::color(S::divider).name()));
  column->addWidget(divider);
  auto* rowBox = new QWidget(b.panel);
  // The divider's one pixel comes on top of this height, as the column has no margins or spacing.
  rowBox->setFixedHeight(S::buttonRowHeight);
  auto* row = new QHBoxLayout(rowBox);
  row->setContentsMargins(S::sideMargin, 0, S::sideMargin, 0);
  row->setSpacing(S::buttonGap);
  // This stretch and its twin after the buttons centre the pair in the row.
  row->addStretch(1);
  // An empty function is passed on as an empty ButtonAction, not wrapped into one that looks set;
  // that is how the button knows to show itself disabled.
  b.primary = AppButton::primary(onPrimary ? ButtonAction(std::move(onPrimary)) : ButtonAction(), primaryText,
                                 AppButton::PrimaryOptions{.semanticsLabel = primaryLabel, .size = ButtonSize::small});
  b.secondary = AppButton::secondary(onSecondary ? ButtonAction(std::move(onSecondary)) : ButtonAction(), secondaryText,
                                     AppButton::SecondaryOptions{.semanticsLabel = secondaryLabel, .size = ButtonSize::small});
  for (AppButton* btn : {b.primary, b.secondary}) {
    // The buttons are created without a parent, so the row's box takes them over here.
    btn->setParent(rowBox);
    row->addWidget(btn);
  }
  row->addStretch(1);
  column->addWidget(rowBox);
  return b;
}

QLabel* noContactsText(QWidget* parent) {
  QLabel* l = ui::styledLabel(QStringLiteral("Sorry, no contacts were found."), AppImportShareText::empty(), parent, true);
  l->setObjectName(QStringLiteral("emptyText"));
  // Centres the text inside the label only; the caller's layout decides how much room the label
  // gets.
  l->setAlignment(Qt::AlignCenter);
  return l;
}

}  // namespace contacts
