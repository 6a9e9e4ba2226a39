// The developer tools' wiring at start: request logging as the user left it holds from
// the start, before any settings page has made the logging settings holder.

#include "app/logging_wiring.h"
#include "platform/preferences/preference_store.h"
#include "services/client/request_logging.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using platform::preferences::PreferenceStore;
using services::LoggingLevel;
using services::RequestLogging;

TEST(LoggingWiring, TheStoredRequestLoggingHoldsFromTheStart) {
  struct Case {
    const char* stored;  // the "logging_settings" preference; nullptr: none
    bool enabled;
    LoggingLevel level;
  };
  const Case cases[] = {
      {R"({"isEnabled":true,"loggingLevel":"INFO"})", true, LoggingLevel::info},
      {R"({"isEnabled":true,"loggingLevel":"ERROR"})", true, LoggingLevel::error},
      {R"({"isEnabled":false,"loggingLevel":"WARN"})", false, LoggingLevel::warn},
      // Nothing stored, or nothing readable: off, NONE.
      {nullptr, false, LoggingLevel::none},
      {"not json", false, LoggingLevel::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(nothing stored)");
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath(QStringLiteral("preferences.json")));
    store.open();
    if (c.stored) store.setString(QStringLiteral("logging_settings"), QString::fromUtf8(c.stored));
    PreferenceStore::setInstance(&store);
    services::ScopedRequestLogging startValues(false, LoggingLevel::none);
    app::wireLogging();
    EXPECT_EQ(RequestLogging::enabled(), c.enabled);
    EXPECT_EQ(RequestLogging::level(), c.level);
    PreferenceStore::setInstance(nullptr);
  }
}

}  // namespace
