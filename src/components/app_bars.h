#pragma once
// The title bars of the pages: KestrelioAppBar (tab pages and their details),
// KAppBar (full-window pages), KAppBarClose (slide-up panels), AppbarNavigateModal
// (the profile editor sheet) and KAppbarSafeArea (a blank spacer).

#include <QList>
#include <QWidget>
#include <functional>

#include "resources/app_style.h"

class QLabel;
class IconTap;

namespace app_bars {
// Who opens the drawer for a menu icon (the home screen, while it is shown).
void setDrawerOpener(std::function<void(QWidget* context)> open);
// Screen analytics ("Settings" for the menu icon); nothing while unset.
void setScreenReporter(std::function<void(const QString& screen)> report);
void reportScreen(const QString& screen);
// Whether the live feed asks the bars to stand 6 lower.
void setLiveFeedAdjust(std::function<bool()> adjust);
}  // namespace app_bars

class KestrelioAppBar : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString title{};
    bool backMode = false;
    bool centreTitle = false;
    QWidget* titleView = nullptr;
    QList<QWidget*> actions{};
    std::function<void()> backAction{};
  };
  explicit KestrelioAppBar(Options options, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  IconTap* leading() const { return leading_; }
  QLabel* titleLabel() const { return title_; }
  int lowering() const { return lowering_; }

 private:
  Options options_;
  IconTap* leading_ = nullptr;
  QLabel* title_ = nullptr;
  int lowering_ = 0;
};

class KAppBar : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString title{};
    QWidget* titleView = nullptr;
    QList<QWidget*> actions{};
    std::function<void()> backAction{};
    int height = AppHomeStyle::appBarHeight;
    bool centreTitle = false;
    int titleSpacing = 0;
    QString backButtonLabel{};
    bool topPadding = false;
  };
  explicit KAppBar(Options options, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  IconTap* back() const { return back_; }

 private:
  Options options_;
  IconTap* back_ = nullptr;
};

class KAppBarClose : public QWidget {
  Q_OBJECT
 public:
  KAppBarClose(const QString& title, const QString& subtitle = {}, const QString& titleLabel = {}, bool compact = false,
               QWidget* parent = nullptr);
  QSize sizeHint() const override;
  int preferredHeight() const;
  IconTap* closeButton() const { return close_; }

 private:
  bool hasSubtitle_;
  IconTap* close_ = nullptr;
};

class AppbarNavigateModal : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString title{};
    Qt::Alignment titleAlignment = Qt::AlignCenter;
    std::function<void()> action{};
    QString actionLabel{};
    bool busy = false;
  };
  explicit AppbarNavigateModal(Options options, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QWidget* actionView() const { return action_; }

 private:
  QWidget* action_ = nullptr;
};
// The navigate bar's only form.
using KAppBarNavigate = AppbarNavigateModal;

class KAppbarSafeArea : public QWidget {
  Q_OBJECT
 public:
  explicit KAppbarSafeArea(bool on, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  int preferredHeight() const { return on_ ? AppHomeStyle::safeAreaPreferred : 0; }

 private:
  bool on_;
};
