/*
 * Turns inbox events into states, with the local database as the source of the list. Syncing and
 * paging have the repository store a page, then read the whole stored list back and emit it.
 * Changes seen by the database watch come in as events too, and a pushed voicemail simply starts
 * another sync. Unread counts are also passed to the application's bloc. Handlers suspend at their
 * awaits and others may run meanwhile, so state is read again after a wait wherever it is merged.
 */
#include "features/calls/voicemail/presentation/bloc/voicemail_bloc.h"

#include "bloc/app_bloc.h"
#include "bloc/app_event.h"
#include "core/time/clock.h"
#include "managers/subscription/subscription_manager.h"
#include "platform/url_launcher/file_manager.h"
#include "services/downloads/file_download.h"
#include "services/service_support.h"
#include "services/voicemail_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace voicemail {

namespace {

void trace(const QString& line) { services::console(QStringLiteral("[ VoicemailBloc ] ") + line); }

QString failureText(const std::exception& e) { return services::errorText(e); }

}  // namespace

VoicemailBlocPorts VoicemailBlocPorts::standard(std::shared_ptr<services::VoicemailService> service) {
  VoicemailBlocPorts p;
  // The lambdas capture the shared pointer by value, so the ports keep the service alive for as
  // long as they exist.
  p.generateLink = [service](QString storageId) { return service->generateVoicemailLink(storageId); };
  p.unreadCount = [service] { return service->getUnreadCount(); };
  p.pushes = &managers::SubscriptionManager::instance();
  p.download = [](QUrl url, QString folder, QString fileName) { return downloads::downloadInto(url, folder, fileName); };
  p.downloadsFolder = []() -> std::optional<QString> {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Only a folder that exists is answered; otherwise the download handler gets none and reports
    // that the folder was not found.
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) return std::nullopt;
    return dir;
  };
  p.openFolder = [](QString folder) { core::spawn(launcher::openPathOnExplorer(folder), "open Downloads"); };
  return p;
}

QString downloadFileName(const QUrl& url, qint64 nowMillis) {
  // Whatever the link's path held, the name names a file in the Downloads folder only.
  const QString segment = downloads::safeFileName(url.fileName(QUrl::FullyDecoded), QString());
  const int dot = segment.lastIndexOf(u'.');
  // The last dot splits the name, and a dot at index 0 counts as part of the base. With
  // greeting.mp3 the dot is at 8, so the base is greeting and the extension .mp3; at 1700000000000
  // the name built is greeting_1700000000000.mp3.
  QString base = dot > 0 ? segment.left(dot) : segment;
  const QString extension = dot > 0 ? segment.mid(dot) : QString();
  if (base.isEmpty()) base = QStringLiteral("voicemail");
  return downloads::safeFileName(base + u'_' + QString::number(nowMillis) + extension, QStringLiteral("voicemail"));
}

VoicemailBloc::VoicemailBloc(VoicemailBlocPorts ports, VoicemailDeleteUseCase deleteUseCase,
                             VoicemailGetUseCase getUseCase, VoicemailMarkReadUseCase markReadUseCase,
                             VoicemailSyncUseCase syncUseCase, QObject* parent)
    : Bloc(VoicemailState{}, parent),
      ports_(std::move(ports)),
      delete_(std::move(deleteUseCase)),
      get_(std::move(getUseCase)),
      markRead_(std::move(markReadUseCase)),
      sync_(std::move(syncUseCase)) {
  // Handlers come first, so that an event added by the watch or a push finds them in place.
  registerHandlers();
  voicemailSubscription_ = new QObject(this);
  // A database that cannot be read leaves the inbox without its watch, not the shell
  // without its home screen.
  try {
    get_.watch(voicemailSubscription_, [this](VoicemailList list) {
      // Counted before the list is moved into the event, since a moved-from list can no longer be
      // relied on for its contents.
      const int unread = unreadCountOf(list);
      add(VoicemailsChangedEvent{std::move(list), unread});
    });
  } catch (const std::exception& e) {
    trace(QStringLiteral("Error watching voicemails: ") + failureText(e));
  }
  if (ports_.pushes) {
    voicemailStreamSubscription_ = QObject::connect(
        ports_.pushes.data(), &managers::SubscriptionManager::voicemailStream, this,
        [this](const graphql::VoicemailSubscription&) {
          trace(QStringLiteral("----------------------------------------"));
          trace(QStringLiteral("Received notification for new voicemail"));
          trace(QStringLiteral("Syncing voicemails"));
          add(SyncVoicemails{});
        });
  }
}

// Closing happens here while this class's part still exists; during the base destructor a virtual
// call would no longer reach onClose below.
VoicemailBloc::~VoicemailBloc() { close(); }

void VoicemailBloc::onClose() {
  delete voicemailSubscription_;
  // Nulled so that a second call has nothing to delete.
  voicemailSubscription_ = nullptr;
  QObject::disconnect(voicemailStreamSubscription_);
}

void VoicemailBloc::registerHandlers() {
  on<OnMarkVoicemailAsReadEvent>([this](OnMarkVoicemailAsReadEvent e) { return markRead(std::move(e)); });
  on<OnDeleteVoicemailEvent>([this](OnDeleteVoicemailEvent e) { return remove(std::move(e)); });
  on<SyncVoicemails>([this](SyncVoicemails e) { return sync(e); });
  on<OnDownloadVoicemailRequestedEvent>([this](OnDownloadVoicemailRequestedEvent e) { return download(std::move(e)); });
  on<OnGenerateVoicemailLink>([this](OnGenerateVoicemailLink e) { return link(std::move(e)); });
  on<VoicemailsChangedEvent>([this](const VoicemailsChangedEvent& e) { changed(e); });
  on<LoadMoreVoicemails>([this](LoadMoreVoicemails e) { return loadMore(std::move(e)); });
  // loadMore may set this flag; this event takes it back once it has been acted on, so that the
  // same state does not ask for the scroll twice.
  on<ClearScrollResetFlag>([this](const ClearScrollResetFlag&) {
    VoicemailState::Changes c;
    c.shouldResetScroll = false;
    emit(state().copyWith(c));
  });
}

// A context without this function counts as not mounted.
bool VoicemailBloc::mounted() const { return ports_.context.mounted && ports_.context.mounted(); }

// The application's bloc is looked up at each call, and with none there the count is dropped.
void VoicemailBloc::postUnreadCount(int count) {
  bloc::AppBloc* app = ports_.context.appBloc ? ports_.context.appBloc() : nullptr;
  if (app) app->add(bloc::AppEventVoicemailUnreadCount{count});
}

// Shows what is stored first, then fetches the newest page and shows the stored list again. On
// failure only the status and message change, so a list already on screen stays there.
QCoro::Task<> VoicemailBloc::sync(SyncVoicemails e) {
  auto alive = guard();
  try {
    // The stored list is read on a worker: an inbox that shows nothing yet shows that it
    // is loading meanwhile.
    if (state().status == VoicemailStatus::initial) {
      VoicemailState::Changes waiting;
      waiting.status = VoicemailStatus::loading;
      emit(state().copyWith(waiting));
    }
    const VoicemailList stored = co_await alive(get_.execute());
    VoicemailState::Changes first;
    if (!stored.empty()) {
      first.status = VoicemailStatus::loaded;
      first.voicemails = stored;
      first.unreadCount = unreadCountOf(stored);
    } else {
      // Nothing stored does not yet mean an empty inbox, so it stays loading until the server has
      // answered.
      first.status = VoicemailStatus::loading;
    }
    emit(state().copyWith(first));
    const int limit = e.limit.value_or(kDefaultSyncLimit);
    std::optional<QString> noCursor;
    const entities::VoicemailSyncResult page = co_await alive(sync_.execute(limit, noCursor));
    // The database is read again rather than showing the page, which holds only the newest
    // entries: with 70 stored and a page of 50, showing the page would drop the older ones. It
    // also picks up changes that changed() left out while the status was loading.
    const VoicemailList now = co_await alive(get_.execute());
    VoicemailState::Changes done;
    done.status = VoicemailStatus::loaded;
    done.voicemails = now;
    done.unreadCount = unreadCountOf(now);
    done.hasNextPage = page.hasMore;
    done.nextCursor = page.nextCursor;
    emit(state().copyWith(done));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    VoicemailState::Changes failed;
    failed.status = VoicemailStatus::error;
    failed.errorMessage = failureText(ex);
    emit(state().copyWith(failed));
  }
}

QCoro::Task<> VoicemailBloc::loadMore(LoadMoreVoicemails e) {
  auto alive = guard();
  // There is no wait between this check and setting the flag below, so a second request arriving
  // during the fetch is dropped and the same page is not asked for twice.
  if (state().isLoadingMore || !state().hasNextPage) co_return;
  try {
    VoicemailState::Changes busy;
    busy.isLoadingMore = true;
    emit(state().copyWith(busy));
    const std::optional<QString> cursor = e.after ? e.after : state().nextCursor;
    const entities::VoicemailSyncResult page = co_await alive(sync_.execute(kMorePageLimit, cursor));
    const VoicemailList now = co_await alive(get_.execute());
    VoicemailState::Changes done;
    const auto& current = state().voicemails;
    // The server answered the page already shown: stop paging until the next first page.
    const bool repeated = !current.empty() && !page.voicemails.empty() && current.front().id == page.voicemails.front().id;
    if (repeated) {
      // The cursor stays as it was. With no next page, the check at the top turns away further
      // requests until sync sets the flag from a new first page.
      done.hasNextPage = false;
    } else {
      done.hasNextPage = page.hasMore;
      done.nextCursor = page.nextCursor;
    }
    done.voicemails = now;
    done.unreadCount = unreadCountOf(now);
    done.isLoadingMore = false;
    done.shouldResetScroll = e.resetScroll && !page.voicemails.empty();
    emit(state().copyWith(done));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    VoicemailState::Changes failed;
    // Cleared on failure too; left set, it would block all later paging.
    failed.isLoadingMore = false;
    failed.errorMessage = failureText(ex);
    emit(state().copyWith(failed));
  }
}

void VoicemailBloc::changed(const VoicemailsChangedEvent& e) {
  try {
    // Before the first load is done the list is left to sync, which reads the database itself;
    // showing it here would end the loading status early. The unread count is still passed on
    // below.
    if (state().status != VoicemailStatus::initial && state().status != VoicemailStatus::loading) {
      VoicemailState::Changes c;
      c.status = VoicemailStatus::loaded;
      c.voicemails = e.voicemails;
      c.unreadCount = e.unreadCount;
      emit(state().copyWith(c));
    }
    if (mounted()) postUnreadCount(e.unreadCount);
  } catch (const std::exception& ex) {
    trace(QStringLiteral("Error handling voicemail changes: ") + failureText(ex));
    VoicemailState::Changes c;
    c.status = VoicemailStatus::loaded;
    c.voicemails = e.voicemails;
    c.unreadCount = e.unreadCount;
    emit(state().copyWith(c));
  }
}

QCoro::Task<> VoicemailBloc::markRead(OnMarkVoicemailAsReadEvent e) {
  auto alive = guard();
  try {
    bloc::AppBloc* app = ports_.context.appBloc ? ports_.context.appBloc() : nullptr;
    // The application's bloc may be destroyed during the two waits, so it is held weakly and
    // checked before use.
    QPointer<bloc::AppBloc> appRef(app);
    // The list is not emitted here: the stored change reaches the state through the database
    // watch.
    co_await alive(markRead_.execute(e.voicemailId));
    const int count = ports_.unreadCount ? co_await alive(ports_.unreadCount()) : 0;
    if (appRef) appRef->add(bloc::AppEventVoicemailUnreadCount{count});
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    VoicemailState::Changes failed;
    failed.errorMessage = failureText(ex);
    emit(state().copyWith(failed));
  }
}

// Removes the entry from the shown list before asking the back end, and puts the stored list back
// if that fails. With three voicemails, two of them unread, deleting an unread one shows two
// entries and a count of 1 at once.
QCoro::Task<> VoicemailBloc::remove(OnDeleteVoicemailEvent e) {
  auto alive = guard();
  const QString id = e.voicemailId;
  // C++ does not allow co_await inside a catch block, so the message is carried out of it and the
  // recovery, which has to wait, runs afterwards.
  std::optional<QString> failure;
  try {
    std::set<QString> deleting = state().deletingVoicemailIds;
    deleting.insert(id);
    VoicemailList shortened = state().voicemails;
    std::erase_if(shortened, [&](const entities::Voicemail& v) { return v.id == id; });
    const int unread = unreadCountOf(shortened);
    VoicemailState::Changes optimistic;
    optimistic.status = VoicemailStatus::loaded;
    optimistic.voicemails = shortened;
    optimistic.unreadCount = unread;
    optimistic.deletingVoicemailIds = deleting;
    emit(state().copyWith(optimistic));
    postUnreadCount(unread);

    co_await alive(delete_.execute(id));

    // The server's count replaces the one worked out from the shortened list.
    const int count = ports_.unreadCount ? co_await alive(ports_.unreadCount()) : 0;
    postUnreadCount(count);
    // Copied after the count's round trip: a deletion started meanwhile keeps its id.
    std::set<QString> left = state().deletingVoicemailIds;
    left.erase(id);
    VoicemailState::Changes done;
    done.deletingVoicemailIds = left;
    emit(state().copyWith(done));
    co_return;
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    failure = failureText(ex);
  }
  {
    // The stored list is read back after the handler: a read on a worker is awaited.
    const QString text = failure.value_or(QString());
    services::console(QStringLiteral("Error deleting voicemail: ") + text);
    // When the back end refuses, the repository has not touched its stored row, so this read
    // brings the removed entry back.
    const VoicemailList stored = co_await alive(get_.execute());
    std::set<QString> left = state().deletingVoicemailIds;
    left.erase(id);
    const int unread = unreadCountOf(stored);
    VoicemailState::Changes failed;
    failed.status = VoicemailStatus::error;
    failed.voicemails = stored;
    failed.unreadCount = unread;
    failed.deletingVoicemailIds = left;
    failed.errorMessage = text;
    emit(state().copyWith(failed));
    if (mounted()) postUnreadCount(unread);
  }
  // The list was read back from the database; the page after it is asked again.
  co_await core::time::sleep(kReloadAfterFailedDelete);
  // The sleep is not wrapped in the guard, so whether the bloc still exists has to be checked by
  // hand before its members are used.
  if (!alive) co_return;
  add(LoadMoreVoicemails{state().nextCursor, kMorePageLimit, false});
}

QCoro::Task<> VoicemailBloc::link(OnGenerateVoicemailLink e) {
  auto alive = guard();
  try {
    VoicemailState::Changes loading;
    loading.voicemailLinkStatus = VoicemailLinkStatus::loading;
    loading.voicemailLinks = state().voicemailLinks;
    emit(state().copyWith(loading));
    if (!ports_.generateLink) throw std::runtime_error("No voicemail link service");
    const QString url = co_await alive(ports_.generateLink(e.storageId));
    // Copied after the wait, so links that other requests added meanwhile are kept.
    std::map<QString, QString> links = state().voicemailLinks;
    links[e.storageId] = url;
    VoicemailState::Changes done;
    done.voicemailLinkStatus = VoicemailLinkStatus::success;
    done.voicemailLinks = links;
    emit(state().copyWith(done));
  } catch (const core::OwnerGone&) {
    // Passed on ahead of the general handler, which would otherwise try to emit an error from a
    // bloc that is gone.
    throw;
  } catch (const std::exception& ex) {
    VoicemailState::Changes failed;
    failed.voicemailLinkStatus = VoicemailLinkStatus::error;
    failed.errorMessage = failureText(ex);
    failed.voicemailLinks = state().voicemailLinks;
    emit(state().copyWith(failed));
  }
}

QCoro::Task<> VoicemailBloc::download(OnDownloadVoicemailRequestedEvent e) {
  auto alive = guard();
  try {
    VoicemailState::Changes busy;
    busy.downloadStatus = DownloadStatus::downloading;
    emit(state().copyWith(busy));
    if (!ports_.download) throw std::runtime_error("Failed to download file");
    const QUrl url(e.url);
    const std::optional<QString> folder = ports_.downloadsFolder ? ports_.downloadsFolder() : std::nullopt;
    if (!folder) throw std::runtime_error("Downloads folder not found");
    // Streamed to a temporary file beside the target and renamed into place: a failed
    // download leaves nothing behind, and only https links are fetched.
    const QString name = downloadFileName(url, core::time::nowMicros() / 1000);
    const QString dir = *folder;
    const QString path = co_await alive(ports_.download(url, dir, name));

    bloc::AppBloc* app = ports_.context.appBloc ? ports_.context.appBloc() : nullptr;
    // The dialog is optional; without it the download still completes and its path is put in the
    // state.
    if (app && ports_.downloadCompleteDialog) {
      QPointer<bloc::AppBloc> appRef(app);
      auto dismiss = [appRef] {
        if (appRef) appRef->add(bloc::AppDismissModalEvent{});
      };
      DownloadCompleteActions actions;
      const QString downloads = *folder;
      // Copied so that the dialog's action does not capture this and still works after the inbox
      // is closed.
      auto open = ports_.openFolder;
      actions.showFile = [open, downloads, dismiss] {
        if (open) open(downloads);
        dismiss();
      };
      actions.dismiss = dismiss;
      app->add(bloc::AppShowModalEvent{ports_.downloadCompleteDialog(std::move(actions))});
    }
    VoicemailState::Changes done;
    done.downloadStatus = DownloadStatus::completed;
    done.lastDownloadedFilePath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    emit(state().copyWith(done));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    VoicemailState::Changes failed;
    failed.downloadStatus = DownloadStatus::error;
    failed.errorMessage = failureText(ex);
    emit(state().copyWith(failed));
  }
  // Reached after success and after failure alike, so completed and error are passing states and
  // the next download starts from initial. The saved path and error message stay, because copyWith
  // keeps what is not set.
  VoicemailState::Changes reset;
  reset.downloadStatus = DownloadStatus::initial;
  emit(state().copyWith(reset));
}

}  // namespace voicemail
