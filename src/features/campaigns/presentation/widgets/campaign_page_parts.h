#pragma once
// What the campaign pages are built of alike: a white page with its column, and the
// list view inside the page's side margins.

#include "resources/app_style.h"

#include <QWidget>
#include <optional>

class QListView;
class QVBoxLayout;

namespace campaigns {

// Paints the page white and gives its column, without margins or spacing.
QVBoxLayout* whitePageColumn(QWidget* page);
// A frameless list scrolled by pixels, without selection, of rows of one height,
// inside a holder with the page's side margins.
QListView* paddedList(QWidget* holder);

// Fills the widget with rounded corners, inside a thin border when one is given.
void paintRounded(QWidget* w, Argb fill, std::optional<Argb> border, double radius);

// A plain box drawn that way (chips, menu cards).
class RoundedBox : public QWidget {
 public:
  RoundedBox(Argb fill, std::optional<Argb> border, double radius, QWidget* parent = nullptr)
      : QWidget(parent), fill_(fill), border_(border), radius_(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override { paintRounded(this, fill_, border_, radius_); }

 private:
  Argb fill_;
  std::optional<Argb> border_;
  double radius_;
};

}  // namespace campaigns
