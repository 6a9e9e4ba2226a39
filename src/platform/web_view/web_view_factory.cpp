#include "platform/web_view/web_view_factory.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QStringList>
#include <QSurfaceFormat>

#include <unistd.h>

// QtGui's setter of the process-wide shared GL context (what the engine does itself
// when it is linked in and initialised before the application object).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace web_view {

namespace {

using Create = WebView* (*)();

struct Engine {
  QLibrary library;
  Create create = nullptr;
  QString error;
};

Engine& engine() {
  static Engine e;
  return e;
}

QStringList candidates() {
  QStringList out;
  // An explicit path wins (packaging, tests of an installed build).
  const QString fromEnv = qEnvironmentVariable("KQ_WEB_VIEW_ENGINE");
  if (!fromEnv.isEmpty()) out << fromEnv;
  if (QCoreApplication::instance())
    out << QCoreApplication::applicationDirPath() + QStringLiteral("/libkq_web_view_engine.so");
#ifdef KQ_WEB_VIEW_ENGINE_BUILT
  out << QStringLiteral(KQ_WEB_VIEW_ENGINE_BUILT);
#endif
  return out;
}

// The engine draws through a GL context shared with the application's. Linked in, it
// makes that context before the application object exists; loaded later, it expects
// one (the program sets Qt::AA_ShareOpenGLContexts, which makes it) and fails without.
void ensureShareContext() {
  if (QOpenGLContext::globalShareContext()) return;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  auto* context = new QOpenGLContext(QCoreApplication::instance());
  context->setFormat(QSurfaceFormat::defaultFormat());
  context->create();  // may fail headless; the engine then draws in software
  qt_gl_set_global_share_context(context);
}

bool load(Engine& e) {
  if (e.create) return true;
  ensureShareContext();
  QStringList tried;
  for (const QString& path : candidates()) {
    if (!QFileInfo::exists(path)) continue;
    e.library.setFileName(path);
    if (!e.library.load()) {
      tried << e.library.errorString();
      continue;
    }
    e.create = reinterpret_cast<Create>(e.library.resolve("kq_create_web_view"));
    if (e.create) return true;
    tried << path + QStringLiteral(": no kq_create_web_view");
    e.library.unload();
  }
  e.error = tried.isEmpty() ? QStringLiteral("the web view engine module was not found") : tried.join(QStringLiteral("; "));
  return false;
}

}  // namespace

// The engine ends the whole process when it starts as root with its sandbox on; the
// pages then go on without a web view instead. Turning the sandbox off stays the
// user's explicit choice.
bool sandboxRefusesRoot() {
  if (::geteuid() != 0) return false;
  if (qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") == 1) return false;
  return !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QStringLiteral("--no-sandbox"));
}

std::unique_ptr<WebView> createWebView(QString* error) {
  if (sandboxRefusesRoot()) {
    if (error)
      *error = QStringLiteral("the web view engine does not run as root with its sandbox on "
                              "(QTWEBENGINE_DISABLE_SANDBOX=1 turns the sandbox off)");
    return nullptr;
  }
  Engine& e = engine();
  if (!load(e)) {
    if (error) *error = e.error;
    return nullptr;
  }
  std::unique_ptr<WebView> view(e.create());
  if (!view && error) *error = QStringLiteral("the web view engine made no view");
  return view;
}

bool engineLoaded() { return engine().create != nullptr; }

}  // namespace web_view
