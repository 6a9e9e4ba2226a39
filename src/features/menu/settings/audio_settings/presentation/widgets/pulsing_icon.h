#pragma once
// The record icon, its colour moving from black to the accent colour and back, 400 ms
// each way, for as long as it is on screen (frames on the time seam).

#include "core/time/clock.h"
#include "resources/audio_settings_style.h"

#include <QWidget>

class PulsingIcon : public QWidget {
  Q_OBJECT
 public:
  explicit PulsingIcon(QWidget* parent = nullptr);
  // The colour drawn now.
  Argb currentColor() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  qint64 start_ = 0;
  core::time::Timer frames_;
};
