#pragma once
// What the campaign pages are built of alike: a white page with its column, and the
// list view inside the page's side margins.

class QListView;
class QVBoxLayout;
class QWidget;

namespace campaigns {

// Paints the page white and gives its column, without margins or spacing.
QVBoxLayout* whitePageColumn(QWidget* page);
// A frameless list scrolled by pixels, without selection, of rows of one height,
// inside a holder with the page's side margins.
QListView* paddedList(QWidget* holder);

}  // namespace campaigns
