/*
 * Turns a presence status into fixed colours, icons and texts, with no state of its own. The label
 * is the capital form for the drawer's box, and the title is the form for the menu's rows. Both
 * functions end in a default branch, so NONE, or a value added later, looks offline.
 */
#include "features/presence/presentation/widgets/status_label.h"

#include "resources/presence_style.h"

namespace presence {

StatusLabel StatusLabel::fromStatus(bloc::UserPresenceStatusEnum status) {
  switch (static_cast<int>(status)) {
    case 0:
      return {AppPresenceStyle::available, QString::fromUtf8(AppPresenceStyle::availableIcon), QStringLiteral("AVAILABLE"),
              QStringLiteral("Available")};
    case 1:
      return {AppPresenceStyle::busy, QString::fromUtf8(AppPresenceStyle::busyIcon), QStringLiteral("BUSY"),
              QStringLiteral("Busy")};
    default:
      return {AppPresenceStyle::offline, QString::fromUtf8(AppPresenceStyle::offlineIcon), QStringLiteral("OFFLINE"),
              QStringLiteral("Offline")};
  }
}

Argb presenceDotColor(bloc::UserPresenceStatusEnum status) {
  switch (status) {
    case bloc::UserPresenceStatusEnum::AVAILABLE: return AppPresenceStyle::dotAvailable;
    case bloc::UserPresenceStatusEnum::BUSY: return AppPresenceStyle::dotBusy;
    default: return AppPresenceStyle::dotOffline;
  }
}

}  // namespace presence
