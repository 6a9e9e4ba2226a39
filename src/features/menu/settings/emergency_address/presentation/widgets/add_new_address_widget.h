#pragma once
// The dashed box "+ Add New Address" under the locations.

#include <QWidget>
#include <functional>

namespace emergency {

class AddNewAddressWidget : public QWidget {
  Q_OBJECT
 public:
  explicit AddNewAddressWidget(std::function<void()> onTap, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  std::function<void()> onTap_;
};

}  // namespace emergency
