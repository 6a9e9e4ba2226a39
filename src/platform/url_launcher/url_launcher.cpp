#include "platform/url_launcher/url_launcher.h"

#include <QUrl>

#include "platform/url_launcher/launcher_log.h"

namespace launcher {

UrlLauncher::UrlLauncher(std::shared_ptr<UrlOpener> opener) : opener_(std::move(opener)) {}

bool UrlLauncher::isAllowedScheme(const QString& scheme) {
  const QString s = scheme.toLower();
  return s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("mailto") ||
         s == QLatin1String("tel");
}

QCoro::Task<void> UrlLauncher::launch(QString url) {
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid()) throw UrlFormatError(("Invalid URL: " + url).toStdString());
  const QString couldNot = QStringLiteral("Could not launch ") + url;

  if (!isAllowedScheme(parsed.scheme())) {
    // The scheme alone: the rest of a refused link may carry anything.
    logError(QStringLiteral("UrlLauncher: refused a link with scheme \"%1\"").arg(parsed.scheme()));
    throw LaunchError(couldNot.toStdString());
  }
  if (!co_await opener_->canOpen(parsed)) throw LaunchError(couldNot.toStdString());
  if (!co_await opener_->open(parsed)) throw LaunchError(couldNot.toStdString());
}

}  // namespace launcher
