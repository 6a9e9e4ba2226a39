/*
 * Supplies the voicemail drop holder with what it needs from the program, and gives out that
 * holder to the pages and the in-call sheet. The ports are small functions that look up the
 * window, the user holder or the router at the moment they are called, so they can be built before
 * those exist. Where one is absent, most of them do nothing or report a plain negative. The slot
 * must be filled before the root view is built.
 */
#include "app/voicemail_drop_wiring.h"

#include "app/root_view.h"
#include "app/voicemail_page_wiring.h"
#include "features/menu/voicemail/voicemail_drop/data/audio_duration_probe.h"
#include "bloc/user_bloc.h"
#include "components/app_button.h"
#include "components/app_message.h"
#include "components/app_pages.h"
#include "components/dialog_layer.h"
#include "core/navigation/navigator.h"
#include "features/menu/voicemail/voicemail_drop/presentation/widgets/voice_mail_drop_bottom_sheet.h"

#include <QPointer>
#include <memory>

namespace app {

// The buttons are made before the layer they close, so they share a guarded pointer that is filled
// in once the alert is open. A press finishes the layer with true or false, which resumes the wait
// below.
QCoro::Task<bool> askDeleteQuestion(QString question) {
  QWidget* context = RootView::overlayContext();
  if (!context) co_return false;
  auto layer = std::make_shared<QPointer<DialogLayer>>();
  auto* del = AppButton::primaryRed([layer] { if (*layer) (*layer)->finish(QVariant(true)); }, QStringLiteral("Delete"));
  auto* cancel = AppButton::secondaryDark([layer] { if (*layer) (*layer)->finish(QVariant(false)); }, QStringLiteral("Cancel"));
  *layer = AppPages::alert({del, cancel}, context, question);
  if (!*layer) co_return false;
  const std::optional<QVariant> answer = co_await (*layer)->result();
  // A layer closed without an answer counts as a refusal, so nothing is deleted unless "Delete"
  // was pressed.
  co_return answer && answer->toBool();
}

voicemail_drop::VoicemailDropPorts programVoicemailDropPorts() {
  voicemail_drop::VoicemailDropPorts ports;
  ports.storedUser = []() -> std::optional<auth::User> {
    auto* users = bloc::UserBloc::instance();
    return users ? users->storedUser() : std::nullopt;
  };
  ports.toast = [](const QString& message) { ::showToast(RootView::overlayContext(), message); };
  ports.push = [](const QString& location) {
    auto* r = core::navigation::router();
    if (!r) return false;
    r->push(location);
    return true;
  };
  // The sheet opens over the caller's widget, or over the root view when the context is not a
  // widget. It may take half the window's height: 400 for a window of 800.
  ports.openDropSheet = [](QObject* context, const QString& callId) {
    auto* over = qobject_cast<QWidget*>(context);
    if (!over) over = RootView::overlayContext();
    if (!over) return;
    // The holder is asked for when the sheet opens, not while the ports are built, because these
    // ports are built as an argument of that holder's own constructor.
    auto* sheet = new voicemail_drop::VoiceMailDropBottomSheet(callId, programVoicemailDropBloc());
    const int maxHeight = over->window()->height() / 2;
    AppPages::openBottomSheet(sheet, over, voicemail_drop::kSheetTitle, maxHeight);
  };
  ports.confirmDelete = [](QString question) { return askDeleteQuestion(std::move(question)); };
  ports.service = std::make_shared<services::VoicemailDropService>();
  // Nobody waits for this alert; its single button only closes it.
  ports.alert = [](const QString& message) {
    QWidget* context = RootView::overlayContext();
    if (!context) return;
    auto layer = std::make_shared<QPointer<DialogLayer>>();
    auto* ok = AppButton::primaryPurple([layer] { if (*layer) (*layer)->finish(QVariant(true)); });
    *layer = AppPages::alert({ok}, context, message);
  };
  ports.progressToast = [](const QString& message) { AppMessage::showProgressBarToast(message); };
  ports.pop = [] { core::navigation::pop(); };
  ports.pickAudioFile = [] { return pickAudioFileDialog(); };
  ports.probeDurationMs = [](QString path) { return voicemail_drop::probeDurationMs(std::move(path)); };
  ports.newRecorder = [](QObject* parent) { return programRecorderBloc(parent); };
  return ports;
}

// Null when there is no root view, so callers have to accept a missing holder.
voicemail_drop::VoicemailDropBloc* programVoicemailDropBloc() {
  auto* root = qobject_cast<RootView*>(RootView::overlayContext());
  return root ? qobject_cast<voicemail_drop::VoicemailDropBloc*>(root->holders().get(Holder::VoicemailDropBloc)) : nullptr;
}

void wireVoicemailDrops() {
  HolderSlots::fill(Holder::VoicemailDropBloc,
                    [](HolderSlots&) -> QObject* { return new voicemail_drop::VoicemailDropBloc(programVoicemailDropPorts()); });
}

}  // namespace app
