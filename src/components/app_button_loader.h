#pragma once
// The small circular progress indicator of buttons and loaders: an arc that turns
// once a second on the time seam.

#include <QWidget>

#include "resources/app_style.h"

class Tween;

class AppButtonLoader : public QWidget {
  Q_OBJECT
 public:
  explicit AppButtonLoader(double size = AppSizes::loaderSize, Argb color = AppColors::purple,
                           double strokeWidth = AppSizes::loaderStroke, QWidget* parent = nullptr);

  double loaderSize() const { return size_; }
  Argb color() const { return color_; }
  double strokeWidth() const { return stroke_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  double size_;
  Argb color_;
  double stroke_;
  Tween* spin_;
};

// The shared 22-point purple spinner.
class LoaderSpinner : public AppButtonLoader {
  Q_OBJECT
 public:
  explicit LoaderSpinner(QWidget* parent = nullptr)
      : AppButtonLoader(AppSizes::spinnerSize, AppColors::purple, AppSizes::spinnerStroke, parent) {}
};
