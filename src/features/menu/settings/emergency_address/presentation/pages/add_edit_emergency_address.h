#pragma once
// The form of a new or edited emergency address, validated when Save is pressed.

#include "components/text_controller.h"
#include "features/menu/settings/emergency_address/presentation/bloc/emergency_address_bloc.h"
#include "features/menu/settings/emergency_address/presentation/pages/emergency_page_ports.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace emergency {

class AddEditEmergencyAddress : public QWidget {
  Q_OBJECT
 public:
  AddEditEmergencyAddress(EmergencyAddressBloc* bloc, EmergencyPagePorts ports, QWidget* parent = nullptr);
  // The message under each field that failed the last Save (by label), none when it passed.
  QMap<QString, QString> messages() const;
  void save();
  void discard();
  // Whether a number can be chosen (only "+1" numbers can).
  static bool selectable(const QString& number) { return number.startsWith(QStringLiteral("+1")); }

 protected:
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void renderDropdowns();
  void renderPhone();
  QLabel* messageLabel(const QString& field);
  void showMessage(const QString& field, const QString& message);

  QPointer<EmergencyAddressBloc> bloc_;
  EmergencyPagePorts ports_;
  TextController title_, address1_, address2_, city_, postalCode_;
  QWidget* body_ = nullptr;
  QVBoxLayout* phone_ = nullptr;
  QVBoxLayout* state_ = nullptr;
  QVBoxLayout* country_ = nullptr;
  QMap<QString, QLabel*> messageLabels_;
  QMap<QString, QString> messages_;
};

}  // namespace emergency
