/*
 * Gathers the names of the ports still empty in the composed program and decides what start-up
 * does about them. unfilledPorts goes through the holders reached from the root view, then the
 * records the features hand out through their own accessors. enforceFilledPorts turns that list
 * into one text and either returns it as an error or only logs it, depending on how the program
 * was compiled. Run it after the wiring has filled the slots, since an empty slot is reported as
 * well. laterFeatureUsed stands apart: it logs the use of a port whose feature is still to come.
 */
#include "app/composition_check.h"

#include "app/call_details_wiring.h"
#include "features/contacts/presentation/pages/contacts_page_ports.h"
#include "app/call_wiring.h"
#include "app/in_call_wiring.h"
#include "app/later_feature.h"
#include "app/live_feed_wiring.h"
#include "features/calls/live_feed/presentation/blocs/live_feed/live_feed_bloc.h"
#include "features/calls/live_feed/presentation/pages/live_feed_tab.h"
#include "features/dial/presentation/blocs/mwb/mwb_bloc.h"
#include "app/logging_wiring.h"
#include "app/platform_wiring.h"
#include "app/settings_wiring.h"
#include "app/sms_wiring.h"
#include "app/root_view.h"
#include "app/voicemail_wiring.h"
#include "app/voicemail_drop_wiring.h"
#include "app/voicemail_page_wiring.h"
#include "app/crm_settings_wiring.h"
#include "app/call_summary_wiring.h"
#include "components/audio_player/widgets/audio_player.h"
#include "features/call_details/presentation/pages/call_details_screen.h"
#include "features/calls/call_activity/presentation/pages/calls_page_ports.h"
#include "features/calls/voicemail/presentation/bloc/voicemail_bloc.h"
#include "bloc/deeplink_handler.h"
#include "core/ports/unfilled.h"
#include "features/dial/presentation/pages/dial.h"
#include "features/dial/presentation/pages/dial_call_state.h"
#include "features/dial/presentation/widgets/caller_id/caller_id_line.h"
#include "features/dial/presentation/widgets/add_to_call/add_or_transfer_ports.h"
#include "features/dial/presentation/widgets/dial_ports.h"
#include "features/dial/presentation/widgets/in_call/in_call_ports.h"
#include "features/home/presentation/bloc/home_ports.h"
#include "features/contacts/presentation/pages/import_share_ports.h"
#include "loggers/app_logger.h"
#include "utils/user_locale_provider.h"
#include "managers/subscription/subscription_manager.h"

#include <QSet>

namespace app {

using app_logger::Log;

// Logs the first use of each port name and stays silent on repeats, so a port called over and over
// adds one line to the log in the whole run. Names are compared as text, so two ports given the
// same name share that line.
void laterFeatureUsed(const char* port) {
  static QSet<QString> told;
  const QString name = QString::fromUtf8(port);
  if (told.contains(name)) return;
  told.insert(name);
  Log::d(QStringLiteral("Wiring: ") + name + QStringLiteral(" arrives with a later feature; nothing was done"));
}

namespace {

// Makes one entry per port: owner Splash with empty ports a and b adds "Splash: a" and "Splash:
// b". A record with nothing empty adds nothing, so an empty result means that no gap was found.
void add(QStringList& out, const QString& owner, const QStringList& empty) {
  for (const QString& port : empty) out << owner + QStringLiteral(": ") + port;
}

}  // namespace

// The order of the calls below is the order of the result, and with it of the logged text. A new
// port in a listed record shows up by itself, but a new record needs an add of its own here.
QStringList unfilledPorts(RootView& root) {
  QStringList out;
  HolderSlots& holders = root.holders();
  add(out, QStringLiteral("AppBloc"), core::ports::unfilled(holders.appBloc()->ports()));
  // qobject_cast gives null both for an empty slot and for an object of another type. Either way
  // the holder itself becomes an entry; skipping it would make a program without its call session
  // look complete.
  if (auto* calls = qobject_cast<CallSession*>(holders.get(Holder::CallBloc))) {
    add(out, QStringLiteral("CallBloc"), core::ports::unfilled(calls->callBloc().ports()));
  } else {
    out << QStringLiteral("CallBloc: the call session (its holder slot is unfilled)");
  }
  // The handler has no slot looked up here; a null pointer is the sign that it was not made, and
  // is reported in place of its ports.
  if (bloc::DeepLinkHandler* links = programDeepLinkHandler()) {
    add(out, QStringLiteral("DeepLinkHandler"), core::ports::unfilled(links->ports()));
  } else {
    out << QStringLiteral("DeepLinkHandler: the handler (the AppBloc slot made none)");
  }
  if (auto* audio = qobject_cast<AudioSettingBloc*>(holders.get(Holder::AudioSettingBloc))) {
    add(out, QStringLiteral("AudioSettingBloc"), core::ports::unfilled(audio->ports()));
  } else {
    out << QStringLiteral("AudioSettingBloc: the holder (its slot is unfilled)");
  }
  add(out, QStringLiteral("SubscriptionManager"),
      core::ports::unfilled(managers::SubscriptionManager::instance().ports()));
  add(out, QStringLiteral("HomeScreen"), core::ports::unfilled(home::startPorts()));
  add(out, QStringLiteral("DialPadWidget"), core::ports::unfilled(dial::programDialPagePorts()));
  add(out, QStringLiteral("DialPorts"), core::ports::unfilled(dial::DialPorts::program()));
  add(out, QStringLiteral("InCallPorts"), core::ports::unfilled(dial::InCallPorts::program()));
  add(out, QStringLiteral("LiveFeedBloc"), core::ports::unfilled(programLiveFeedPorts()));
  add(out, QStringLiteral("MWBBloc"), core::ports::unfilled(programMwbPorts()));
  add(out, QStringLiteral("LiveFeedTab"), core::ports::unfilled(live_feed::LiveFeedTabPorts::program()));
  add(out, QStringLiteral("AddOrTransferPorts"), core::ports::unfilled(dial::AddOrTransferPorts::program()));
  add(out, QStringLiteral("ParticipantInfoPorts"), core::ports::unfilled(dial::ParticipantInfoPorts::program()));
  add(out, QStringLiteral("CallsPage"), core::ports::unfilled(call_activity::CallsPagePorts::program()));
  add(out, QStringLiteral("ContactsPage"), core::ports::unfilled(contacts::ContactsPagePorts::program()));
  add(out, QStringLiteral("ImportSharePorts"), core::ports::unfilled(contacts::ImportSharePorts::program()));
  add(out, QStringLiteral("CallDetailsBloc"), core::ports::unfilled(programCallDetailsPorts()));
  add(out, QStringLiteral("CallDetailsScreen"), core::ports::unfilled(call_details::CallDetailsScreenPorts::program()));
  add(out, QStringLiteral("VoicemailBloc"), core::ports::unfilled(voicemailInboxPorts(&root)));
  add(out, QStringLiteral("AudioPlayer"), core::ports::unfilled(audio_player::AudioPlayerPorts::program()));
  add(out, QStringLiteral("LoggingBloc"), core::ports::unfilled(programLoggingPorts()));
  add(out, QStringLiteral("LoggingSettingsPage"), core::ports::unfilled(programLoggingPageSources()));
  add(out, QStringLiteral("SettingsScreen"), core::ports::unfilled(programSettingsScreenPorts()));
  add(out, QStringLiteral("CallSettingsBloc"), core::ports::unfilled(programCallSettingsPorts()));
  add(out, QStringLiteral("CallSettingsScreen"), core::ports::unfilled(programCallSettingsScreenPorts()));
  add(out, QStringLiteral("VoicemailDropBloc"), core::ports::unfilled(programVoicemailDropPorts()));
  add(out, QStringLiteral("VoicemailGreetingBloc"), core::ports::unfilled(programVoicemailGreetingPorts()));
  add(out, QStringLiteral("VoicemailPages"), core::ports::unfilled(programVoicemailPagePorts()));
  add(out, QStringLiteral("CrmSettingsBloc"), core::ports::unfilled(programCrmSettingsPorts()));
  add(out, QStringLiteral("CallSummaryBloc"), core::ports::unfilled(programCallSummaryPorts()));
  add(out, QStringLiteral("ProfileBloc"), core::ports::unfilled(programProfilePorts()));
  add(out, QStringLiteral("ProfileScreen"), core::ports::unfilled(programProfileScreenPorts()));
  add(out, QStringLiteral("SupportScreen"), core::ports::unfilled(programSupportScreenPorts()));
  add(out, QStringLiteral("LogViewer"), core::ports::unfilled(programLogViewerPorts()));
  add(out, QStringLiteral("SmsMessagesController"),
      core::ports::unfilled(messages::SmsMessagesController::programPorts()));
  add(out, QStringLiteral("Splash"), core::ports::unfilled(currentTokenPort()));
  // Not a record, but a port all the same: without it every number of 7 digits or more
  // fails to dial.
  if (!utils::UserLocaleProvider::current()) out << QStringLiteral("PhoneNumberFormatter: the user locale");
  return out;
}

// Returns a text only when the build defines KQ_STRICT_PORTS and something is empty. Nothing here
// ends the program: the caller has to take a non-empty answer as the signal to stop.
QString enforceFilledPorts(RootView& root) {
  const QStringList empty = unfilledPorts(root);
  if (empty.isEmpty()) return {};
  // The entries "AppBloc: a" and "Splash: b" give "ports left empty: AppBloc: a, Splash: b".
  const QString text = QStringLiteral("ports left empty: ") + empty.join(QStringLiteral(", "));
#ifdef KQ_STRICT_PORTS
  Log::e(QStringLiteral("Startup: ") + text);
  return text;
#else
  // Kept for the whole process, not per root view: a second check still gathers the list but logs
  // nothing, even if other ports are empty by then.
  static bool logged = false;
  if (!logged) {
    logged = true;
    Log::e(QStringLiteral("Startup: ") + text);
  }
  return {};
#endif
}

}  // namespace app
