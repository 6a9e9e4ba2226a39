#pragma once
// What the home screen and its drawer read from and tell the features that are not
// part of the shell: the signed-in user, the start-up steps, the presence selector
// and the panel contents. Each is optional; an empty one does nothing.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace home {

// The user as the drawer shows it.
struct DrawerUser {
  QString id;
  QString fullName;
  QString companyName;  // empty when the user has none
  QString imageUrl;     // empty when the user has no picture
  friend bool operator==(const DrawerUser&, const DrawerUser&) = default;
};

// The drawer's view of the user holder: the user and whether it has been fetched.
class DrawerUserSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  const std::optional<DrawerUser>& user() const { return user_; }
  bool fetched() const { return fetched_; }
  void setUser(std::optional<DrawerUser> u) {
    if (u == user_) return;
    user_ = std::move(u);
    Q_EMIT userChanged();
  }
  void setFetched(bool f) {
    if (f == fetched_) return;
    fetched_ = f;
    Q_EMIT fetchStatusChanged(f);
  }
  // The source the program's drawer reads (the sign-in feature feeds it).
  static DrawerUserSource& instance() {
    static DrawerUserSource s;
    return s;
  }

 Q_SIGNALS:
  void userChanged();
  void fetchStatusChanged(bool fetched);

 private:
  std::optional<DrawerUser> user_;
  bool fetched_ = false;
};

struct HomeStartPorts {
  // "[Home Screen] Realm storage lengths: ..." reads these counts (-1 = unknown: 0 printed).
  std::function<int()> storedContacts, storedCalls, storedQueueCalls, storedTeammates;
  std::function<void()> startContactSync;           // StartSyncEvent to the shell's ContactBloc
  std::function<void()> loadTeammates;              // LoadTeammates to the shell's TeammateBloc
  std::function<void()> registerSmsThreadsController;  // a new controller, registered process-wide
  std::function<QString()> storedUserId;            // for the presence selector
};

// The ports the program's home screen is built with; the owning features fill their
// fields before the first tab page is shown.
inline HomeStartPorts& startPorts() {
  static HomeStartPorts p;
  return p;
}

}  // namespace home
