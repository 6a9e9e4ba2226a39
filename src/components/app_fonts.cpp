/*
 * Registers the upright font files of the first folder that yields a family and makes Inter the
 * default font. A worker fills the shared family list, and load() waits for that worker before
 * reading it; this order takes the place of a lock.
 */
#include "components/app_fonts.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QtConcurrent/QtConcurrentRun>

#include "loggers/app_logger.h"
#include "resources/app_text_style.h"

QStringList AppFonts::searchFolders() {
  QStringList folders;
  const QString env = qEnvironmentVariable("KQ_FONTS_DIR");
  if (!env.isEmpty()) folders << env;
  folders << QStringLiteral("/usr/share/fonts/opentype/inter") << QStringLiteral("/usr/share/fonts/truetype/inter");
  return folders;
}

namespace {

QStringList& loadedFamilies() {
  static QStringList families;
  return families;
}

void addFaces() {
  QStringList& families = loadedFamilies();
  for (const QString& folder : AppFonts::searchFolders()) {
    QDirIterator it(folder, {QStringLiteral("*.otf"), QStringLiteral("*.ttf")}, QDir::Files);
    while (it.hasNext()) {
      const QString file = it.next();
      // Variable and italic faces are left out: the static upright cuts give the
      // same weights everywhere.
      const QString name = QFileInfo(file).fileName();
      if (name.contains(QLatin1String("Italic"), Qt::CaseInsensitive)) continue;
      const int id = QFontDatabase::addApplicationFont(file);
      // A file Qt cannot load is skipped and the others still count.
      if (id < 0) continue;
      for (const QString& family : QFontDatabase::applicationFontFamilies(id))
        if (!families.contains(family)) families << family;
    }
    // Stops at the first folder that gave a family, so faces from $KQ_FONTS_DIR are not mixed with
    // the system's.
    if (!families.isEmpty()) break;
  }
}

}  // namespace

// The static future starts the worker on the first call; later calls return the same future.
QFuture<void> AppFonts::startLoading() {
  // The font database is thread-safe; the families are read only after the future.
  static QFuture<void> adding = QtConcurrent::run(addFaces);
  return adding;
}

QStringList AppFonts::load() {
  static bool loaded = false;
  QStringList& families = loadedFamilies();
  // Later calls return the first result, even an empty one; the search is not repeated.
  if (loaded) return families;
  loaded = true;
  startLoading().waitForFinished();
  if (families.isEmpty()) {
    app_logger::Log::e(QStringLiteral("AppFonts: no Inter font file found; using the system font"));
  } else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // Reached only with a GUI application, which a default font needs; otherwise the families are
    // just returned.
    QFont base(QString::fromLatin1(AppTextStyle::kFamily));
    base.setPixelSize(14);
    QGuiApplication::setFont(base);
  }
  return families;
}
