#pragma once
// The benchmark's data set, stored in the client's database files under the application
// data folder of this process (as QStandardPaths gives it): 100,000 calls, 500 voicemails
// and, when asked, 20,000 contacts. Used by the program-level benchmarks and by the tests
// that need the client's files as large as a big account makes them.

#include "app_storage/app_storage.h"
#include "app_storage/storage_console.h"

#include <QCoro/QCoroTask>

namespace kqtest {

inline constexpr int kBenchmarkCalls = 100'000;
inline constexpr int kBenchmarkContacts = 20'000;
inline constexpr int kBenchmarkVoicemails = 500;

inline void storeBenchmarkData(bool withContacts) {
  app_storage::console::Capture quiet;
  app_storage::AppStorage s;
  QCoro::waitFor(s.createDatabases());
  const core::DateTime start = core::DateTime::utc(2024, 1, 1);
  s.callsRealm().write([&] {
    for (int i = 0; i < kBenchmarkCalls; ++i) {
      app_storage::RCall::Fields f;
      f.duration = double(i % 600);
      f.callerPhoneNumber = QStringLiteral("+1555%1").arg(i, 7, 10, QChar(u'0'));
      f.calleeName = QStringLiteral("Caller %1").arg(i % 977);
      s.callsRealm().add(app_storage::RCall(QStringLiteral("call-%1").arg(i), QStringLiteral("r-%1").arg(i), QStringLiteral("ExternalCall"),
                               QStringLiteral("COMPLETED"), i % 2 ? QStringLiteral("INBOUND") : QStringLiteral("OUTBOUND"),
                               false, start.add(core::Micros(qint64(i) * 60'000'000)), f)
                             .object());
    }
  });
  s.voicemailsRealm().write([&] {
    for (int i = 0; i < kBenchmarkVoicemails; ++i) {
      app_storage::RVoicemail::Fields f;
      f.isRead = i % 3 == 0;
      f.callerId = QStringLiteral("+1777%1").arg(i, 7, 10, QChar(u'0'));
      f.callerIdName = QStringLiteral("Caller %1").arg(i);
      f.fileSize = 96044;
      f.transcribed = true;
      f.transcribedText = QStringLiteral("Hello, this is message %1; please call me back.").arg(i);
      const core::DateTime at = start.add(core::Micros(qint64(i) * 3'600'000'000));
      s.voicemailsRealm().add(
          app_storage::RVoicemail(QStringLiteral("vm-%1").arg(i), QStringLiteral("user"), QStringLiteral("customer"), 6, at, at, f).object());
    }
  });
  if (!withContacts) return;
  s.contactsRealm().write([&] {
    for (int i = 0; i < kBenchmarkContacts; ++i) {
      object_db::Object c(app_storage::RContact::schema());
      c.set(u"id", QStringLiteral("contact-%1").arg(i));
      c.set(u"firstName", QStringLiteral("First%1").arg(i % 313));
      c.set(u"lastName", QStringLiteral("Last%1").arg(i));
      c.set(u"entity", QStringLiteral("Contact"));
      c.set(u"phoneNumbers", object_db::TextList{QStringLiteral("+1666%1").arg(i, 7, 10, QChar(u'0'))});
      s.contactsRealm().add(c);
    }
  });
}

}  // namespace kqtest
