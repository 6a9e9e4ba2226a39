#pragma once
// The desk-phone redirect view: while the back end places a click-to-call request
// on the user's desk phone, the KEYPAD tab shows whom it is calling under a
// turning ring. Also the add-caller pop-up and the info button the call views share.

#include "features/dial/presentation/widgets/dial_ports.h"
#include "models/participant.h"

#include <QWidget>
#include <functional>
#include <vector>

class IconTap;
class Tween;

namespace dial {

// The info icon in a tappable area, running the action.
IconTap* infoButton(std::function<void()> action, QWidget* parent = nullptr);

class DeskPhoneCallConnecting : public QWidget {
  Q_OBJECT
 public:
  // `ring` belongs to the page and is set repeating forward by each build.
  DeskPhoneCallConnecting(const std::vector<models::Participant>& participants, Tween* ring, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The pop-up offering to save an unknown caller as a contact: shown through the
// application's modal layer.
void showAddNonCRMContactPopUp(QWidget* context, const QString& number, DialPorts& ports = DialPorts::program());
// Its content (the buttons depend on the company and the user's rights).
QWidget* addNonCRMContactPopUp(const QString& number, DialPorts& ports, QWidget* parent = nullptr);
// The CRM creation sheet, half the window high.
void showEntityBottomSheet(QWidget* context, DialPorts& ports = DialPorts::program());

}  // namespace dial
