#pragma once
// The 160-character warning: a white card with the amber alert, "Warning", the limit
// text and a close icon that calls onClose.

#include <QWidget>
#include <functional>

class IconTap;

namespace messages {

class LimitWarningOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit LimitWarningOverlay(std::function<void()> onClose, QWidget* parent = nullptr);
  IconTap* closeButton() const { return close_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  IconTap* close_ = nullptr;
};

}  // namespace messages
