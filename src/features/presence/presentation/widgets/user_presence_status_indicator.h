#pragma once
// The signed-in user's presence dot, for the own avatar's corner: an IndicatorDot in
// the colour of the session's status, kept `margin` inside its area, repainted only
// when the status it shows changes.

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include "bloc/user_state.h"

class IndicatorDot;

namespace presence {

class OwnPresence;

class UserPresenceStatusIndicator : public QWidget {
  Q_OBJECT
 public:
  UserPresenceStatusIndicator(OwnPresence* own, QSizeF size, QMargins margin = {}, QWidget* parent = nullptr);
  bloc::UserPresenceStatusEnum shownStatus() const { return shown_; }
  IndicatorDot* dot() const { return dot_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void refresh();
  QPointer<OwnPresence> own_;
  QMargins margin_;
  IndicatorDot* dot_;
  bloc::UserPresenceStatusEnum shown_ = bloc::UserPresenceStatusEnum::NONE;
};

}  // namespace presence
