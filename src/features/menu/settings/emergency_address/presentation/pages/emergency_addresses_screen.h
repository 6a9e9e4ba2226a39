#pragma once
// The list of emergency locations: choose one, edit or delete the user's own, add one.
// It loads the list each time it comes into view (opened, or uncovered by the page above).

#include "features/menu/settings/emergency_address/presentation/bloc/emergency_address_bloc.h"
#include "features/menu/settings/emergency_address/presentation/pages/emergency_page_ports.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace emergency {

class EmergencyAddressesScreen : public QWidget {
  Q_OBJECT
 public:
  EmergencyAddressesScreen(EmergencyAddressBloc* bloc, EmergencyPagePorts ports, QWidget* parent = nullptr);
  QWidget* busyLayer() const { return busy_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void render();

  QPointer<EmergencyAddressBloc> bloc_;
  EmergencyPagePorts ports_;
  QWidget* content_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QWidget* busy_ = nullptr;
};

}  // namespace emergency
