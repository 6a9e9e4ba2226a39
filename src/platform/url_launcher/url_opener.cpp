/*
 * Asks the desktop whether a link's scheme has a handler and hands links over, through short
 * helper processes run without a shell. Both answers come from how the helper started and exited,
 * and the opener itself keeps no state.
 */
#include "platform/url_launcher/url_opener.h"

#include "platform/url_launcher/process_runner.h"

namespace launcher {

QCoro::Task<bool> DesktopUrlOpener::canOpen(const QUrl& url) {
#ifdef Q_OS_WIN
  // Windows answers for every registered protocol when asked to open it.
  co_return !url.scheme().isEmpty();
#else
  const QStringList args{QStringLiteral("query"), QStringLiteral("default"),
                         QStringLiteral("x-scheme-handler/") + url.scheme()};
  const auto r = co_await runProgram(QStringLiteral("xdg-mime"), args);
  // Exit code 0 with blank output still counts as no handler.
  co_return r.started && r.exitCode == 0 && !r.output.trimmed().isEmpty();
#endif
}

QCoro::Task<bool> DesktopUrlOpener::open(const QUrl& url) {
  // Fully encoded, so blanks and non-ASCII characters travel percent-encoded in a single argument.
  const QString text = url.toString(QUrl::FullyEncoded);
#ifdef Q_OS_WIN
  const QStringList args{QStringLiteral("url.dll,FileProtocolHandler"), text};
  const auto r = co_await runProgram(QStringLiteral("rundll32"), args);
#else
  const QStringList args{text};
  const auto r = co_await runProgram(QStringLiteral("xdg-open"), args);
#endif
  co_return r.started && r.exitCode == 0;
}

std::shared_ptr<UrlOpener> desktopUrlOpener() {
  static const auto opener = std::make_shared<DesktopUrlOpener>();
  return opener;
}

}  // namespace launcher
