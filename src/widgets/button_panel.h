#pragma once
// The footer of two buttons of the filter panels: "Apply" and "Cancel", centred on a
// white band, each running the action its owner gives.

#include <QWidget>
#include <functional>

class AppButton;

class ButtonPanel : public QWidget {
 public:
  ButtonPanel(std::function<void()> onApply, std::function<void()> onCancel, QWidget* parent = nullptr);
  AppButton* applyButton() const { return apply_; }
  AppButton* cancelButton() const { return cancel_; }

 private:
  AppButton* apply_ = nullptr;
  AppButton* cancel_ = nullptr;
};
