#pragma once
// The compact cards of a call shown away from the KEYPAD tab: the inbound card
// (answer, decline, merge) and the outbound card (hang up). A tap elsewhere on a
// card runs its tap action.

#include "features/dial/presentation/widgets/in_call/in_call_ports.h"

#include <QWidget>
#include <functional>

class QHBoxLayout;

namespace dial {

class CallBadgeCard : public QWidget {
  Q_OBJECT
 public:
  // The name shown ("Unknown Caller" for an empty one).
  QString shownName() const { return shownName_; }
  bool numberBold() const { return numberBold_; }

 protected:
  CallBadgeCard(const QString& header, const QString& name, const QString& number, std::function<void()> tap,
                int contentLeft, QWidget* parent);
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  QHBoxLayout* buttons_ = nullptr;

 private:
  std::function<void()> tap_;
  QString shownName_;
  bool numberBold_ = false;
};

class InboundCallBadge : public CallBadgeCard {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> accept;
    std::function<void()> decline;
    std::function<void()> merge;
    std::function<void()> tap;
  };
  // `current`: the current call of the latest state; `twoCalls`: it lists two calls or more.
  InboundCallBadge(const QString& name, const QString& number, Actions actions, const CallFacts& current, bool twoCalls,
                   QWidget* parent = nullptr);
  QString declineAsset() const { return declineAsset_; }
  int buttonSize() const { return buttonSize_; }

 private:
  QString declineAsset_;
  int buttonSize_ = 0;
};

class OutboundCallBadge : public CallBadgeCard {
  Q_OBJECT
 public:
  OutboundCallBadge(const QString& name, const QString& number, std::function<void()> hangUp, std::function<void()> tap,
                    QWidget* parent = nullptr);
};

}  // namespace dial
