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
  static PageCovers& instance();
  // `cover` counts as covering the page of its window whenever it is visible.
  static void mark(QWidget* cover);
  // A marked layer of the window of `w` is visible.
  static bool covered(const QWidget* w);

 Q_SIGNALS:
  // A marked layer was shown or hidden.
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace ui
