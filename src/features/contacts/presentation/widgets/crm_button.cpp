#include "features/contacts/presentation/widgets/crm_button.h"

#include <QVBoxLayout>

#include "bloc/browser_extension_bloc.h"
#include "components/app_button.h"
#include "features/contacts/presentation/bloc/contact_detail_bloc.h"
#include "loggers/app_logger.h"
#include "platform/url_launcher/url_launcher.h"
#include "utils/contact_color.h"

namespace contacts {

namespace {

// One press: whether the bridge sent the message, and the wait for it.
struct PressWindow {
  bool sent = false;
  QMetaObject::Connection subscription;
};

}  // namespace

CrmButton::CrmButton(ContactDetailBloc& detail, bloc::BrowserExtensionBloc* extension, CrmButtonPorts ports,
                     QWidget* parent)
    : QWidget(parent), detail_(detail), extension_(extension), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("crmButton"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  detail_.listen(this, [this](const ContactDetailState&) { render(); });
  render();
}

void CrmButton::render() {
  if (button_) {
    button_->hide();
    button_->deleteLater();
    button_ = nullptr;
  }
  const ContactDetailState& s = detail_.state();
  const bool visible = s.isLoaded() && s.contact->deeplinkUrl && !s.contact->deeplinkUrl->isEmpty();
  setVisible(visible);
  if (!visible) return;
  AppButton::SecondaryOptions o;
  o.size = ButtonSize::large;
  o.semanticsLabel = QStringLiteral("Open in CRM");
  button_ = AppButton::secondary([this] { press(); }, QStringLiteral("Open in CRM"), o);
  button_->setParent(this);
  button_->setObjectName(QStringLiteral("openInCrm"));
  layout()->addWidget(button_);
}

void CrmButton::press() {
  const ContactDetailState& s = detail_.state();
  if (!s.isLoaded()) return;
  const entities::Contact& c = *s.contact;
  if (ports_.track) ports_.track(QStringLiteral("Click Open In CRM"));
  const QString url = c.deeplinkUrl.value_or(QString());
  if (!launcher::UrlLauncher::isWebLink(url)) {
    // Neither the extension nor the browser gets a link that is not a web page.
    app_logger::Log::e(QStringLiteral("CrmButton: not opened, the deep link is not an http(s) link: ") +
                       launcher::UrlLauncher::schemeAndHost(url));
    return;
  }
  const QString entity = c.entity.value_or(QString());
  const QString colour = utils::ContactColor::toHexText(utils::ContactColor::getContactColor(url, entity));

  // Each press has its own window: its own subscription and its own 3 s.
  auto window = std::make_shared<PressWindow>();
  bloc::BrowserExtensionBloc* bridge = extension_.data();
  if (bridge) {
    window->subscription = bridge->listen(this, [window](const bloc::BrowserExtensionState& st) {
      if (st.kind == bloc::BrowserExtensionStateKind::MessageSent) window->sent = true;
    });
    bridge->add(bloc::BrowserExtensionContentStateEvent::openBullhornContactInCrm(
        url, c.firstName.value_or(QString()), c.lastName.value_or(QString()), entity, colour));
    // The bridge may already hold this very message from an earlier press, so that no
    // new state is emitted: the message went out all the same.
    if (bridge->state().kind == bloc::BrowserExtensionStateKind::MessageSent) window->sent = true;
  }
  // The wait needs no handle: it ends with its one shot, or with this button.
  core::time::singleShot(kFallback, this, [this, window, url] {
    QObject::disconnect(window->subscription);
    if (window->sent) return;
    if (ports_.openInBrowser) ports_.openInBrowser(url);
  }).detach();
}

}  // namespace contacts
