#pragma once
// The home screen's fixed tab bar: five tabs, each with its icon and label at all
// times, the selected one in the accent colour, and a red dot for unread items.

#include <QWidget>
#include <array>
#include <functional>

class HomeTabBar : public QWidget {
  Q_OBJECT
 public:
  struct Tab {
    const char* label;
    const char* icon;
    const char* location;
  };
  static const std::array<Tab, 5>& tabs();

  explicit HomeTabBar(QWidget* parent = nullptr);
  void setSelected(int index);
  int selected() const { return selected_; }
  void setBadge(int index, bool on);
  bool badge(int index) const { return badges_[index]; }
  void setOnTap(std::function<void(int index)> f) { onTap_ = std::move(f); }
  // The area of a tab (for tests and taps).
  QRect tabRect(int index) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  int selected_ = 2;
  std::array<bool, 5> badges_{};
  std::function<void(int)> onTap_;
};
