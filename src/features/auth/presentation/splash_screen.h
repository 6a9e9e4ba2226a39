#pragma once
// The picture of the start route: the logo on the brand purple, growing from 1.0 to
// 1.5 times its size over 4 s (ease-out), then held. It decides nothing.

#include <QWidget>

class Tween;

namespace auth {

class SplashScreen : public QWidget {
  Q_OBJECT
 public:
  explicit SplashScreen(QWidget* parent = nullptr);
  // The logo's present scale.
  double scale() const;
  // The logo's present size in logical pixels.
  double logoSize() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Tween* controller_ = nullptr;
};

}  // namespace auth
