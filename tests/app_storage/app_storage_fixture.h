#pragma once
// A fresh home with an AppStorage whose key store lives in memory, and helpers to
// run its start-up and look at the files it made.

#include <QCoro/QCoroTask>
#include <QDir>

#include "await_task.h"
#include "app_storage/app_storage.h"
#include "app_storage/realm_storage/database_file.h"
#include "app_storage/storage_console.h"
#include "temp_home.h"

namespace storage_test {

inline const QStringList kFileNames{
    QStringLiteral("kq_sync_status.realm"), QStringLiteral("kq_sync_offset.realm"),  QStringLiteral("kq_company.realm"),
    QStringLiteral("kq_contacts.realm"),    QStringLiteral("kq_user.realm"),         QStringLiteral("kq_calls.realm"),
    QStringLiteral("kq_queue_calls.realm"), QStringLiteral("kq_teammates.realm"),    QStringLiteral("kq_voicemails.realm"),
    QStringLiteral("kq_notes.realm"),       QStringLiteral("kq_teams.realm"),        QStringLiteral("kq_campaigns.realm"),
    QStringLiteral("kq_user_phone_numbers.realm")};

using kqtest::awaitTask;

class StorageTest : public kqtest::TempHomeTest {
 protected:
  QString folder() const { return home.appData() + QStringLiteral("/KestrelioDS86"); }
  QString file(const QString& name) const { return folder() + u'/' + name; }

  // One application start: a new AppStorage over the same folder.
  std::unique_ptr<app_storage::AppStorage> start() {
    auto s = std::make_unique<app_storage::AppStorage>();
    s->setKeyStore(keys);
    awaitTask(s->createDatabases());
    return s;
  }

  std::shared_ptr<secure_storage::MemoryKeyStore> keys = std::make_shared<secure_storage::MemoryKeyStore>();
  app_storage::console::Capture console;
};

}  // namespace storage_test
