#pragma once
// A tappable icon (clear crosses, close crosses, the filter icon). It never takes
// the keyboard focus, so tapping it does not first blur the field it belongs to.

#include <QAbstractButton>
#include <functional>
#include <optional>

#include "resources/app_style.h"

class IconTap : public QAbstractButton {
  Q_OBJECT
 public:
  IconTap(QString asset, QSize iconSize, QSize boxSize, std::optional<Argb> tint = std::nullopt,
          QWidget* parent = nullptr);

  void setTint(std::optional<Argb> tint);
  std::optional<Argb> tint() const { return tint_; }
  QString asset() const { return asset_; }
  void setAsset(const QString& asset);
  QSize sizeHint() const override { return box_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString asset_;
  QSize icon_;
  QSize box_;
  std::optional<Argb> tint_;
};
