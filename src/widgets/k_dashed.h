#pragma once
// A child inside a dashed rounded outline (the empty avatar slot), and the painter
// of dashed outlines and lines.

#include <QPointer>
#include <QWidget>
#include <optional>

#include "resources/app_style.h"

class DottedLinePainter {
 public:
  Argb color = AppColors::dashed;
  double dashLength = AppSizes::dashLength;
  double gapLength = AppSizes::dashGap;
  double strokeWidth = AppSizes::dashStroke;
  double radius = 0;
  bool isShape = true;

  // Outline mode dashes the rounded rectangle of the area; line mode dashes the
  // longer side, and draws nothing when fewer than two dashes fit.
  void paint(QPainter& p, const QSizeF& size) const;
  // Dashes of line mode along a length.
  int lineDashCount(double length) const;
};

class KDashed : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    Argb color = AppColors::dashed;
    double width = 150;
    double height = 150;
    double strokeWidth = AppSizes::dashStroke;
    double dashLength = AppSizes::dashLength;
    double gapLength = AppSizes::dashGap;
    double borderRadius = 0;
  };
  KDashed(QWidget* child, Options options, QWidget* parent = nullptr);

  // The child's measured size, none before the first measurement.
  std::optional<QSize> measured() const { return measured_; }
  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void measure();
  QRect outlineRect() const;
  QPointer<QWidget> child_;
  QWidget* outline_;
  Options options_;
  std::optional<QSize> measured_;
};
