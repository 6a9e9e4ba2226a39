#pragma once
// Pieces the import and sharing pages and the import-type sheet share: the button
// panel (a divider over a row 74 high of a small primary and a small secondary
// button), the centred empty text, and the page frame's plain line of text.

#include <QWidget>
#include <functional>

class AppButton;
class QLabel;

namespace contacts {

struct TwoButtons {
  QWidget* panel = nullptr;
  AppButton* primary = nullptr;
  AppButton* secondary = nullptr;
};

// onPrimary empty: the primary button shows its disabled look.
TwoButtons twoButtonPanel(const QString& primaryText, const QString& primaryLabel, std::function<void()> onPrimary,
                          const QString& secondaryText, const QString& secondaryLabel, std::function<void()> onSecondary,
                          QWidget* parent);

QLabel* noContactsText(QWidget* parent);

// A white ground for a page or panel.
void paintWhite(QWidget* w);

}  // namespace contacts
