#include "app/app_router.h"

#include "core/time/clock.h"
#include "loggers/app_logger.h"
#include "resources/app_style.h"

#include <QDateTime>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace app {

using core::navigation::Location;

std::map<QString, PageFactory>& AppRouter::factories() {
  static std::map<QString, PageFactory> f;
  return f;
}

void AppRouter::registerPage(const QString& location, PageFactory factory) { factories()[location] = std::move(factory); }

AppRouter::AppRouter(QWidget* parent) : QWidget(parent), layout_(new QStackedLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
}

AppRouter::~AppRouter() {
  if (core::navigation::router() == this) core::navigation::setRouter(nullptr);
}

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
  in.viewKey = core::time::nowMicros() / 1000;
  if (auto it = factories().find(loc.path); it != factories().end()) {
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
  for (auto& e : stack_) e.page->deleteLater();
  for (auto& e : stack_) layout_->removeWidget(e.page);
  stack_.clear();
  const Location loc = Location::parse(location);
  const QStringList chain = loc.chain();
  for (int i = 0; i < chain.size(); ++i) {
    const bool last = i == chain.size() - 1;
    // Parents without a route of their own are skipped ("/" has no page).
    if (!last && !findRoute(chain[i])) continue;
    const QString text = last ? location : chain[i];
    QWidget* page = build(text, last ? extra : Json());
    layout_->addWidget(page);
    stack_.push_back({text, page});
  }
  show();
}

void AppRouter::push(const QString& location, const Json& extra) {
  app_logger::Log::d(QStringLiteral("Router: STATE CHANGED → ") + location + QStringLiteral(" @: ") +
                     QDateTime::fromMSecsSinceEpoch(core::time::nowMicros() / 1000).toLocalTime().toString(
                         QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
  QWidget* page = build(location, extra);
  layout_->addWidget(page);
  stack_.push_back({location, page});
  show();
}

void AppRouter::pop() {
  if (!canPop()) return;
  Entry e = stack_.back();
  stack_.pop_back();
  layout_->removeWidget(e.page);
  e.page->deleteLater();
  show();
}

void AppRouter::show() {
  if (!stack_.empty()) layout_->setCurrentWidget(stack_.back().page);
  Q_EMIT locationChanged(location());
}

QString AppRouter::location() const { return stack_.empty() ? QString() : stack_.back().location; }

QStringList AppRouter::stackLocations() const {
  QStringList out;
  for (const auto& e : stack_) out << e.location;
  return out;
}

}  // namespace app
