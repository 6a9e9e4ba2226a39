#pragma once
// The SMS threads list and the one way into a conversation. It pages and searches the
// user's conversations for the MESSAGES tab, merges pushed inbound SMS into them, and
// opens a conversation by number, by contact, by thread, from a link, or as a new
// message: each opening registers a fresh conversation controller and pushes the
// conversation route. Process-wide: registered by the home screen, reached by to().

#include "controller_features/controller_registry.h"
#include "controller_features/legacy_graphql/legacy_services/api_messages.h"
#include "controller_features/legacy_models/ql_contact.h"
#include "controller_features/legacy_models/ql_sms.h"
#include "controller_features/legacy_models/ql_thread.h"
#include "core/coro/lifetime.h"
#include "core/time/clock.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace graphql {
struct Sms;
}

namespace messages {

class SmsThreadsController : public controller_features::Controller {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kSearchDebounce{600};  // "search_thread_debounce"

  struct Ports {
    std::function<void(const QString& event)> track;  // AnalyticsService.track, no properties
  };

  explicit SmsThreadsController(Ports ports = programPorts(), QObject* parent = nullptr);
  ~SmsThreadsController() override;

  // The registered one; one made with the program's ports and registered when none is.
  static SmsThreadsController* to();
  static Ports& programPorts();

  // Listens to the pushed SMS.
  void onInit() override;

  QString searchKeyword;
  std::optional<legacy_models::QlThread> selectedThread;
  legacy_graphql::ApiMessages apiMessages;
  qint64 threadOffset = 0;

  bool isLoading() const { return isLoading_; }
  void setLoading(bool loading);
  const std::vector<legacy_models::QlThread>& threads() const { return threads_; }

  QCoro::Task<> initThreads();
  QCoro::Task<> getThreads(qint64 offset = 0);
  void reloadData();
  void setSearchKeyword(const QString& text);
  const std::vector<legacy_models::QlThread>& searchMessages();
  void resetSearchQuery() { searchKeyword.clear(); }
  void onAddMessageToThread(const legacy_models::QlSms& sms);
  // A pushed record: read, checked, merged; an unreadable one is logged and dropped.
  void onPushedSms(const graphql::Sms& sms);
  QCoro::Task<> updateUnreadCount(legacy_models::QlThread thread);

  static QString getAvatarInitial(const legacy_models::QlThread& thread);
  static QString cleanNumber(const QString& number);

  QCoro::Task<std::optional<legacy_models::QlThread>> findThreadByNumber(QString number);
  QCoro::Task<> loadThreadByPhoneNumber(QString number);
  QCoro::Task<> routeToSmsScreenWithNumber(QString number);
  QCoro::Task<> routeToSmsScreenWithContact(legacy_models::QlContact contact);
  QCoro::Task<> routeToSmsScreenFromDeeplinkContact(QString contactDeepLinkUrl, QString contactFirstName,
                                                    QString contactId, QString contactLastName, QString number);
  void routeToSmsWithThread(const legacy_models::QlThread& thread);
  void routeToSmsThread(const legacy_models::QlThread& thread);
  void setNumberAndNavigate(const QString& number);
  void onTapOnNewMessage();
  void goBackIfOnThread();

 Q_SIGNALS:
  void isLoadingChanged(bool loading);
  // The whole list changed (a page, a search).
  void threadsReset();
  // The row moved from `from` to the top and changed.
  void threadRaised(int from);

 private:
  void replaceThreads(std::vector<legacy_models::QlThread> list);
  void runSearch();

  Ports ports_;
  bool isLoading_ = false;
  std::vector<legacy_models::QlThread> threads_;
  // Every request that fills the list takes a ticket; only the newest one's answer
  // is applied, so a late first page cannot overwrite a search, nor the reverse.
  quint64 listTicket_ = 0;
  core::time::Timer searchTimer_;
  core::time::Timer frameTimer_;
  QMetaObject::Connection pushes_;
  core::Lifetime lifetime_;
};

}  // namespace messages
