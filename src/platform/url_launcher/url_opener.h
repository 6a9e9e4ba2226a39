#pragma once
// The desktop's way of opening a link in an external application.

#include <QCoro/QCoroTask>
#include <QUrl>
#include <memory>

namespace launcher {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Whether some application is registered for the link's scheme.
  virtual QCoro::Task<bool> canOpen(const QUrl& url) = 0;
  // Hands the link to that application; true once the desktop accepted it.
  virtual QCoro::Task<bool> open(const QUrl& url) = 0;
};

// The desktop's handlers: on Linux xdg-mime to find one and xdg-open to start
// it; on Windows the shell's URL protocol handler.
class DesktopUrlOpener final : public UrlOpener {
 public:
  QCoro::Task<bool> canOpen(const QUrl& url) override;
  QCoro::Task<bool> open(const QUrl& url) override;
};

std::shared_ptr<UrlOpener> desktopUrlOpener();

}  // namespace launcher
