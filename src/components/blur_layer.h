#pragma once
// A layer over a widget while a change is saved: the widget's picture blurred (a
// Gaussian of the given sigma), a centred spinner, and every tap and key taken.

#include <QWidget>

class BlurLayer : public QWidget {
  Q_OBJECT
 public:
  BlurLayer(QWidget* over, double sigma);

 protected:
  void mousePressEvent(QMouseEvent*) override {}
  void mouseReleaseEvent(QMouseEvent*) override {}
  void mouseDoubleClickEvent(QMouseEvent*) override {}
  void keyPressEvent(QKeyEvent*) override {}
};
