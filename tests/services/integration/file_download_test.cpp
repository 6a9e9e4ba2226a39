// Saving a recording over https against a raw HTTPS peer on 127.0.0.1 (a certificate
// from a test CA): an answer that announces more than 256 MiB, or streams past 256 MiB with
// no length, is stopped with the limit in its message and leaves no file; a small one is
// saved whole.

#include "services/downloads/file_download.h"
#include "await_task.h"
#include "child_process.h"
#include "test_ca.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <optional>

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// A raw HTTPS server in its own process (Python's ssl): reads a request's head, answers
// with `head` and `bodyBytes` bytes of 'a' written as the socket drains, then closes.
constexpr const char* kPeerScript = R"py(
import socket, ssl, sys
cert, key, head, body = sys.argv[1], sys.argv[2], sys.argv[3].encode().decode('unicode_escape').encode(), int(sys.argv[4])
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
srv = socket.socket()
srv.bind(("127.0.0.1", 0))
srv.listen(4)
print("port", srv.getsockname()[1], flush=True)
chunk = b"a" * (1 << 20)
while True:
    conn, _ = srv.accept()
    try:
        c = ctx.wrap_socket(conn, server_side=True)
        got = b""
        while b"\r\n\r\n" not in got:
            data = c.recv(65536)
            if not data:
                break
            got += data
        c.sendall(head)
        left = body
        while left > 0:
            c.sendall(chunk[:min(len(chunk), left)])
            left -= len(chunk)
        c.close()
    except OSError:
        pass
)py";

class RawHttpsPeer {
 public:
  ~RawHttpsPeer() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  // Starts the server with its answer; false (with the reason) when it does not listen.
  bool start(const QByteArray& head, qint64 bodyBytes, QString* error) {
    if (!dir_.isValid() || !ca_.create(dir_.path(), error)) return false;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A crashed test must not leave the peer holding CTest's output pipe open.
    kqtest::endWithTestProcess(process_);
    process_.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kPeerScript), ca_.serverCertificatePath(),
                                               ca_.serverKeyPath(), QString::fromLatin1(head.toPercentEncoding().replace('%', "\\x")),
                                               QString::number(bodyBytes)});
    const QByteArray line = nextLine();
    port_ = line.split(' ').value(1).toUShort();
    if (port_ == 0) *error = QStringLiteral("the HTTPS peer said: ") + QString::fromUtf8(line);
    return port_ > 0;
  }
  QUrl url(const QString& path) const { return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port_).arg(path)); }
  QSslConfiguration trust() const { return ca_.clientConfiguration(); }
  // The body bytes it wrote before the client went (waits for that line).
 private:
  QByteArray nextLine() {
    QElapsedTimer t;
    t.start();
    while (!process_.canReadLine() && t.elapsed() < 10000) process_.waitForReadyRead(100);
    return process_.readLine().trimmed();
  }

  QTemporaryDir dir_;
  kqtest::TestCertificateAuthority ca_;
  QProcess process_;
  quint16 port_ = 0;
};

class FileDownload : public ::testing::Test {
 protected:
  void TearDown() override {
    if (saved_) QSslConfiguration::setDefaultConfiguration(*saved_);
  }
  // The download's error text, or empty when it saved the file.
  QString download(const QByteArray& head, qint64 bodyBytes, const QString& name) {
    QString error;
    if (!peer.start(head, bodyBytes, &error)) return QStringLiteral("no peer: ") + error;
    saved_ = QSslConfiguration::defaultConfiguration();
    QSslConfiguration::setDefaultConfiguration(peer.trust());
    try {
      kqtest::awaitTask(downloads::downloadInto(peer.url(QStringLiteral("/r.wav")), folder.path(), name));
      return {};
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
  }
  QStringList left() const { return QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden); }

  RawHttpsPeer peer;
  QTemporaryDir folder;
  std::optional<QSslConfiguration> saved_;
};

TEST_F(FileDownload, AnAnswerAnnouncingMoreThan256MiBIsStoppedAndLeavesNothing) {
  // It announces 256 MiB and one byte, sends one MiB, then ends the connection.
  EXPECT_EQ(download("HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: 268435457\r\nConnection: close\r\n\r\n",
                     kMiB, QStringLiteral("big.wav")),
            QStringLiteral("The file is larger than the download limit of 256 MiB"));
  EXPECT_EQ(left(), QStringList());
}

TEST_F(FileDownload, AnAnswerStreamingPast256MiBWithNoLengthIsStoppedAndLeavesNothing) {
  EXPECT_EQ(download("HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nConnection: close\r\n\r\n", 300 * kMiB,
                     QStringLiteral("endless.wav")),
            QStringLiteral("The file is larger than the download limit of 256 MiB"));
  EXPECT_EQ(left(), QStringList());
}

TEST_F(FileDownload, AnAnswerWithinTheLimitIsSavedWhole) {
  EXPECT_EQ(download("HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: 3145728\r\nConnection: close\r\n\r\n",
                     3 * kMiB, QStringLiteral("small.wav")),
            QString());
  EXPECT_EQ(QFileInfo(folder.filePath(QStringLiteral("small.wav"))).size(), 3 * kMiB);
}

}  // namespace
