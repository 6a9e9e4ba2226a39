#pragma once
// The modal layer above the home screen: a half-black layer over everything and the
// modal across the width, 60 below the top. A tap on the dark layer asks to dismiss.
// A modal may set the properties "barrierDismissible" (false: the tap is ignored),
// "barrierColor" (an ARGB value) and "centred" (placed in the middle).

#include <QPointer>
#include <QWidget>
#include <functional>

class ModalOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit ModalOverlay(QWidget* parent = nullptr);

  // Shows the modal (the overlay takes it) or, with none, hides the layer.
  void showModal(QWidget* modal);
  void hideModal();
  QWidget* modal() const { return modal_; }
  bool isShown() const { return isVisible() && modal_; }
  void setOnBarrierTap(std::function<void()> f) { onBarrierTap_ = std::move(f); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void place();
  QPointer<QWidget> modal_;
  std::function<void()> onBarrierTap_;
};
