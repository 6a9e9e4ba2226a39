#pragma once
// The router of the main window: a stack of pages built from the route table. Feature
// code registers the page factories; a route whose page is not registered yet shows a
// plain page with its name.

#include "app/navigation_table.h"
#include "core/json.h"
#include "core/navigation/location.h"
#include "core/navigation/navigator.h"

#include <QPointer>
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

// The frame around the pages of the shell's navigator (the home screen): the frame
// itself and the area inside it where those pages stand.
struct ShellFrame {
  QWidget* frame = nullptr;
  QWidget* content = nullptr;
};
using ShellFrameFactory = std::function<ShellFrame()>;

class AppRouter : public QWidget, public core::navigation::Navigator {
  Q_OBJECT
 public:
  explicit AppRouter(QWidget* parent = nullptr);
  ~AppRouter() override;

  static void registerPage(const QString& location, PageFactory factory);
  static bool hasPage(const QString& location);
  // Shell routes are shown inside the frame while one stands on the stack; the frame
  // lives from the first shell page to the last (unset: every page stands alone).
  static void setShellFrame(ShellFrameFactory factory);
  // Runs with each new frame, after it is made: the state holders that live as long
  // as the shell are made here, as the frame's children.
  static void addShellFrameHook(std::function<void(QWidget* frame)> hook);
  QWidget* shellFrame() const { return frame_.frame; }

  void go(const QString& location, const Json& extra = Json()) override;
  void push(const QString& location, const Json& extra = Json()) override;
  bool canPop() const override { return stack_.size() > 1; }
  void pop() override;
  void pushForResult(const QString& location, const Json& extra, ResultHandler onResult) override;
  void popWithResult(const Json& result) override;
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
    bool shell = false;
    ResultHandler onResult{};  // who waits for this page's result
  };
  // Calls the handlers of the entries removed, with the result for the topmost one.
  static void answer(std::vector<Entry>& removed, const Json& result);
  QWidget* build(const QString& location, const Json& extra);
  void show();
  void addPage(QWidget* page, bool shell = false);
  bool isShell(const QString& location) const;
  QWidget* ensureFrame();
  // Drops the frame once no shell page is left on the stack.
  void pruneFrame();
  // Runs the route's enter transition on the page now on top.
  void enter(const QString& location, QWidget* page, QWidget* below, bool dropBelow, bool plain = false);
  // Runs the leave transition, then deletes the page.
  void leave(const QString& location, QWidget* page);
  // Calls off the enter transition of a page that leaves before it has ended.
  void cancelEntrance(QWidget* page);
  static std::map<QString, PageFactory>& factories();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  std::vector<Entry> stack_;
  struct {
    QPointer<QWidget> frame;
    QPointer<QWidget> content;
  } frame_;
};

// The extra a details route reads: the object, or an empty record (logged) when it is not one.
Json readExtra(const QString& location, const Json& extra);

}  // namespace app
