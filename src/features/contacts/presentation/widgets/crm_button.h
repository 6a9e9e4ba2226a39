#pragma once
// "Open in CRM" under a contact with a deep link: asks the browser extension to open
// the contact in the CRM and, when the extension bridge has not sent the message
// within 3 s (on the time seam), opens the deep link in the browser. Only http(s)
// links with a host are sent or opened; any other link is logged and nothing opens.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/time/clock.h"

class AppButton;

namespace bloc {
class BrowserExtensionBloc;
}

namespace contacts {

class ContactDetailBloc;

struct CrmButtonPorts {
  std::function<void(const QString& event)> track;     // AnalyticsService.track
  std::function<void(const QString& url)> openInBrowser;  // the platform's URL launcher
};

class CrmButton : public QWidget {
  Q_OBJECT
 public:
  static constexpr core::time::Millis kFallback{3000};

  CrmButton(ContactDetailBloc& detail, bloc::BrowserExtensionBloc* extension, CrmButtonPorts ports,
            QWidget* parent = nullptr);

  // The button while shown, else none.
  AppButton* button() const { return button_; }
  void press();

 private:
  void render();

  ContactDetailBloc& detail_;
  QPointer<bloc::BrowserExtensionBloc> extension_;
  CrmButtonPorts ports_;
  AppButton* button_ = nullptr;
};

}  // namespace contacts
