/*
 * Keeps the main window's pages as a stack of widgets and animates the change from one to the
 * next. A "go" replaces the whole stack with the target and its parents, a push adds one page and
 * a pop removes the top one; each changes the stack first, then runs the transition and emits
 * locationChanged. A page can therefore still be on screen after its entry is gone, and it is
 * deleted later. Shell pages share one frame, which is made for the first of them and dropped when
 * the stack holds none. The page factories, the frame factory and the frame hooks are static, so
 * they are shared between routers and can be set before one exists.
 */
#include "app/app_router.h"

#include "core/time/clock.h"
#include "loggers/app_logger.h"
#include "resources/app_style.h"

#include <QDateTime>
#include <utility>
#include <QLabel>
#include "components/tween.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <vector>

namespace app {

using core::navigation::Location;

// A function-local static is built on first use, so registration doesn't depend on the order in
// which other statics are initialised.
std::map<QString, PageFactory>& AppRouter::factories() {
  static std::map<QString, PageFactory> f;
  return f;
}

// Registering a location again replaces its factory. The key is compared with the parsed path in
// build, so register the path alone.
void AppRouter::registerPage(const QString& location, PageFactory factory) { factories()[location] = std::move(factory); }
bool AppRouter::hasPage(const QString& location) { return factories().count(location) > 0; }

namespace {
ShellFrameFactory& shellFrameFactory() {
  static ShellFrameFactory f;
  return f;
}
}  // namespace

void AppRouter::setShellFrame(ShellFrameFactory factory) { shellFrameFactory() = std::move(factory); }

namespace {
std::vector<std::function<void(QWidget*)>>& shellFrameHooks() {
  static std::vector<std::function<void(QWidget*)>> h;
  return h;
}
}  // namespace

// Reaches only frames made from now on; a frame that already stands is not passed to the new hook.
void AppRouter::addShellFrameHook(std::function<void(QWidget* frame)> hook) { shellFrameHooks().push_back(std::move(hook)); }

bool AppRouter::isShell(const QString& location) const {
  // Without a frame factory no page counts as a shell page. This also keeps ensureFrame from
  // calling an empty function, which would throw.
  if (!shellFrameFactory()) return false;
  const RouteEntry* e = findRoute(Location::parse(location).path);
  return e && e->navigator == RouteNavigator::Shell;
}

// Makes the frame on first need and returns the area where shell pages stand. It stays hidden
// until enter shows it, and the hooks run once frame_ is set and the frame has its parent and
// size.
QWidget* AppRouter::ensureFrame() {
  if (!frame_.frame) {
    const ShellFrame f = shellFrameFactory()();
    frame_.frame = f.frame;
    frame_.content = f.content;
    f.frame->setParent(this);
    f.frame->setGeometry(rect());
    f.frame->hide();
    for (const auto& hook : shellFrameHooks()) hook(f.frame);
  }
  return frame_.content;
}

void AppRouter::pruneFrame() {
  if (!frame_.frame) return;
  // One shell page anywhere on the stack is enough to keep the frame, even when other pages cover
  // it.
  for (const auto& e : stack_)
    if (e.shell) return;
  frame_.frame->hide();
  frame_.frame->deleteLater();
  // Cleared at once because deleteLater waits for the event loop; otherwise ensureFrame could put
  // a new page into a frame about to be deleted.
  frame_.frame = nullptr;
  frame_.content = nullptr;
}

AppRouter::AppRouter(QWidget* parent) : QWidget(parent) {}

void AppRouter::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (frame_.frame) frame_.frame->setGeometry(rect());
  // Measured against each page's own parent: the content area for shell pages, the router itself
  // for the others.
  for (auto& entry : stack_) entry.page->setGeometry(entry.page->parentWidget()->rect());
}

void AppRouter::addPage(QWidget* page, bool shell) {
  QWidget* parent = shell ? ensureFrame() : this;
  page->setParent(parent);
  page->setGeometry(parent->rect());
  // The filled background keeps the page below from showing through while this one slides over it.
  page->setAutoFillBackground(true);
  page->hide();
}

namespace {
// A path that is not in the route table slides.
RouteTransition transitionOf(const QString& location) {
  const RouteEntry* e = findRoute(Location::parse(location).path);
  return e ? e->transition : RouteTransition::Slide;
}
}  // namespace

// Shows the new page and settles what becomes of the one below: dropBelow deletes it (after a
// "go"), otherwise it is kept for a later pop. Setting plain skips the animation whatever the
// route says.
void AppRouter::enter(const QString& location, QWidget* shown, QWidget* below, bool dropBelow, bool plain) {
  shown->setGeometry(shown->parentWidget()->rect());
  shown->show();
  shown->raise();
  // A shell page coming from outside the frame brings the frame with it.
  QWidget* page = shown;
  const bool inFrame = frame_.content && shown->parentWidget() == frame_.content;
  if (inFrame) {
    frame_.frame->show();
    frame_.frame->raise();
    // Between two shell pages only the page moves and the frame stands still. When the page below
    // is outside the frame, or there is none, the frame is what gets animated.
    if (!below || below->parentWidget() != frame_.content.data()) page = frame_.frame;
  }
  const RouteTransition t = plain ? RouteTransition::Plain : transitionOf(location);
  // The page below is hidden (kept on the stack) or, after a "go", deleted; a page
  // leaving the frame from below hides the whole frame.
  QPointer<AppRouter> self(this);
  // Runs at the end of the transition. Pruning waits until here so that an old shell page keeps
  // its frame on screen while a page from outside the frame covers it.
  auto done = [self, dropBelow, inFrame](QWidget* under) {
    if (!self) return;
    if (under) {
      const bool underInFrame = self->frame_.content && under->parentWidget() == self->frame_.content.data();
      if (dropBelow) under->deleteLater();
      else if (underInFrame && !inFrame) self->frame_.frame->hide();
      else under->hide();
    }
    self->pruneFrame();
  };
  // With no width yet there is no distance to slide, so the change is finished at once.
  if (t == RouteTransition::Plain || width() <= 0) {
    done(below);
    return;
  }
  QPointer<QWidget> p(page);
  QPointer<QWidget> under(below);
  // Named for the page it brings in, so a close before its end can call it off.
  const auto entrance = [shown](Tween* tween) {
    tween->setObjectName(QStringLiteral("routerEntrance"));
    tween->setProperty("kqEntering", QVariant::fromValue(static_cast<QObject*>(shown)));
    return tween;
  };
  if (t == RouteTransition::Slide) {
    // In from one full width to the right, ease-out-cubic, 250 ms.
    auto* tween = entrance(new Tween(AppShellStyle::slideInMs, QEasingCurve::OutCubic, page));
    page->move(width(), 0);
    // The offset shrinks from the full width to zero: at a width of 800, v = 0.25 puts the page at
    // x = 600 and v = 1 at x = 0.
    connect(tween, &Tween::valueChanged, page, [this, p](double v) {
      if (p) p->move(static_cast<int>(std::lround((1.0 - v) * width())), 0);
    });
    connect(tween, &Tween::finished, page, [p, under, tween, done] {
      if (p) p->move(0, 0);
      done(under);
      tween->deleteLater();
    });
    tween->forward();
  } else {
    auto* effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(0);
    page->setGraphicsEffect(effect);
    auto* tween = entrance(new Tween(AppShellStyle::fadeMs, QEasingCurve::Linear, page));
    connect(tween, &Tween::valueChanged, effect, [effect](double v) { effect->setOpacity(v); });
    connect(tween, &Tween::finished, page, [p, under, tween, done] {
      // Removing the effect also deletes it, so the page is painted directly again once it is
      // fully opaque.
      if (p) p->setGraphicsEffect(nullptr);
      done(under);
      tween->deleteLater();
    });
    tween->forward();
  }
}

void AppRouter::cancelEntrance(QWidget* page) {
  // Its end would hide the page below, which is the one on top again now.
  for (QWidget* holder : {page, frame_.frame.data()}) {
    // The tween is a child of whatever it moves, which is either the page or the frame, so both
    // are searched.
    if (!holder) continue;
    for (Tween* t : holder->findChildren<Tween*>(QStringLiteral("routerEntrance"), Qt::FindDirectChildrenOnly)) {
      // A tween on the frame may be bringing in a different page; that one must run on.
      if (t->property("kqEntering").value<QObject*>() != page) continue;
      t->stop();
      t->deleteLater();
      if (holder != page) {  // the frame came in with the page: it stays, whole and in place
        holder->move(0, 0);
        holder->setGraphicsEffect(nullptr);
      }
    }
  }
}

// Expects the entry to be off the stack already, so that pruneFrame counts only the pages that
// remain. The entrance is called off first, or two tweens would pull at the same page.
void AppRouter::leave(const QString& location, QWidget* page) {
  cancelEntrance(page);
  const RouteTransition t = transitionOf(location);
  if (t == RouteTransition::Plain || width() <= 0) {
    page->deleteLater();
    pruneFrame();
    return;
  }
  page->raise();
  QPointer<QWidget> p(page);
  const int ms = t == RouteTransition::Slide ? AppShellStyle::slideOutMs : AppShellStyle::fadeMs;
  auto* tween = new Tween(ms, t == RouteTransition::Slide ? QEasingCurve::OutCubic : QEasingCurve::Linear, page);
  QGraphicsOpacityEffect* effect = nullptr;
  if (t == RouteTransition::Fade) {
    effect = new QGraphicsOpacityEffect(page);
    page->setGraphicsEffect(effect);
  }
  // The reverse of the entrance: at a width of 800, v = 0.25 gives x = 200, or an opacity of 0.75
  // for a fade. Whether an effect was made decides which of the two applies.
  connect(tween, &Tween::valueChanged, page, [this, p, effect](double v) {
    if (!p) return;
    if (effect) effect->setOpacity(1.0 - v);
    else p->move(static_cast<int>(std::lround(v * width())), 0);
  });
  connect(tween, &Tween::finished, page, [p] {
    if (p) p->deleteLater();
  });
  pruneFrame();
  tween->forward();
}

AppRouter::~AppRouter() {
  // A router that has already been replaced must not unregister its successor.
  if (core::navigation::router() == this) core::navigation::setRouter(nullptr);
}

// The result is an object whatever comes in: null turns into {} silently, while an array or a
// string turns into {} with a log line.
Json readExtra(const QString& location, const Json& extra) {
  if (extra.is_null()) return Json::object();
  if (!extra.is_object()) {
    app_logger::Log::e(QStringLiteral("Router: unreadable extra for ") + location);
    return Json::object();
  }
  return extra;
}

QWidget* AppRouter::build(const QString& location, const Json& extra) {
  const Location loc = Location::parse(location);
  PageInput in;
  in.location = loc;
  in.extra = readExtra(loc.path, extra);
  // Microseconds to milliseconds: 1700000000123456 becomes 1700000000123.
  in.viewKey = core::time::nowMicros() / 1000;
  if (auto it = factories().find(loc.path); it != factories().end()) {
    // A factory may return null; the plain page below then stands in, as it does for a path with
    // no factory.
    if (QWidget* w = it->second(in)) return w;
  }
  // Not filled yet (or unknown): a plain page naming what belongs here.
  auto* page = new QWidget;
  page->setAutoFillBackground(true);
  auto* l = new QVBoxLayout(page);
  l->setContentsMargins(AppShellStyle::pageMargin, AppShellStyle::pageMargin, AppShellStyle::pageMargin,
                        AppShellStyle::pageMargin);
  const RouteEntry* e = findRoute(loc.path);
  auto* label = new QLabel(e ? QString::fromLatin1(e->page) : QStringLiteral("Page not found: ") + loc.path, page);
  label->setTextFormat(Qt::PlainText);
  label->setObjectName(QStringLiteral("plainPageTitle"));
  label->setAlignment(Qt::AlignCenter);
  l->addWidget(label);
  page->setProperty("kqLocation", location);
  return page;
}

void AppRouter::go(const QString& location, const Json& extra) {
  app_logger::Log::d(QStringLiteral("Router: STATE CHANGED → ") + location + QStringLiteral(" @: ") +
                     QDateTime::fromMSecsSinceEpoch(core::time::nowMicros() / 1000).toLocalTime().toString(
                         QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
  std::vector<Entry> old = std::move(stack_);
  stack_.clear();
  std::vector<Entry> waiting;
  // Handlers are lifted out of the old entries, which keep their page for the clean-up below. They
  // are answered with null through the event queue, so they run after the new stack is in place
  // and may navigate themselves.
  for (auto& e : old)
    if (e.onResult) waiting.push_back(std::exchange(e, Entry{e.location, e.page, e.shell}));
  if (!waiting.empty())
    QMetaObject::invokeMethod(this, [waiting]() mutable { answer(waiting, Json()); }, Qt::QueuedConnection);
  const Location loc = Location::parse(location);
  const QStringList chain = loc.chain();
  for (int i = 0; i < chain.size(); ++i) {
    const bool last = i == chain.size() - 1;
    // Parents without a route of their own are skipped ("/" has no page).
    if (!last && !findRoute(chain[i])) continue;
    // The target keeps its location as given, parameters included, and is the only one to receive
    // the extra; its parents are built with an empty object.
    const QString text = last ? location : chain[i];
    QWidget* page = build(text, last ? extra : Json());
    const bool shell = isShell(text);
    addPage(page, shell);
    stack_.push_back({text, page, shell});
  }
  // The old pages stay under the new one until its transition has ended.
  QWidget* under = old.empty() ? nullptr : old.back().page;
  // Only the old top page is needed as a backdrop. The others go now, and enter deletes that one
  // because dropBelow is true.
  for (auto& e : old)
    if (e.page != under) e.page->deleteLater();
  // The first screen after the splash is the one the user waited for: it is there at
  // once, not slid in over the logo for a quarter of a second (the splash is no page to
  // go back to). A sign-in page keeps its fade.
  const bool fromSplash = !old.empty() && old.back().location == QStringLiteral("/splash");
  enter(location, stack_.back().page, under, true, fromSplash && transitionOf(location) == RouteTransition::Slide);
  show();
}

void AppRouter::push(const QString& location, const Json& extra) {
  app_logger::Log::d(QStringLiteral("Router: STATE CHANGED → ") + location + QStringLiteral(" @: ") +
                     QDateTime::fromMSecsSinceEpoch(core::time::nowMicros() / 1000).toLocalTime().toString(
                         QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
  QWidget* page = build(location, extra);
  const bool shell = isShell(location);
  addPage(page, shell);
  QWidget* below = stack_.empty() ? nullptr : stack_.back().page;
  stack_.push_back({location, page, shell});
  enter(location, page, below, false);
  show();
}

// The handler is answered once: with the value given to popWithResult, or with null if the page
// goes by a plain pop or a "go".
void AppRouter::pushForResult(const QString& location, const Json& extra, ResultHandler onResult) {
  push(location, extra);
  if (!stack_.empty()) stack_.back().onResult = std::move(onResult);
}

void AppRouter::popWithResult(const Json& result) {
  if (!canPop()) return;
  // Taken off the entry before the pop, which would otherwise queue a second answer with null.
  ResultHandler handler = std::move(stack_.back().onResult);
  stack_.back().onResult = nullptr;
  pop();
  // After the page is gone and the one below is on top again.
  if (handler) handler(result);
}

// Hands the same result to each waiting handler, from the bottom of the stack up. The handler is
// cleared before it is called, so it can't run twice.
void AppRouter::answer(std::vector<Entry>& removed, const Json& result) {
  for (auto& e : removed) {
    if (!e.onResult) continue;
    ResultHandler h = std::move(e.onResult);
    e.onResult = nullptr;
    h(result);
  }
}

void AppRouter::pop() {
  if (!canPop()) return;
  Entry e = stack_.back();
  stack_.pop_back();
  if (e.onResult) {
    std::vector<Entry> removed{e};
    e.onResult = nullptr;
    // Queued, so the waiting code runs after this pop has finished and sees the stack without the
    // page.
    QMetaObject::invokeMethod(this, [removed]() mutable { answer(removed, Json()); }, Qt::QueuedConnection);
  }
  QWidget* top = stack_.back().page;
  top->setGeometry(top->parentWidget()->rect());
  top->show();
  // enter hides the whole frame when a page from outside covers a shell page, so showing the page
  // alone would not bring it back.
  if (stack_.back().shell && frame_.frame) frame_.frame->show();
  leave(e.location, e.page);
  show();
}

// Hides QWidget::show inside this class: it only announces the current location and does not make
// the router visible.
void AppRouter::show() { Q_EMIT locationChanged(location()); }

QString AppRouter::location() const { return stack_.empty() ? QString() : stack_.back().location; }

QStringList AppRouter::stackLocations() const {
  QStringList out;
  for (const auto& e : stack_) out << e.location;
  return out;
}

}  // namespace app
