#include "platform/web_view/web_view_factory.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <unistd.h>

#include "platform/web_view/remote_web_view.h"

namespace web_view {

namespace {

QStringList candidates() {
  QStringList out;
  // An explicit path wins (packaging, tests of an installed build).
  const QString fromEnv = qEnvironmentVariable("KQ_WEB_VIEW_HOST");
  if (!fromEnv.isEmpty()) out << fromEnv;
  if (QCoreApplication::instance())
    out << QCoreApplication::applicationDirPath() + QStringLiteral("/kq_web_view_host");
#ifdef KQ_WEB_VIEW_HOST_BUILT
  out << QStringLiteral(KQ_WEB_VIEW_HOST_BUILT);
#endif
  return out;
}

}  // namespace

// The engine ends its process when it starts as root with its sandbox on; the pages
// then go on without a web view instead. Turning the sandbox off stays the user's
// explicit choice.
static bool sandboxRefusesRoot() {
  if (::geteuid() != 0) return false;
  if (qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") == 1) return false;
  return !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QStringLiteral("--no-sandbox"));
}

namespace {
DiagnosticsSink& sinkSlot() {
  static DiagnosticsSink sink;
  return sink;
}
}  // namespace

void setDiagnosticsSink(DiagnosticsSink sink) { sinkSlot() = std::move(sink); }
const DiagnosticsSink& diagnosticsSink() { return sinkSlot(); }

QString hostProgram() {
  for (const QString& path : candidates()) {
    const QFileInfo info(path);
    if (info.isFile() && info.isExecutable()) return info.absoluteFilePath();
  }
  return {};
}

std::unique_ptr<WebView> createWebView(QString* error) {
  if (sandboxRefusesRoot()) {
    if (error)
      *error = QStringLiteral("the web view engine does not run as root with its sandbox on "
                              "(QTWEBENGINE_DISABLE_SANDBOX=1 turns the sandbox off)");
    return nullptr;
  }
  const QString program = hostProgram();
  if (program.isEmpty()) {
    if (error) *error = QStringLiteral("the web view program was not found");
    return nullptr;
  }
  return std::make_unique<RemoteWebView>(program);
}

}  // namespace web_view
