#pragma once
// The side drawer: the profile block, the links to settings, CRM settings, voicemail
// and help, the sign-out entry with its confirmation, the presence selector and the
// version line. Rebuilt whenever the user changes.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "features/home/presentation/bloc/home_ports.h"

class QVBoxLayout;
class AppButtonLoader;

namespace bloc {
class AppBloc;
}

// One entry: the content, the chevron at the right end (arrow), a bottom line (border).
class DrawerMenuItem : public QWidget {
  Q_OBJECT
 public:
  DrawerMenuItem(QWidget* content, std::function<void()> onTap, bool arrow = true, bool border = true,
                 QWidget* parent = nullptr);
  void setTrailing(QWidget* w);
  bool hasArrow() const { return arrow_; }
  void tap();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  std::function<void()> onTap_;
  bool arrow_;
  bool border_;
  class QHBoxLayout* row_;
  QWidget* chevron_ = nullptr;
};
DrawerMenuItem* menuItem(QWidget* content, std::function<void()> onTap, bool arrow = true, bool border = true,
                         const QString& key = {});
QWidget* myProfileMenuItem(const QString& label, const QString& iconAsset);

class KestrelioDrawer : public QWidget {
  Q_OBJECT
 public:
  struct Entry {
    const char* label;
    const char* icon;
    const char* location;
    const char* screen;
  };
  // The four link entries below the profile block.
  static const std::vector<Entry>& links();
  // The presence selector (PresenceStatusView) for a user id; nothing while unset.
  static void setPresenceView(std::function<QWidget*(const QString& userId, QWidget* parent)> f);
  // The own avatar's corner view (UserPresenceStatusIndicator) of a size; none while unset.
  static void setAvatarIndicator(std::function<QWidget*(QSizeF size)> f);

  // onClose closes the drawer (the home screen's closeDrawer).
  KestrelioDrawer(bloc::AppBloc* app, home::DrawerUserSource* users, home::HomeStartPorts ports,
                  std::function<void()> onClose, QWidget* parent = nullptr);
  ~KestrelioDrawer() override;

  DrawerMenuItem* item(const QString& key) const;
  AppButtonLoader* logoutSpinner() const { return spinner_; }
  QString versionLine() const;
  int builds() const { return builds_; }
  static QString versionText();

 protected:
  void paintEvent(QPaintEvent*) override;
  // Presses inside the drawer stay there (they do not reach the scrim behind it).
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void rebuild();
  void updateLogout();
  void showLogoutConfirmation();
  QPointer<bloc::AppBloc> app_;
  QPointer<home::DrawerUserSource> users_;
  home::HomeStartPorts ports_;
  std::function<void()> onClose_;
  QWidget* body_ = nullptr;
  DrawerMenuItem* logout_ = nullptr;
  AppButtonLoader* spinner_ = nullptr;
  int builds_ = 0;
};
