/*
 * Lists the main window's routes and finds one by its path. The table is built on the first call
 * and then handed out by reference, so the entries findRoute points to stay in place for the rest
 * of the run.
 */
#include "app/navigation_table.h"

namespace app {

const std::vector<RouteEntry>& routeTable() {
  using N = RouteNavigator;
  using T = RouteTransition;
  // Tab numbers 0 to 4 each occur once, on the five shell pages that select a tab; shell detail
  // pages such as /calls/call-details carry -1. A path does not settle the navigator: /messages is
  // a Shell route, while /messages/message-details is Root.
  static const std::vector<RouteEntry> table = {
      {"/splash", "KestrelioApp", N::Root, -1, T::Plain},
      {"/login", "LoginScreen", N::Root, -1, T::Fade},
      {"/logout", "LogoutScreen", N::Root, -1, T::Fade},
      {"/contacts", "ContactsPage", N::Shell, 0, T::Slide},
      {"/contacts/contacts-details", "ContactDetailsScreen", N::Shell, -1, T::Slide},
      {"/contacts/teammate-details", "TeammateDetailsScreen", N::Shell, -1, T::Slide},
      {"/contact/edit", "AddEditContactScreen", N::Root, -1, T::Slide},
      {"/calls", "CallsPage", N::Shell, 1, T::Slide},
      {"/calls/call-details", "CallDetailsRoot", N::Shell, -1, T::Slide},
      {"/dialpad", "DialPadRoot", N::Shell, 2, T::Slide},
      {"/messages", "ThreadsPage", N::Shell, 3, T::Slide},
      {"/messages/message-details", "SmsMessages", N::Root, -1, T::Slide},
      {"/campaigns", "CampaignRoute", N::Shell, 4, T::Slide},
      {"/campaigns/campaign-details", "CampaignDetailRoot", N::Shell, -1, T::Slide},
      {"/profile", "ProfileScreen", N::Root, -1, T::Slide},
      {"/settings", "SettingsScreen", N::Root, -1, T::Slide},
      {"/settings/call-summary", "CallSummaryPage", N::Root, -1, T::Slide},
      {"/settings/call-settings", "CallSettingsScreen", N::Root, -1, T::Slide},
      {"/settings/audio-settings", "AudioSettings", N::Root, -1, T::Slide},
      {"/settings/emergency-information", "EmergencyAddressesScreen", N::Root, -1, T::Slide},
      {"/settings/emergency-information/search-address", "SearchEmergencyAddress", N::Root, -1, T::Slide},
      {"/settings/emergency-information/add-edit-emergency-address", "AddEditEmergencyAddress", N::Root, -1,
       T::Slide},
      {"/settings/developer-options", "LoggingSettingsPage", N::Root, -1, T::Slide},
      {"/crm-settings", "CRMSettingsScreen", N::Root, -1, T::Slide},
      {"/voicemail", "VoicemailScreen", N::Root, -1, T::Slide},
      {"/voicemail/add-edit-voicemail-drop", "AddEditVoicemailDropDetails", N::Root, -1, T::Slide},
      {"/voicemail/view-voicemail-drop", "VoicemailDropDetails", N::Root, -1, T::Slide},
      {"/help-and-support", "SupportScreen", N::Root, -1, T::Slide},
  };
  return table;
}

// Compares whole paths in table order, case included, without trimming a slash or a query: /calls
// gives the entry with tab 1, /calls/ gives null. Callers must check for null, and with a doubled
// location the earlier row would win.
const RouteEntry* findRoute(const QString& path) {
  for (const RouteEntry& e : routeTable())
    if (path == QLatin1String(e.location)) return &e;
  return nullptr;
}

}  // namespace app
