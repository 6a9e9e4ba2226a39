// The channel between the program's windows, spoken to by an independent client
// (Python's socket module): the answer table of the logging settings over it, a malformed
// call, and a caller running as another user who cannot reach it.
#include "app/window_channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "features/logging/presentation/bloc/logging_bloc.h"
#include "memory_preferences.h"
#include "temp_home.h"

namespace app {
namespace {

// Runs a Python client that sends each line and prints each answer line.
QProcess* client(const QString& socket, const QStringList& calls, const QStringList& prefix = {}) {
  // The caller owns the process and must hand it to finish, which deletes it.
  auto* p = new QProcess;
  // Requests and answers go in lock step, one line each over a single connection. A refused
  // connection or ten seconds of silence raises an exception, so Python ends with a non-zero exit
  // code.
  const QString script = QStringLiteral(
      "import socket,sys\n"
      "s=socket.socket(socket.AF_UNIX)\n"
      "s.settimeout(10)\n"
      "s.connect(sys.argv[1])\n"
      "f=s.makefile('rwb')\n"
      "for c in sys.argv[2:]:\n"
      "  f.write(c.encode()+b'\\n'); f.flush()\n"
      "  print(f.readline().decode().strip(), flush=True)\n");
  QStringList args = prefix;
  args << QStringLiteral("python3") << QStringLiteral("-c") << script << socket << calls;
  // The first word is the program: python3 normally, or runuser when a prefix is given. The list
  // is passed by reference, so start sees it already shortened.
  p->start(args.takeFirst(), args);
  return p;
}

QStringList finish(QProcess* p) {
  // Events are processed between short waits so that work on this thread, such as the server's,
  // can go on while the client waits for its answer; one long blocking wait would stall both. 2000
  // rounds of up to about 10 ms allow some 20 seconds, longer than the client's own socket limit.
  for (int i = 0; i < 2000 && p->state() != QProcess::NotRunning; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    p->waitForFinished(5);
  }
  QStringList out = QString::fromUtf8(p->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  // A failing client adds an entry such as "exit 1", so its result is not an empty list even if it
  // printed nothing.
  if (p->exitCode() != 0) out << QStringLiteral("exit ") + QString::number(p->exitCode());
  delete p;
  return out;
}

class WindowChannelTest : public kqtest::TempHomeTest {};

TEST_F(WindowChannelTest, AnswersTheLoggingSettingsTable) {
  WindowChannelServer server;
  ASSERT_TRUE(server.listen()) << server.error().toStdString();
  EXPECT_TRUE(server.name().contains(QStringLiteral("kestrelio-windows-")));
  kqtest::MemoryPreferences prefs;
  logging::LoggingPorts ports;
  ports.readPreference = [&prefs](const QString& k) { return prefs.getString(k); };
  ports.writePreference = [&prefs](const QString& k, const QString& v) { return prefs.setString(k, v); };
  ports.openWindow = [](const Json&) { return true; };
  // This port is the link between the two halves: the bloc passes its handler through it, and the
  // server then calls that handler for requests from the socket.
  ports.installMethodHandler = [&server](logging::WindowMethodHandler h) { server.setHandler(std::move(h)); };
  logging::LoggingBloc bloc(ports);
  const QStringList answers = finish(client(
      server.name(), {QStringLiteral(R"({"method":"download_sip_log","arguments":{"filePath":"/x/SIP_2026_12_18_09"}})"),
                      QStringLiteral(R"({"method":"download_sip_log","arguments":{}})"),
                      QStringLiteral(R"({"method":"download_sip_log","arguments":{"filePath":null}})"),
                      QStringLiteral(R"({"method":"close_all","arguments":{}})"), QStringLiteral("not json")}));
  // A missing path and a null one get the same answer. The malformed line is sent last and is
  // still answered in words on the same connection.
  EXPECT_EQ(answers, (QStringList{QStringLiteral("success"), QStringLiteral("error: missing file path"),
                                  QStringLiteral("error: missing file path"), QStringLiteral("not implemented"),
                                  QStringLiteral("error: not a method call")}));
}

TEST_F(WindowChannelTest, AnotherUserCannotCall) {
  WindowChannelServer server;
  ASSERT_TRUE(server.listen());
  // This handler answers whatever the method is, so the word "answered" in a client's output
  // proves that its call got through.
  server.setHandler([](const QString&, const Json&) { return QStringLiteral("answered"); });
  // Two fresh names never repeat.
  EXPECT_NE(WindowChannelServer::randomName(), WindowChannelServer::randomName());
  // The command becomes runuser -u nobody -- python3 -c and so on; runuser needs root to switch to
  // the other user.
  const QStringList theirs = finish(client(server.name(), {QStringLiteral(R"({"method":"x"})")},
                                          {QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("nobody"),
                                           QStringLiteral("--")}));
  EXPECT_FALSE(theirs.contains(QStringLiteral("answered"))) << theirs.join(u'|').toStdString();
  EXPECT_FALSE(theirs.isEmpty());  // the client failed (no answer, non-zero exit)
  // The same call from the test's own user succeeds, which shows that the server was still up and
  // that a call without arguments is accepted.
  const QStringList ours = finish(client(server.name(), {QStringLiteral(R"({"method":"x"})")}));
  EXPECT_EQ(ours, QStringList{QStringLiteral("answered")});
}

}  // namespace
}  // namespace app
