#include "components/app_fonts.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFontDatabase>
#include <QGuiApplication>

#include "loggers/app_logger.h"
#include "resources/app_text_style.h"

QStringList AppFonts::searchFolders() {
  QStringList folders;
  const QString env = qEnvironmentVariable("KQ_FONTS_DIR");
  if (!env.isEmpty()) folders << env;
  folders << QStringLiteral("/usr/share/fonts/opentype/inter") << QStringLiteral("/usr/share/fonts/truetype/inter");
  return folders;
}

QStringList AppFonts::load() {
  static QStringList families;
  static bool loaded = false;
  if (loaded) return families;
  loaded = true;
  for (const QString& folder : searchFolders()) {
    QDirIterator it(folder, {QStringLiteral("*.otf"), QStringLiteral("*.ttf")}, QDir::Files);
    while (it.hasNext()) {
      const QString file = it.next();
      // Variable and italic faces are left out: the static upright cuts give the
      // same weights everywhere.
      const QString name = QFileInfo(file).fileName();
      if (name.contains(QLatin1String("Italic"), Qt::CaseInsensitive)) continue;
      const int id = QFontDatabase::addApplicationFont(file);
      if (id < 0) continue;
      for (const QString& family : QFontDatabase::applicationFontFamilies(id))
        if (!families.contains(family)) families << family;
    }
    if (!families.isEmpty()) break;
  }
  if (families.isEmpty()) {
    app_logger::Log::e(QStringLiteral("AppFonts: no Inter font file found; using the system font"));
  } else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QFont base(QString::fromLatin1(AppTextStyle::kFamily));
    base.setPixelSize(14);
    QGuiApplication::setFont(base);
  }
  return families;
}
