/*
 * Loads and serves the voicemail drops and runs the play, view and delete actions on them. Events
 * reach the handlers registered in the constructor; most handlers are coroutines that wait on the
 * service, then update the members and emit a state or call a port. Because several can be waiting
 * at once, loads, team changes and views each take a number and compare it after waiting, so that
 * an outdated answer is dropped. Each wait goes through the guard, and OwnerGone is passed on
 * before the general handlers, which use members, can run.
 */
#include "features/menu/voicemail/voicemail_drop/presentation/bloc/voicemail_drop_bloc.h"

#include "loggers/app_logger.h"
#include "services/service_support.h"

namespace voicemail_drop {

using app_logger::Log;

namespace {

QStringList idsOf(const QList<contacts::Team>& teams) {
  QStringList out;
  for (const contacts::Team& t : teams) out << t.id;
  return out;
}

}  // namespace

VoicemailDropBloc::VoicemailDropBloc(VoicemailDropPorts ports, QObject* parent)
    : core::bloc::Bloc<VoicemailDropState>(InitialState{}, parent), ports_(std::move(ports)) {
  // Filled in here so that the handlers can use the service without a null check.
  if (!ports_.service) ports_.service = std::make_shared<services::VoicemailDropService>();
  on<LoadVoicemailDropEvent>([this](const LoadVoicemailDropEvent& e) { return loadVoiceMailDropList(e.showDropdown); });
  on<ChangedDropdownTeamEvent>([this](const ChangedDropdownTeamEvent& e) { return onTeamDropdownChanged(e.selectedTeam); });
  on<ShowVoicemailDropBottomSheetEvent>([this](const ShowVoicemailDropBottomSheetEvent& e) { showSheet(e); });
  on<PlayVoicemailDropEvent>([this](const PlayVoicemailDropEvent& e) { return play(e.voicemailDrop, e.callId); });
  on<ViewVoicemailDropDetailsEvent>([this](const ViewVoicemailDropDetailsEvent& e) { return handleViewDetails(e.vdRefKey); });
  on<DeleteVoicemailDropEvent>([this](const DeleteVoicemailDropEvent& e) { return handleDelete(e.label, e.vdRefKey); });
  on<AddVoicemailDropEvent>([this](const AddVoicemailDropEvent&) { onAdd(); });
  on<EditVoicemailDropEvent>([this](const EditVoicemailDropEvent& e) { return handleEditDetails(e.vdRefKey); });
  on<SelectVariantEvent>([this](const SelectVariantEvent& e) { onSelectVariant(e.selectedVariantIndex); });
  on<NameChangedEvent>([this](const NameChangedEvent& e) { onNameChanged(e.name); });
  on<TTSMessageChangedEvent>([this](const TTSMessageChangedEvent& e) { onMessageChanged(e.message); });
  on<GenerateTTSPreviewEvent>([this](const GenerateTTSPreviewEvent&) { return onGeneratePreview(); });
  on<PickAudioFileEvent>([this](const PickAudioFileEvent&) { return pickAudioFile(); });
  on<AudioRecordedEvent>([this](const AudioRecordedEvent&) { return onAudioRecorded(); });
  on<DeletePreviewAudioEvent>([this](const DeletePreviewAudioEvent&) { onDeletePreview(); });
  on<SaveVoicemailDropEvent>([this](const SaveVoicemailDropEvent&) { return onSave(); });
}

// Sends the held lists. The team goes along only while there are team items, so a load without the
// dropdown shows no choice.
void VoicemailDropBloc::emitLoaded(bool isLoadingShared) {
  emit(VoicemailDropLoadedState{voicemailDrops_, teamItems_, sharedVoicemailDrops_,
                                teamItems_.isEmpty() ? std::nullopt : selectedTeam_, isLoadingShared});
}

// The reason goes to the log only; the user sees the general message.
void VoicemailDropBloc::failed(const QString& what, const QString& why) {
  Log::e(QStringLiteral("VoicemailDropBloc: ") + what + QStringLiteral(" failed: ") + why);
  if (ports_.toast) ports_.toast(kSomethingWentWrong);
}

// Takes a new list number and a new shared number, which outdates every earlier load and team
// change. If load 1 is waiting when load 2 starts, the answer to 1 finds 2 as the newest and is
// dropped.
QCoro::Task<> VoicemailDropBloc::loadVoiceMailDropList(bool showDropdown) {
  auto alive = guard();
  const quint64 list = ++listGeneration_;
  const quint64 shared = ++sharedGeneration_;
  emit(VoicemailDropLoadingState{});
  const std::optional<auth::User> user = ports_.storedUser ? ports_.storedUser() : std::nullopt;
  userIsAgent_ = user && user->role == QLatin1String("AGENT");
  const bool agent = userIsAgent_;

  // Gathered in locals and stored only after the number check, so a failed or outdated load leaves
  // the held lists untouched.
  QList<VoicemailDrop> drops, sharedDrops;
  QList<DropdownItemModel> items;
  std::optional<DropdownItemModel> selected;
  try {
    if (agent) {
      QStringList teamIds;
      for (const auth::Team& t : user->teams) teamIds << t.id;
      // An empty list that is present, not an absent value; only the agent's request passes this
      // argument.
      const std::optional<QStringList> noCampaigns = QStringList{};
      drops = co_await alive(ports_.service->fetchVoicemailDropList(teamIds, noCampaigns));
    } else {
      const QList<contacts::Team> teams = co_await alive(ports_.service->queryTeams());
      if (showDropdown) {
        for (const contacts::Team& t : teams) items.append(DropdownItemModel{t.name, t.id});
        if (!items.isEmpty()) {
          selected = items.first();
          // The items were built one for one from the teams, so this is the same team as the one
          // just selected.
          const QStringList first{teams.first().id};
          const QList<VoicemailDrop> got = co_await alive(ports_.service->fetchVoicemailDropList(first));
          for (const VoicemailDrop& d : got) (d.isShared() ? sharedDrops : drops).append(d);
        } else {
          drops = co_await alive(ports_.service->fetchVoicemailDropList(QStringList{}));
        }
      } else {
        drops = co_await alive(ports_.service->fetchVoicemailDropList(idsOf(teams)));
      }
    }
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    // An outdated failure is silent: the newer load reports for itself.
    if (list != listGeneration_) co_return;
    // The lists as they were: neither the tab nor the sheet stays on its spinner.
    failed(QStringLiteral("loading the drops"), services::errorText(e));
    emitLoaded(sharedLoading());
    co_return;
  }
  // A newer load started meanwhile: its answer alone may show.
  if (list != listGeneration_) co_return;
  voicemailDrops_ = drops;
  teamItems_ = items;
  // A team change made during the wait took a higher number. With 5 taken here and 6 by the
  // change, only the drops and team items are replaced, and the user's newer team and its shared
  // drops stay.
  if (shared == sharedGeneration_) {
    sharedVoicemailDrops_ = sharedDrops;
    selectedTeam_ = selected;
  }
  emitLoaded(sharedLoading());
}

QCoro::Task<> VoicemailDropBloc::onTeamDropdownChanged(DropdownItemModel team) {
  auto alive = guard();
  // Shows the picked team at once, with an empty shared list and its loading mark, before any
  // request.
  emit(VoicemailDropLoadedState{voicemailDrops_, teamItems_, {}, team, true});
  // The same team again needs no request. The held list is shown again, still marked as loading if
  // that team's answer is outstanding.
  if (selectedTeam_ && selectedTeam_->value == team.value) {
    emitLoaded(sharedLoading());
    co_return;
  }
  const quint64 shared = ++sharedGeneration_;
  // Marks this change as the one awaited. A later full load raises the shared number, the two no
  // longer match, and sharedLoading() turns false.
  sharedPending_ = shared;
  sharedVoicemailDrops_.clear();
  selectedTeam_ = team;
  QList<VoicemailDrop> got;
  try {
    const QStringList one{team.value};
    got = co_await alive(ports_.service->fetchVoicemailDropList(one));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    // Leaves the pending number alone here, as it may belong to a newer change.
    if (shared != sharedGeneration_) co_return;
    sharedPending_ = 0;
    failed(QStringLiteral("loading the team's drops"), services::errorText(e));
    emitLoaded(false);
    co_return;
  }
  if (shared != sharedGeneration_) co_return;
  sharedPending_ = 0;
  // Keeps only the shared drops of the answer; the personal list stays as the last load left it.
  for (const VoicemailDrop& d : got)
    if (d.isShared()) sharedVoicemailDrops_.append(d);
  emitLoaded(false);
}

void VoicemailDropBloc::showSheet(const ShowVoicemailDropBottomSheetEvent& e) {
  // Uses the role found by the latest load; agents get no team choice.
  const bool showDropdown = !userIsAgent_;
  if (ports_.openDropSheet) ports_.openDropSheet(e.context.data(), e.callId);
  // The spinner first, then the load with its own states: a load that answers at once
  // must not be covered by a later spinner.
  emit(VoicemailDropLoadingState{});
  add(LoadVoicemailDropEvent{showDropdown});
}

QCoro::Task<> VoicemailDropBloc::play(VoicemailDrop drop, QString callId) {
  auto alive = guard();
  bool played = false;
  try {
    // A drop without a key is sent with an empty one.
    const QString key = drop.vdRefKey.value_or(QString());
    played = co_await alive(ports_.service->playVoicemailDrop(callId, key));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    failed(QStringLiteral("playing the drop"), services::errorText(e));
    co_return;
  }
  // Covers the service answering false; a thrown error has already shown its toast and returned.
  if (!played && ports_.toast) ports_.toast(kSomethingWentWrong);
}

// Forgets the previous drop and names first, then opens the view page only once everything is
// fetched. A failed fetch is logged without a toast, and no page opens.
QCoro::Task<> VoicemailDropBloc::handleViewDetails(QString vdRefKey) {
  auto alive = guard();
  const quint64 view = ++viewGeneration_;
  viewedVoicemailDrop_.reset();
  sharedTeamNames_.clear();
  std::optional<VoicemailDrop> drop;
  try {
    drop = co_await alive(ports_.service->fetchVoicemailDrop(vdRefKey));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    Log::e(QStringLiteral("VoicemailDropBloc: fetching the drop failed: ") + services::errorText(e));
    co_return;
  }
  if (view != viewGeneration_) co_return;
  viewedVoicemailDrop_ = drop;
  // Without a stored recording there is nothing to preview, so the page is not opened.
  if (!drop || !drop->storageUrl || drop->storageUrl->isEmpty()) co_return;
  previewPath_ = *drop->storageUrl;
  isRemotePreview_ = true;
  const QStringList teamIds = drop->teamId.value_or(QStringList{});
  // Asked one after another, which keeps the names in the order of the ids. A failed name is
  // logged and skipped: three ids with one failure give two names, and the page still opens.
  for (const QString& id : teamIds) {
    std::optional<QString> name;
    try {
      name = co_await alive(ports_.service->queryTeamName(id));
    } catch (const core::OwnerGone&) {
      throw;
    } catch (const std::exception& e) {
      Log::e(QStringLiteral("VoicemailDropBloc: the name of team ") + id + QStringLiteral(" failed: ") +
             services::errorText(e));
    }
    // Checked after every wait, because a newer view clears the name list and this one must not
    // add to it.
    if (view != viewGeneration_) co_return;
    if (name) sharedTeamNames_ << *name;
  }
  if (ports_.push) ports_.push(kViewRoute);
}

QCoro::Task<> VoicemailDropBloc::handleDelete(QString label, QString vdRefKey) {
  auto alive = guard();
  const QString question = deleteQuestion(label);
  // Without a confirmation port the answer counts as no, so nothing is deleted unasked.
  const bool confirmed = ports_.confirmDelete ? co_await alive(ports_.confirmDelete(question)) : false;
  if (!confirmed) co_return;
  bool deleted = false;
  try {
    const QString userId = ports_.service->userId();
    deleted = co_await alive(ports_.service->deleteVoicemailDrop(userId, vdRefKey));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    Log::e(QStringLiteral("VoicemailDropBloc: deleting the drop failed: ") + services::errorText(e));
  }
  if (!deleted && ports_.toast) ports_.toast(kSomethingWentWrong);
  // Reloads after a failure as well, so the list shows what the service now holds.
  add(LoadVoicemailDropEvent{false});
}

}  // namespace voicemail_drop
