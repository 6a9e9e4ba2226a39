#pragma once
// The layers that cover the page (the drawer, the modal layer, sheets, dialogs) and the
// floating controls that must stay under them: a floating control hides while a cover
// of its window is shown.

#include <QObject>

class QWidget;

namespace ui {

class PageCovers : public QObject {
  Q_OBJECT
 public:
  // Where a cover lies: among the pages (the drawer, the home screen's modal layer and
  // panels), which fill the window only while the pages have all of it; or over the whole
  // window (dialogs, sheets, drop-down lists), under which the page may stay as it is.
  enum class Reach { pages, window };
  static PageCovers& instance();
  // `cover` counts as covering the page of its window whenever it is visible.
  static void mark(QWidget* cover, Reach reach = Reach::pages);
  // A marked layer of the window of `w` is visible.
  static bool covered(const QWidget* w);
  // A marked layer among the pages of the window of `w` is visible.
  static bool coveredInPages(const QWidget* w);

 Q_SIGNALS:
  // A marked layer was shown or hidden.
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace ui
