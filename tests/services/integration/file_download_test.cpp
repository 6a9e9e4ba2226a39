// Saving a recording over https against a raw TLS peer on 127.0.0.1 (a certificate from
// a test CA): an answer that announces more than 256 MiB, or streams past 256 MiB with
// no length, is stopped with the limit in its message and leaves no file; a small one is
// saved whole.

#include "services/downloads/file_download.h"
#include "await_task.h"
#include "test_ca.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include <functional>

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// Reads a request's head, then answers with `head` and `bodyBytes` bytes of 'a', written
// as the socket drains so that hundreds of MiB never sit in memory at once.
class RawHttpsPeer : public QObject {
 public:
  bool start(QString* error) {
    if (!dir_.isValid() || !ca_.create(dir_.path(), error)) return false;
    QFile keyFile(ca_.serverKeyPath());
    const auto certs = QSslCertificate::fromPath(ca_.serverCertificatePath());
    if (certs.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) return false;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(certs.first());
    conf.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(conf);
    connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
      while (auto* s = qobject_cast<QSslSocket*>(server_.nextPendingConnection())) serve(s);
    });
    return server_.listen(QHostAddress::LocalHost, 0);
  }
  QUrl url(const QString& path) const { return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path)); }
  QSslConfiguration trust() const { return ca_.clientConfiguration(); }

  QByteArray head;
  qint64 bodyBytes = 0;
  qint64 sent = 0;

 private:
  void serve(QSslSocket* s) {
    s->setParent(this);
    auto request = std::make_shared<QByteArray>();
    connect(s, &QSslSocket::readyRead, s, [this, s, request] {
      *request += s->readAll();
      if (!request->contains("\r\n\r\n") || s->property("answered").toBool()) return;
      s->setProperty("answered", true);
      sent = 0;
      s->write(head);
      more(s);
    });
    connect(s, &QSslSocket::encryptedBytesWritten, s, [this, s](qint64) { more(s); });
  }
  void more(QSslSocket* s) {
    static const QByteArray chunk(kMiB, 'a');
    while (s->state() == QAbstractSocket::ConnectedState && sent < bodyBytes && s->encryptedBytesToWrite() + s->bytesToWrite() < 4 * kMiB) {
      const qint64 n = std::min<qint64>(chunk.size(), bodyBytes - sent);
      s->write(chunk.constData(), n);
      sent += n;
    }
    if (sent >= bodyBytes && s->bytesToWrite() == 0 && s->encryptedBytesToWrite() == 0) s->disconnectFromHost();
  }

  QTemporaryDir dir_;
  kqtest::TestCertificateAuthority ca_;
  QSslServer server_;
};

class FileDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    ASSERT_TRUE(peer.start(&error)) << error.toStdString();
    saved_ = QSslConfiguration::defaultConfiguration();
    QSslConfiguration::setDefaultConfiguration(peer.trust());
    ASSERT_TRUE(folder.isValid());
  }
  void TearDown() override { QSslConfiguration::setDefaultConfiguration(saved_); }

  // The download's error text, or empty when it saved the file.
  QString failureOf(const QString& name) {
    try {
      kqtest::awaitTask(downloads::downloadInto(peer.url(QStringLiteral("/r.wav")), folder.path(), name));
      return {};
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
  }

  RawHttpsPeer peer;
  QTemporaryDir folder;
  QSslConfiguration saved_;
};

TEST_F(FileDownload, AnAnswerAnnouncingMoreThan256MiBIsStoppedAndLeavesNothing) {
  // It announces 256 MiB and one byte, sends one MiB, then ends the connection.
  peer.head = "HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: 268435457\r\nConnection: close\r\n\r\n";
  peer.bodyBytes = kMiB;
  EXPECT_EQ(failureOf(QStringLiteral("big.wav")), QStringLiteral("The file is larger than the download limit of 256 MiB"));
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
}

TEST_F(FileDownload, AnAnswerStreamingPast256MiBWithNoLengthIsStoppedAndLeavesNothing) {
  peer.head = "HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nConnection: close\r\n\r\n";
  peer.bodyBytes = 300 * kMiB;
  EXPECT_EQ(failureOf(QStringLiteral("endless.wav")), QStringLiteral("The file is larger than the download limit of 256 MiB"));
  EXPECT_LT(peer.sent, 300 * kMiB) << "the download was read to its end";
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
}

TEST_F(FileDownload, AnAnswerWithinTheLimitIsSavedWhole) {
  peer.head = "HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: 3145728\r\nConnection: close\r\n\r\n";
  peer.bodyBytes = 3 * kMiB;
  EXPECT_EQ(failureOf(QStringLiteral("small.wav")), QString());
  EXPECT_EQ(QFileInfo(folder.filePath(QStringLiteral("small.wav"))).size(), 3 * kMiB);
}

}  // namespace
