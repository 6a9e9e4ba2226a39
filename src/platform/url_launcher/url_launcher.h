#pragma once
// Opens links from records and menus (CRM records, e-mail addresses, numbers) in
// the user's own applications, never inside the program.

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <stdexcept>

#include "platform/url_launcher/url_opener.h"

namespace launcher {

// The text is not a URL at all.
class UrlFormatError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The link was refused or no application took it: "Could not launch " and the
// link's scheme and host.
class LaunchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UrlLauncher {
 public:
  explicit UrlLauncher(std::shared_ptr<UrlOpener> opener = desktopUrlOpener());

  // Only http, https, mailto and tel links are opened; anything else (file,
  // javascript, custom schemes) comes from data we do not control and is refused
  // and logged. Raises UrlFormatError or LaunchError.
  QCoro::Task<void> launch(QString url);

  static bool isAllowedScheme(const QString& scheme);
  // A link a record or the CRM may hand us to open: http or https with a host.
  static bool isWebLink(const QString& url);
  // "https://host", "mailto:" and the like: what an error may say of a link.
  static QString schemeAndHost(const QString& url);

 private:
  std::shared_ptr<UrlOpener> opener_;
};

}  // namespace launcher
