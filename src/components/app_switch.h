#pragma once
// The on/off switch: shows the value it is given and asks for the opposite on a
// tap. ToggleItem is its labelled settings row.

#include <QWidget>
#include <functional>

#include "resources/app_style.h"

class AppSwitch : public QWidget {
  Q_OBJECT
 public:
  AppSwitch(bool value, bool isEnabled, std::function<void(bool)> onChanged, QWidget* parent = nullptr);

  bool value() const { return value_; }
  bool isSwitchEnabled() const { return enabled_; }
  Argb trackColor() const;
  QRect knobRect() const;
  QSize sizeHint() const override { return {AppSizes::switchWidth, AppSizes::switchHeight}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void tap();
  bool value_;
  bool enabled_;
  std::function<void(bool)> onChanged_;
};

class ToggleItem : public QWidget {
  Q_OBJECT
 public:
  ToggleItem(const QString& label, bool value, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
  AppSwitch* toggle() const { return switch_; }

 private:
  AppSwitch* switch_;
};
