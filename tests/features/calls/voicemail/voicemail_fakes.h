#pragma once
// A voicemail repository played from a script, shared by the inbox's and the tab's tests.

#include "core/time/clock.h"
#include "features/calls/voicemail/domain/repositories/voicemail_repository.h"

#include <QCoreApplication>
#include <QPointer>
#include <deque>
#include <stdexcept>

namespace voicemail {

// The inbox's repository as a script: answers after a delay on the time seam, stores
// what a page brings the way the database does (replace by id) and tells the watchers
// on a later turn of the loop, like the database's change notification.
class ScriptedRepository : public VoicemailRepository {
 public:
  struct Page {
    core::time::Millis delay{0};
    std::optional<QString> error;
    VoicemailList items;
    std::optional<QString> nextCursor;
    bool hasMore = false;
  };
  VoicemailList stored;
  std::deque<Page> pages;
  std::vector<std::pair<std::optional<QString>, int>> syncCalls;
  QStringList readCalls, deleteCalls;
  std::optional<QString> readError, deleteError;
  core::time::Millis deleteDelay{0};

  QCoro::Task<VoicemailList> readVoicemails() override {
    // A named copy: QCoro's co_return of a member lvalue moves from it.
    VoicemailList copy = stored;
    co_return copy;
  }
  void watchVoicemails(const QObject* context, VoicemailListener listener) override {
    watchers_.push_back({QPointer<QObject>(const_cast<QObject*>(context)), std::move(listener)});
    notifyLater();
  }
  QCoro::Task<entities::VoicemailSyncResult> syncVoicemails(std::optional<QString> cursor, int limit) override {
    syncCalls.emplace_back(cursor, limit);
    Page p = pages.empty() ? Page{} : pages.front();
    if (!pages.empty()) pages.pop_front();
    if (p.delay.count() > 0) co_await core::time::sleep(p.delay);
    if (p.error) throw std::runtime_error(p.error->toStdString());
    for (const auto& v : p.items) {
      auto it = std::find_if(stored.begin(), stored.end(), [&](const auto& s) { return s.id == v.id; });
      if (it != stored.end()) *it = v;
      else stored.push_back(v);
    }
    if (!p.items.empty()) notifyLater();
    co_return entities::VoicemailSyncResult{p.items, p.nextCursor, p.hasMore};
  }
  QCoro::Task<> markAsRead(QString id) override {
    readCalls << id;
    if (readError) throw std::runtime_error(readError->toStdString());
    for (auto& v : stored)
      if (v.id == id) v.isRead = true;
    notifyLater();
    co_return;
  }
  QCoro::Task<> deleteVoicemail(QString id) override {
    deleteCalls << id;
    if (deleteDelay.count() > 0) co_await core::time::sleep(deleteDelay);
    if (deleteError) throw std::runtime_error(deleteError->toStdString());
    std::erase_if(stored, [&](const auto& v) { return v.id == id; });
    notifyLater();
  }
  void notifyLater() {
    QMetaObject::invokeMethod(
        qApp,
        [this] {
          for (auto& [ctx, fn] : watchers_)
            if (ctx) fn(stored);
        },
        Qt::QueuedConnection);
  }

 private:
  std::vector<std::pair<QPointer<QObject>, VoicemailListener>> watchers_;
};

}  // namespace voicemail
