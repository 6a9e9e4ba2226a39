#pragma once
// Saves a page test's screenshot as <name>.png in $KQ_SCREENSHOT_DIR, else in the
// build's screenshots/<folder>/.

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace kqtest {

inline void savePageScreenshot(QWidget* w, const QString& folder, const QString& name) {
  const QString dir = qEnvironmentVariable(
      "KQ_SCREENSHOT_DIR", QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots/") + folder);
  QDir().mkpath(dir);
  w->grab().save(dir + u'/' + name + QStringLiteral(".png"));
}

}  // namespace kqtest
