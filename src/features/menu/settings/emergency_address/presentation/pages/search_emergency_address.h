#pragma once
// The address search: a search box (debounced "place-search", 500 ms), at most three
// results, and the chosen place with "Add Address Details".

#include "components/text_controller.h"
#include "core/time/clock.h"
#include "features/menu/settings/emergency_address/presentation/bloc/emergency_address_bloc.h"
#include "features/menu/settings/emergency_address/presentation/pages/emergency_page_ports.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace emergency {

class SearchEmergencyAddress : public QWidget {
  Q_OBJECT
 public:
  SearchEmergencyAddress(EmergencyAddressBloc* bloc, EmergencyPagePorts ports, QWidget* parent = nullptr);
  TextController& searchText() { return search_; }
  // A suggestion's parts: its text split at every ",", not trimmed.
  static QStringList parts(const QString& text);

 private:
  void render();
  void back();

  QPointer<EmergencyAddressBloc> bloc_;
  EmergencyPagePorts ports_;
  TextController search_;
  core::time::Timer debounce_;
  QWidget* body_ = nullptr;
  QVBoxLayout* below_ = nullptr;
};

}  // namespace emergency
