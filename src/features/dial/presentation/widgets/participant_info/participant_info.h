#pragma once
// The "CONTACT DETAILS" panel of a call: each party with its number, "Open in CRM"
// for each, and "Select contact for CRM sync". Follows the call state machine's
// states (the answered flag, the parties) and its contact updates.

#include "bloc/call/call_bloc.h"
#include "features/dial/presentation/widgets/add_to_call/add_or_transfer_ports.h"

#include <QPointer>
#include <QWidget>

class AppButton;
class QVBoxLayout;

namespace dial {

// How one of the panel's two buttons looks: enabled or grey, and the information
// mark's toast (none: no mark).
struct CrmButtonLook {
  bool enabled = true;
  QString toast;
  friend bool operator==(const CrmButtonLook&, const CrmButtonLook&) = default;
};
CrmButtonLook openInCrmLook(bool hasLink, bool restricted, bool answered);
CrmButtonLook selectContactLook(bool restricted, bool answered);

// Where a party's CRM link goes: nowhere (not an http(s) link with a host), to the
// browser extension (a Bullhorn record: the host names it) or to the browser.
enum class CrmLinkRoute { Refused, Extension, Browser };
CrmLinkRoute crmLinkRoute(const QString& link);

class ParticipantInfo : public QWidget {
  Q_OBJECT
 public:
  ParticipantInfo(CallPtr call, core::bloc::StateHolder<bloc::CallBlocState>* calls, bloc::CallBlocStreams* events,
                  ParticipantInfoPorts* ports, QWidget* parent = nullptr);

  bool answered() const { return answered_; }
  const CallPtr& call() const { return call_; }
  // The buttons of the current drawing, in order.
  const std::vector<AppButton*>& crmButtons() const { return crmButtons_; }
  AppButton* syncButton() const { return sync_; }
  int redraws() const { return redraws_; }

  void openInCrm(const models::Participant& party);
  void selectContact();
  // The information mark's toast (the button's own).
  static QString markToast(QWidget* button);

 private:
  void onCallState();
  void redraw();

  CallPtr call_;
  QPointer<core::bloc::StateHolder<bloc::CallBlocState>> calls_;
  ParticipantInfoPorts* ports_;
  bool answered_ = false;
  QWidget* body_ = nullptr;
  QVBoxLayout* bodyLayout_ = nullptr;
  std::vector<AppButton*> crmButtons_;
  AppButton* sync_ = nullptr;
  int redraws_ = 0;
};

}  // namespace dial
