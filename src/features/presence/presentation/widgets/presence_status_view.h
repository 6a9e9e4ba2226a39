#pragma once
// The own status in the drawer: a white box with the status icon, its label, a
// spinner while a change is on its way and the "more" icon; a tap opens the menu of
// Available, Busy and Offline, the current one checked. The spinner shows from the
// choice of a new status until the session is next emitted as fetched, or until the
// change is refused (the box then keeps the old status).

#include <QPointer>
#include <QWidget>
#include <functional>

#include "bloc/user_state.h"

class AppButtonLoader;
class DialogLayer;
class QLabel;

namespace presence {

class OwnPresence;

class PresenceStatusView : public QWidget {
  Q_OBJECT
 public:
  struct Ports {
    std::function<void(const QString& event)> track;  // analytics
  };
  PresenceStatusView(OwnPresence* own, Ports ports = {}, QWidget* parent = nullptr);

  bool isUpdating() const { return isUpdating_; }
  // The status of the last build and the label it shows.
  bloc::UserPresenceStatusEnum shownStatus() const { return shown_; }
  QString shownLabel() const;
  AppButtonLoader* spinner() const { return spinner_; }
  // The open menu, or none.
  DialogLayer* menu() const;
  int builds() const { return builds_; }

  void openMenu();
  // What choosing a menu item does.
  void choose(bloc::UserPresenceStatusEnum status);

  // The menu's items, in order.
  static const std::vector<bloc::UserPresenceStatusEnum>& menuStatuses();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void rebuild();
  QRect box() const;
  QPointer<OwnPresence> own_;
  Ports ports_;
  bool isUpdating_ = false;
  bloc::UserPresenceStatusEnum shown_ = bloc::UserPresenceStatusEnum::NONE;
  QLabel* icon_ = nullptr;
  QLabel* label_ = nullptr;
  AppButtonLoader* spinner_ = nullptr;
  QPointer<DialogLayer> menu_;
  int builds_ = 0;
};

}  // namespace presence
