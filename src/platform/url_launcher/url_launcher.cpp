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

bool UrlLauncher::isWebLink(const QString& url) {
  const QUrl u(url, QUrl::StrictMode);
  if (!u.isValid()) return false;
  const QString scheme = u.scheme().toLower();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !u.host().isEmpty();
}

QString UrlLauncher::schemeAndHost(const QString& url) {
  const QUrl u(url, QUrl::TolerantMode);
  const QString scheme = u.scheme().toLower();
  if (scheme.isEmpty()) return QStringLiteral("(no scheme)");
  const QString host = u.host(QUrl::FullyEncoded);
  return host.isEmpty() ? scheme + u':' : scheme + QStringLiteral("://") + host;
}

QCoro::Task<void> UrlLauncher::launch(QString url) {
  const QUrl parsed(url, QUrl::StrictMode);
  // Errors name the scheme and host only: the rest of a link (a CRM record's
  // query, an address, a number) is the user's and may carry a token.
  if (!parsed.isValid()) throw UrlFormatError(("Invalid URL: " + schemeAndHost(url)).toStdString());
  const QString couldNot = QStringLiteral("Could not launch ") + schemeAndHost(url);

  if (!isAllowedScheme(parsed.scheme())) {
    // The scheme alone: the rest of a refused link may carry anything.
    logError(QStringLiteral("UrlLauncher: refused a link with scheme \"%1\"").arg(parsed.scheme()));
    throw LaunchError(couldNot.toStdString());
  }
  if (!co_await opener_->canOpen(parsed)) throw LaunchError(couldNot.toStdString());
  if (!co_await opener_->open(parsed)) throw LaunchError(couldNot.toStdString());
}

}  // namespace launcher
