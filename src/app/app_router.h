#pragma once
// The router of the main window: a stack of pages built from the route table. Feature
// code registers the page factories; a route whose page is not registered yet shows a
// plain page with its name.

#include "app/navigation_table.h"
#include "core/json.h"
#include "core/navigation/location.h"
#include "core/navigation/navigator.h"

#include <QWidget>
#include <functional>
#include <map>


namespace app {

struct PageInput {
  core::navigation::Location location;
  Json extra;          // the navigation extra (an object; empty when absent or unreadable)
  qint64 viewKey = 0;  // fresh for every visit of a route that asks for it
};

using PageFactory = std::function<QWidget*(const PageInput&)>;

class AppRouter : public QWidget, public core::navigation::Navigator {
  Q_OBJECT
 public:
  explicit AppRouter(QWidget* parent = nullptr);
  ~AppRouter() override;

  static void registerPage(const QString& location, PageFactory factory);

  void go(const QString& location, const Json& extra = Json()) override;
  void push(const QString& location, const Json& extra = Json()) override;
  bool canPop() const override { return stack_.size() > 1; }
  void pop() override;
  QString location() const override;
  bool isMounted() const override { return true; }

  int depth() const { return static_cast<int>(stack_.size()); }
  QWidget* topPage() const { return stack_.empty() ? nullptr : stack_.back().page; }
  QStringList stackLocations() const;

 Q_SIGNALS:
  void locationChanged(const QString& location);

 private:
  struct Entry {
    QString location;
    QWidget* page;
  };
  QWidget* build(const QString& location, const Json& extra);
  void show();
  void addPage(QWidget* page);
  // Runs the route's enter transition on the page now on top.
  void enter(const QString& location, QWidget* page, QWidget* below, bool dropBelow);
  // Runs the leave transition, then deletes the page.
  void leave(const QString& location, QWidget* page);
  static std::map<QString, PageFactory>& factories();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  std::vector<Entry> stack_;
};

// The extra a details route reads: the object, or an empty record (logged) when it is not one.
Json readExtra(const QString& location, const Json& extra);

}  // namespace app
