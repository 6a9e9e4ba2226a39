#pragma once
// The holder that lets a call card float: placed 8 px from the left of its area at
// the height its state holder gives, moved by vertical drags that may start anywhere
// on the card, snapped to the nearer end on release (animated, 300 ms on the time
// seam), and sent to the other end by its handle.

#include "features/dial/presentation/blocs/draggable_button/draggable_button_bloc.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class Tween;

namespace dial {

class DraggableFloatingActionButton : public QWidget {
  Q_OBJECT
 public:
  // `area`: the badge area whose height bounds the drag.
  DraggableFloatingActionButton(QWidget* card, QWidget* area, QPointF initialOffset, QWidget* parent = nullptr);
  ~DraggableFloatingActionButton() override;

  // A new card for the same badge: the position is kept.
  void setCard(QWidget* card);
  QWidget* card() const { return card_; }
  QWidget* handle() const { return handle_; }
  DraggableButtonBloc& bloc() { return *bloc_; }
  // Where the card is drawn now (top in the area).
  int shownY() const { return y(); }
  bool isAnimating() const;
  // Places the card for the area's current width.
  void relayout();

 Q_SIGNALS:
  void placed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  void follow(const DraggableButtonState& state);
  void moveTo(int y);
  void watch(QObject* o);
  double areaHeight() const;
  void onHandle();

  QPointer<QWidget> area_;
  QWidget* card_ = nullptr;
  QWidget* handle_ = nullptr;
  std::unique_ptr<DraggableButtonBloc> bloc_;
  Tween* snap_ = nullptr;
  double snapFrom_ = 0;
  double snapTo_ = 0;
  QPointF pressAt_;
  QPointF lastAt_;
  double travelled_ = 0;
  bool pressed_ = false;
  // A mouse event a child ignored reaches its parents too: each is handled once.
  struct Seen {
    int type = 0;
    quint64 timestamp = 0;
    QPointF at;
  } seen_;
};

}  // namespace dial
