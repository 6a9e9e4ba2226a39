#pragma once
// The CRM SETTINGS page in the program: its route and its holder's ports (the stored
// user's settings, the user holder, toasts, analytics).

#include "features/menu/crm_settings/presentation/pages/crm_settings_screen.h"

namespace app {

crm_settings::CrmSettingsPorts programCrmSettingsPorts();
// Registers "/crm-settings". Once per process.
void wireCrmSettings();

}  // namespace app
