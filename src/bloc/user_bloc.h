#pragma once
// The signed-in user for the whole process: shown from the user file at once, fetched
// with the company, checked against the signed-in account, stored, and published with
// the SIP credential set this client registers with. Owns the caller-ID state holder,
// keeps the own presence and answers the rights questions of the screens.
//
// Events are delivered on later turns of the event loop, in the order added; each
// handler runs until its first wait, and others run while it waits.

#include "app_storage/app_storage.h"
#include "bloc/app_bloc.h"
#include "bloc/user_event.h"
#include "bloc/user_phone_numbers_bloc.h"
#include "bloc/user_state.h"
#include "core/bloc/bloc.h"
#include "entities/auth/company.h"
#include "features/auth/user/domain/user_use_cases.h"
#include "managers/credentials_manager.h"
#include "services/presence_service.h"
#include "services/user_service.h"
#include "sip/connectivity_source.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace bloc {

class UserFetchStatusStream : public QObject {
  Q_OBJECT
 Q_SIGNALS:
  void changed(bloc::UserFetchStatusEnum status);
  // A setup handler finished its checks (used to order the write handler behind it).
  void setupDone();
};

// A change of the own presence that the server refused or that failed: the status
// stays as it was, and the screen that asked stops waiting for it.
class UserPresenceUpdateStream : public QObject {
  Q_OBJECT
 Q_SIGNALS:
  void refused(bloc::UserPresenceStatusEnum requested);
};

// What the session reaches outside the back-end services; empty members take the
// process's own (connectivity manager, token claims, token manager, credentials).
struct UserBlocPorts {
  sip::ConnectivitySource* connectivity = nullptr;
  std::function<bool()> isConnected;
  std::function<QCoro::Task<std::optional<QString>>()> userId;
  std::function<QCoro::Task<std::optional<QString>>()> customerId;
  std::function<void()> forceRefreshToken;  // started, not awaited
  managers::CredentialsManager* credentials = nullptr;
  std::function<void(const auth::User&)> analyticsInitialize;
  std::function<void()> analyticsIdentify;
  std::function<void(const QString&)> analyticsTrack;
};

class UserBloc : public core::bloc::Bloc<UserState> {
 public:
  using Ports = UserBlocPorts;


  UserBloc(AppBloc* appBloc, std::shared_ptr<services::UserService> service, Ports ports = {});
  ~UserBloc() override;

  // The process's one session: made on the first call, the same one afterwards
  // whatever is given. setInstance replaces it (tests); null forgets it.
  static UserBloc& create(AppBloc* appBloc, std::shared_ptr<services::UserService> service, Ports ports = {});
  static UserBloc* instance();
  static void setInstance(UserBloc* bloc);

  // Delivered on a later turn, after the events added before it.
  template <typename E>
  void add(E event) {
    if (isClosed()) return;
    QMetaObject::invokeMethod(
        this, [this, e = std::move(event)]() mutable { core::bloc::Bloc<UserState>::add(std::move(e)); },
        Qt::QueuedConnection);
  }

  UserPhoneNumbersBloc& phoneNumbersBloc() { return *phoneNumbersBloc_; }

  // Fetch status.
  UserFetchStatusEnum userFetchState() const { return userFetchState_; }
  UserFetchStatusStream& isUserFetchedStream() { return fetchStream_; }
  UserPresenceUpdateStream& presenceUpdateStream() { return presenceUpdates_; }
  void setFetchedUserValue(UserFetchStatusEnum status = UserFetchStatusEnum::notFetched);
  bool needsResync() const { return needsResync_; }

  // Conversion of the server's user (pure) and the company fetch (stores it, never fails).
  static auth::User convertSchemaUserToDomain(const graphql::User& user);
  static app_storage::RCompany companyRecord(const graphql::Company& company);
  QCoro::Task<> fetchCompany();

  // The SIP credential set for this client, none when none is usable.
  static std::optional<auth::Credentials> getCredentialsByPlatform(const std::vector<auth::Credentials>& list);

  // Rights, read from the stored user and company on every call.
  UserPresenceStatusEnum presenceStatus() const;
  bool isAdmin() const;
  bool isSupervisor() const;
  bool isAgent() const;
  bool isShowLiveFeedTab() const;
  bool isAccessToCRMContacts() const;
  bool crmNotesAndCategoriesInSoftPhone() const;
  bool isNoteLocationSoftPhone() const;
  bool notesInCrm() const;
  bool isMWBSettings() const;
  bool isVoicemailDropEnabled() const;
  bool isDeskPhoneC2CDefaultDevice() const;
  bool isSoftPhoneC2CDefaultDevice() const;
  QString productName() const;
  std::optional<entities::Product> product() const;
  QString sourceLocale() const;
  std::optional<auth::Company> company() const;
  std::optional<auth::UserSettings> userSettings() const;
  std::optional<auth::User> storedUser() const;
  std::optional<QString> storedUserId() const;
  std::optional<QString> storedRole() const;
  // `read` given the stored user's settings (none without a user or settings), read
  // with everything it follows from them as one read of the user file (see
  // AppStorage::readingUser): the user may be stored on a worker meanwhile.
  template <typename Read>
  auto readingSettings(Read&& read) const {
    return storage_.readingUser([&](const std::optional<app_storage::RUser>& u) {
      const std::optional<app_storage::RUserSettings> s = u ? u->userSettings() : std::nullopt;
      return read(s);
    });
  }

  static inline const QString kDefaultPlanName = QStringLiteral("Standard");
  // The operating system's locale name with "-" between its parts.
  static QString systemLocaleName();

  // Presence mappings.
  static UserPresenceStatusEnum fromServerPresence(graphql::UserPresenceStatusEnum status);
  static graphql::UserPresenceStatusEnum toServerPresence(UserPresenceStatusEnum status);

 protected:
  void onClose() override;

 private:
  void registerHandlers();
  QCoro::Task<> initialize();
  QCoro::Task<> onReadUserFromRealm();
  QCoro::Task<> onFetchUser(FetchUserEvent event);
  QCoro::Task<> onSetupOfflineStorage(SetupOfflineStorageEvent event);
  QCoro::Task<> onWriteUserToRealm(WriteUserToRealmEvent event);
  QCoro::Task<> onUpdatePresenceStatus(UpdatePresenceStatusEvent event);
  void onUpdateUser(const OnUpdateUserEvent& event);
  QCoro::Task<> saveUser(graphql::User user, QString customerId);
  QCoro::Task<> saveBackup(const auth::Credentials& chosen, const QString& ownerId);
  void restoreCompanyAfterClear();

  AppBloc* appBloc_;
  std::shared_ptr<services::UserService> service_;
  Ports ports_;
  services::PresenceService presence_;
  std::unique_ptr<UserPhoneNumbersBloc> phoneNumbersBloc_;
  auth::UserSaveUseCase saveUseCase_;
  auth::UserGetUseCase getUseCase_;
  app_storage::AppStorage& storage_;
  graphql::UserPresenceStatusEnum presence_status_ = graphql::UserPresenceStatusEnum::offline;
  UserFetchStatusEnum userFetchState_ = UserFetchStatusEnum::notFetched;
  UserFetchStatusStream fetchStream_;
  UserPresenceUpdateStream presenceUpdates_;
  bool needsResync_ = false;
  int pendingSetups_ = 0;
  std::optional<bool> lastConnectivity_;
  QMetaObject::Connection connectivity_;
  std::optional<graphql::Company> lastServerCompany_;
};

}  // namespace bloc
