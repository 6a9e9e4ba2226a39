#pragma once
// The voicemail inbox: the stored voicemails as a list that follows the database, pages
// from the back end written into it, read, delete, playable links and the download of a
// recording into the Downloads folder. Made by the home screen's shell at sign-in and
// kept until sign-out, so the unread count stays current while the tab is closed.

#include "core/bloc/bloc.h"
#include "core/navigation/view_ref.h"
#include "features/calls/voicemail/domain/use_cases/voicemail_use_cases.h"
#include "features/calls/voicemail/presentation/bloc/voicemail_event.h"
#include "features/calls/voicemail/presentation/bloc/voicemail_state.h"

#include <QByteArray>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace bloc {
class AppBloc;
}
namespace managers {
class SubscriptionManager;
}
namespace services {
class VoicemailService;
}

namespace voicemail {

// Where the inbox stands in the window: the application holder it reports to, and
// whether its view is still shown.
struct VoicemailViewContext {
  std::function<bloc::AppBloc*()> appBloc;
  std::function<bool()> mounted;
};

// The "Download Complete" dialog's two ways out.
struct DownloadCompleteActions {
  std::function<void()> showFile;  // opens the Downloads folder, then dismisses
  std::function<void()> dismiss;
};

struct VoicemailBlocPorts {
  VoicemailViewContext context;
  // The inbox's own service: links and the server's unread count.
  std::function<QCoro::Task<QString>(QString storageId)> generateLink;
  std::function<QCoro::Task<int>()> unreadCount;
  // New voicemail pushed by the back end; none: no pushes.
  QPointer<managers::SubscriptionManager> pushes;
  // Downloads: saving a link into a folder under a name (answers the saved path;
  // downloads::downloadInto), the user's Downloads folder (none when there is none),
  // the dialog's view (none: no dialog) and the file manager on a folder.
  std::function<QCoro::Task<QString>(QUrl url, QString folder, QString fileName)> download;
  std::function<std::optional<QString>()> downloadsFolder;
  std::function<core::navigation::ViewRef(DownloadCompleteActions)> downloadCompleteDialog;
  std::function<void(QString folder)> openFolder;

  // Links and counts over the service, pushes from the process's subscription manager,
  // downloads over the network and the platform's Downloads folder and file manager.
  static VoicemailBlocPorts standard(std::shared_ptr<services::VoicemailService> service);
};

class VoicemailBloc : public core::bloc::Bloc<VoicemailState> {
 public:
  VoicemailBloc(VoicemailBlocPorts ports, VoicemailDeleteUseCase deleteUseCase, VoicemailGetUseCase getUseCase,
                VoicemailMarkReadUseCase markReadUseCase, VoicemailSyncUseCase syncUseCase, QObject* parent = nullptr);
  ~VoicemailBloc() override;

  static constexpr int kDefaultSyncLimit = 50;
  static constexpr int kMorePageLimit = 20;
  static constexpr std::chrono::milliseconds kReloadAfterFailedDelete{500};

 protected:
  void onClose() override;

 private:
  void registerHandlers();
  QCoro::Task<> sync(SyncVoicemails e);
  QCoro::Task<> loadMore(LoadMoreVoicemails e);
  void changed(const VoicemailsChangedEvent& e);
  QCoro::Task<> markRead(OnMarkVoicemailAsReadEvent e);
  QCoro::Task<> remove(OnDeleteVoicemailEvent e);
  QCoro::Task<> link(OnGenerateVoicemailLink e);
  QCoro::Task<> download(OnDownloadVoicemailRequestedEvent e);
  void postUnreadCount(int count);
  bool mounted() const;

  VoicemailBlocPorts ports_;
  VoicemailDeleteUseCase delete_;
  VoicemailGetUseCase get_;
  VoicemailMarkReadUseCase markRead_;
  VoicemailSyncUseCase sync_;
  // Ends the database watch when deleted.
  QObject* voicemailSubscription_ = nullptr;
  QMetaObject::Connection voicemailStreamSubscription_;
};

// The name a downloaded recording gets: the URL path's last segment without its
// extension, "_", the time in milliseconds and the extension with its dot. Reduced to
// a plain name (no folder parts, no control characters) so it stays in the folder.
QString downloadFileName(const QUrl& url, qint64 nowMillis);

}  // namespace voicemail

using voicemail::VoicemailBloc;
