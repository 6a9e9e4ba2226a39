#pragma once
// The look of the own status in the drawer's box and its menu, by the status's
// position: AVAILABLE (0), BUSY (1), anything after them (OFFLINE, NONE).

#include <QString>

#include "bloc/user_state.h"
#include "resources/app_style.h"

namespace presence {

struct StatusLabel {
  Argb color;
  QString icon;
  QString label;
  QString title;
  static StatusLabel fromStatus(bloc::UserPresenceStatusEnum status);
  friend bool operator==(const StatusLabel&, const StatusLabel&) = default;
};

// The dots' colour: AVAILABLE green, BUSY red, OFFLINE and NONE grey.
Argb presenceDotColor(bloc::UserPresenceStatusEnum status);

}  // namespace presence
