// The process that holds the browser engine for the program's web views: one view per
// process, driven over standard input and answering on the standard output it was given
// (web_view_channel.h). The program starts it when a page asks for a web view and ends
// it with the page, so the engine and its helper processes go with it. Its page is drawn
// into the program's window when the program hands it a native window to draw in.

#include <QApplication>
#include <QJsonObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "platform/web_view/qt_web_view.h"
#include "platform/web_view/web_view_channel.h"

namespace {

using web_view::channel::LineReader;

class Host final : public QObject {
 public:
  explicit Host(int out) : out_(out) {
    view_ = new web_view::QtWebView(this);
    connect(view_, &web_view::WebView::urlChanged, this,
            [this](const QUrl& url) { send({{"ev", "url"}, {"url", url.toString(QUrl::FullyEncoded)}}); });
    connect(view_, &web_view::WebView::failed, this, [this](const QString& e) { send({{"ev", "failed"}, {"error", e}}); });
    input_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(input_, &QSocketNotifier::activated, this, [this] { readInput(); });
    send({{"ev", "ready"}});
  }

 private:
  void send(const QJsonObject& message) {
    const QByteArray line = web_view::channel::encode(message);
    qsizetype done = 0;
    while (done < line.size()) {
      const ssize_t n = ::write(out_, line.constData() + done, size_t(line.size() - done));
      if (n <= 0) {
        QCoreApplication::quit();  // the program is gone
        return;
      }
      done += n;
    }
  }

  void readInput() {
    char buf[16384];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
      // The program closed the channel: the page is gone, and so is this process.
      input_->setEnabled(false);
      QCoreApplication::quit();
      return;
    }
    for (const QJsonObject& m : reader_.feed(QByteArray(buf, int(n)))) handle(m);
  }

  void handle(const QJsonObject& m) {
    const QString op = m.value(QStringLiteral("op")).toString();
    if (op == QStringLiteral("userAgent")) {
      view_->setUserAgent(m.value(QStringLiteral("agent")).toString());
    } else if (op == QStringLiteral("load")) {
      auto task = view_->load(QUrl(m.value(QStringLiteral("url")).toString()));
      (void)task;
    } else if (op == QStringLiteral("back")) {
      view_->goBack();
    } else if (op == QStringLiteral("stop")) {
      view_->stop();
    } else if (op == QStringLiteral("clearCookies")) {
      auto task = view_->clearCookies();
      (void)task;
    } else if (op == QStringLiteral("block")) {
      view_->blockRequestsTo(QUrl(m.value(QStringLiteral("url")).toString()));
    } else if (op == QStringLiteral("script")) {
      const int id = m.value(QStringLiteral("id")).toInt();
      view_->runJavaScript(m.value(QStringLiteral("script")).toString(), [this, id](const QString& result) {
        send({{"ev", "script"}, {"id", id}, {"result", result}});
      });
    } else if (op == QStringLiteral("embed")) {
      embed(WId(m.value(QStringLiteral("window")).toString().toULongLong()), m.value(QStringLiteral("width")).toInt(),
            m.value(QStringLiteral("height")).toInt());
    } else if (op == QStringLiteral("size")) {
      if (QWidget* w = view_->widget()) w->setGeometry(0, 0, m.value(QStringLiteral("width")).toInt(), m.value(QStringLiteral("height")).toInt());
    }
  }

  // The page goes into the program's window as a child window of the area it gave.
  void embed(WId area, int width, int height) {
    QWidget* w = view_->widget();
    if (!w || !area || embedded_) return;
    QWindow* parent = QWindow::fromWinId(area);
    if (!parent) return;
    embedded_ = true;
    w->winId();  // the native window, made before it is moved into the area
    w->windowHandle()->setParent(parent);
    w->setGeometry(0, 0, width, height);
    w->show();
  }

  int out_;
  QPointer<web_view::QtWebView> view_;
  QSocketNotifier* input_ = nullptr;
  LineReader reader_;
  bool embedded_ = false;
};

// The engine as small as one sign-in page needs it: no GPU (the page is a form, drawn
// in software by the engine and by Qt Quick, so no GL context and no GL driver is
// loaded), one renderer at most, and, where the user has turned the sandbox off, the
// renderer inside this process instead of beside the zygotes. With the sandbox on, the
// renderer needs a process of its own, forked from the sandboxed zygote (which stays
// beside the init process of its PID namespace). The engine's other, unsandboxed zygote
// only serves helpers that run without the renderer's sandbox (a GPU process, some
// utility processes); this page starts none (the engine's GPU work runs inside this
// process, and is off), yet that zygote was made at every start, some 51 MiB resident:
// it is not made now, and a helper that needs it is started directly instead. What the
// user set in the engine's own variables comes first and is kept.
void lightenEngine() {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  const bool sandboxOff = qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") == 1 || flags.contains("--no-sandbox");
  const auto nameOf = [](const QByteArray& flag) { return flag.left(flag.indexOf('=') < 0 ? flag.size() : flag.indexOf('=')); };
  const auto add = [&flags, &nameOf](const QByteArray& flag) {
    for (const QByteArray& given : flags.split(' '))
      if (nameOf(given) == nameOf(flag)) return;
    if (!flags.isEmpty()) flags += ' ';
    flags += flag;
  };
  add("--disable-gpu");
  add("--disable-gpu-compositing");
  add("--renderer-process-limit=1");
  add("--num-raster-threads=1");
  if (sandboxOff) {
    add("--no-sandbox");
    add("--single-process");
  } else {
    add("--no-unsandboxed-zygote");
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
  if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) {
    qputenv("QT_QUICK_BACKEND", "software");
    // The engine's module makes a shared GL context as the application starts, whether
    // it draws with GL or not; on X with no GL integration that context is not made,
    // and the GL driver (on most desktops without a GPU driver, Mesa's software one with
    // libLLVM, some 50 MiB) is never loaded.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
  }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __linux__
  // Never outlive the program that started it.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() == 1) return 1;
#endif
  // The answers keep the standard output the program reads; whatever the engine or its
  // libraries print goes to standard error instead.
  const int out = ::dup(STDOUT_FILENO);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  std::signal(SIGPIPE, SIG_IGN);
  lightenEngine();
  // The engine draws through a GL context shared with the application's, unless it
  // draws in software (the default set above).
  if (qEnvironmentVariable("QT_QUICK_BACKEND") != QStringLiteral("software"))
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  Host host(out);
  return app.exec();
}
