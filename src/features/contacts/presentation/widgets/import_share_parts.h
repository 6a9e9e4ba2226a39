#pragma once
// Pieces the import and sharing pages and the import-type sheet share: the intro line
// and search field under a page's header, the button panel (a divider over a row 74
// high of a small primary and a small secondary button), the centred empty text, and
// the page frame's plain line of text.

#include <QWidget>
#include <functional>

class AppButton;
class QLabel;
class QVBoxLayout;
class SearchBox;
class TextController;

namespace contacts {

struct TwoButtons {
  QWidget* panel = nullptr;
  AppButton* primary = nullptr;
  AppButton* secondary = nullptr;
};

// Added to `column` under the header: the intro (plain text) and the list's search
// ("Search by number or name", read out as "Input search").
struct IntroAndSearch {
  QLabel* intro = nullptr;
  SearchBox* search = nullptr;
};
IntroAndSearch addIntroAndSearch(QVBoxLayout* column, const QString& intro, TextController* controller,
                                 std::function<void(const QString&)> onChanged, const QString& searchName,
                                 QWidget* parent);

// onPrimary empty: the primary button shows its disabled look.
TwoButtons twoButtonPanel(const QString& primaryText, const QString& primaryLabel, std::function<void()> onPrimary,
                          const QString& secondaryText, const QString& secondaryLabel, std::function<void()> onSecondary,
                          QWidget* parent);

QLabel* noContactsText(QWidget* parent);

// A white ground for a page or panel.
void paintWhite(QWidget* w);

}  // namespace contacts
