#pragma once
// A layer that floats a card over the pages (the call card): it tells where the card
// rests, so the pages under it can leave that band free instead of lying under it.

#include <QRect>
#include <QWidget>

class FloatingCardLayer : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  // Where the card rests, in this layer's coordinates; empty while no card is shown. It
  // changes when the card comes, goes or settles after a drag, never during one.
  virtual QRect restingCard() const = 0;

 Q_SIGNALS:
  void restingCardChanged();
};
