#pragma once
// The card of the other call of a two-call situation, placed under the connected and
// connecting views: "CALL ON HOLD", who it is, and the merge, swap and hang-up
// buttons the view gives, judged on the current call.

#include "features/dial/presentation/widgets/in_call/in_call_ports.h"

#include <QWidget>
#include <functional>

namespace dial {

class Add2CallConnectingHoldBadge : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> swap;
    std::function<void()> hangUp;
    std::function<void()> merge;
    std::function<void()> tap;
  };
  // `current`: the current call of the latest call state.
  Add2CallConnectingHoldBadge(const QString& name, const QString& number, Actions actions, const CallFacts& current,
                              QWidget* parent = nullptr);

  // The hang-up button's icon.
  QString hangUpAsset() const { return hangUpAsset_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> tap_;
  QString hangUpAsset_;
};

}  // namespace dial
