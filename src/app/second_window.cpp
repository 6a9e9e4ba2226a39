/*
 * Passes a window description from one process to another. openSecondWindow writes the JSON to a
 * temporary file and starts the executable with the window id and "@path"; in the new process
 * parseSecondWindowArgs reads and deletes that file and returns a SecondWindowArgs.
 * kestrelioMaterialApp then picks the page by type, and applyWindowFrame sets title and position.
 * The page registry belongs to one process, so the new one must register its pages before it asks
 * for one.
 */
#include "app/second_window.h"

#include "resources/app_style.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QDir>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <map>
#include <unistd.h>
#include <utility>

namespace app {

namespace {
std::map<QString, SecondWindowPage>& pages() {
  static std::map<QString, SecondWindowPage> p;
  return p;
}
QString textOf(const Json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return {};  // wrong-typed reads as empty
  return QString::fromStdString(it->get<std::string>());
}
}  // namespace

std::optional<SecondWindowArgs> parseSecondWindowArgs(const QStringList& args, QString* error) {
  auto fail = [&](const QString& e) {
    if (error) *error = e;
    return std::nullopt;
  };
  if (args.isEmpty() || args[0] != QStringLiteral("multi_window")) return fail(QStringLiteral("not a second window"));
  SecondWindowArgs out;
  bool ok = false;
  out.windowId = args.value(1).toLongLong(&ok);
  if (!ok) return fail(QStringLiteral("window id is not an integer"));
  QString text = args.value(2);
  if (text.startsWith(u'@')) {
    const QString path = text.mid(1);
    QFileInfo fi(path);
    if (!fi.exists() || !fi.isFile()) return fail(QStringLiteral("description file missing: ") + path);
    if (fi.ownerId() != ::getuid()) return fail(QStringLiteral("description file not ours: ") + path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return fail(QStringLiteral("description file unreadable: ") + path);
    text = QString::fromUtf8(f.readAll());
    f.close();
    // The file serves one start: it goes as soon as it is read, even when the JSON then proves
    // bad, so parsing the same arguments again reports it missing.
    QFile::remove(path);
  }
  Json o = Json::object();
  if (!text.isEmpty()) {
    o = Json::parse(text.toStdString(), nullptr, false);
    if (o.is_discarded() || !o.is_object()) return fail(QStringLiteral("description is not a JSON object"));
  }
  // A null type counts as absent, and a non-string one is kept as its JSON text: 5 becomes "5".
  // typePresent tells an empty type from none.
  if (auto it = o.find("type"); it != o.end() && !it->is_null()) {
    out.typePresent = true;
    out.type = it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
  }
  out.initialContent = textOf(o, "initialContent");
  out.filePath = textOf(o, "filePath");
  out.title = textOf(o, "title");
  out.channel = textOf(o, "channel");
  if (auto it = o.find("frame"); it != o.end() && it->is_object()) {
    auto num = [&](const char* k) -> std::optional<int> {
      auto v = it->find(k);
      if (v == it->end() || !v->is_number_integer()) return std::nullopt;
      return v->get<int>();
    };
    const auto l = num("left"), t = num("top"), w = num("width"), h = num("height");
    // All four must be integers and the size positive, otherwise the frame stays unset. Left and
    // top may be negative: -1200, 0, 800, 600 is accepted, while a width of 0 is not.
    if (l && t && w && h && *w > 0 && *h > 0) out.frame = QRect(*l, *t, *w, *h);
  }
  if (auto it = o.find("centre"); it != o.end() && it->is_boolean()) out.centre = it->get<bool>();
  return out;
}

QString writeDescriptionFile(const Json& description, QString* error) {
  QTemporaryFile f(QDir::tempPath() + QStringLiteral("/kestrelio-window-XXXXXX.json"));
  // The file must outlive this object, since another process reads it; that reader or a failed
  // start removes it.
  f.setAutoRemove(false);
  if (!f.open()) {
    if (error) *error = f.errorString();
    return {};
  }
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  f.write(QByteArray::fromStdString(description.dump()));
  f.close();
  return u'@' + f.fileName();
}

namespace {
QString& programOverride() {
  static QString program;
  return program;
}
}  // namespace

// The former program is kept, so nested scopes restore it when they end in reverse order.
ScopedSecondWindowProgram::ScopedSecondWindowProgram(QString program)
    : previous_(std::exchange(programOverride(), std::move(program))) {}
ScopedSecondWindowProgram::~ScopedSecondWindowProgram() { programOverride() = previous_; }

qint64 openSecondWindow(qint64 windowId, const Json& description, const QString& program) {
  QString error;
  const QString arg = writeDescriptionFile(description, &error);
  if (arg.isEmpty()) return 0;
  qint64 pid = 0;
  const QString exe = !program.isEmpty()            ? program
                      : !programOverride().isEmpty() ? programOverride()
                                                     : QCoreApplication::applicationFilePath();
  // After a failed start no process will read the file, so it is removed here; mid(1) drops the
  // "@".
  if (!QProcess::startDetached(exe, {QStringLiteral("multi_window"), QString::number(windowId), arg}, {}, &pid)) {
    QFile::remove(arg.mid(1));
    return 0;
  }
  return pid;
}

void applyWindowFrame(QWidget* window, const SecondWindowArgs& args) {
  window->setWindowTitle(args.title.isEmpty() ? QStringLiteral("Kestrelio") : args.title);
  if (args.frame) {
    window->setGeometry(*args.frame);
  } else {
    window->resize(800, 600);
  }
  // Centring keeps the size but replaces the position: an 800 by 600 rectangle on an available
  // area of 1920 by 1040 at 0, 0 is centred on 959, 519 and lands at 560, 220.
  if (args.centre) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
      QRect r = window->frameGeometry();
      r.moveCenter(screen->availableGeometry().center());
      window->move(r.topLeft());
    }
  }
}

void registerSecondWindowPage(const QString& type, SecondWindowPage page) { pages()[type] = std::move(page); }

QWidget* kestrelioMaterialApp(const SecondWindowArgs& args) {
  // The typePresent test stops an absent type from matching a page registered under an empty name.
  // A factory that returns null falls through to the unknown-type page.
  if (auto it = pages().find(args.type); args.typePresent && it != pages().end()) {
    if (QWidget* w = it->second(args)) return w;
  }
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  auto* label = new QLabel(QStringLiteral("Unknown window type: ") + (args.typePresent ? args.type : QStringLiteral("null")),
                           page);
  // The type comes from the description, so markup in it must show as typed.
  label->setTextFormat(Qt::PlainText);
  label->setObjectName(QStringLiteral("unknownWindowType"));
  label->setAlignment(Qt::AlignCenter);
  l->addWidget(label);
  return page;
}

}  // namespace app
