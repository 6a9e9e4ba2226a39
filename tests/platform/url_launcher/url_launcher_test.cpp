/*
 * Checks which links the launcher passes on and what its errors and log lines reveal. Most tests
 * give it a recording opener, so a link goes through the launcher's own checks, then canOpen, then
 * open, and the lists show how far it came. The last test uses the real desktop opener with a
 * handler registered in a temporary home. Launch errors are turned into text, so that a whole
 * outcome can be compared at once.
 */
#include "platform/url_launcher/url_launcher.h"

#include <gtest/gtest.h>

#include "bare_desktop.h"

#include <QDir>
#include <QFile>
#include <QCoro/QCoroTask>

#include "platform/url_launcher/launcher_log.h"
#include "temp_home.h"
#include "wait_until.h"

namespace {

using launcher::LaunchError;
using launcher::UrlFormatError;
using launcher::UrlLauncher;

// Notes each link it is asked about and each it is told to open, and answers with two switches.
// Both start as true, so a link fails here only if the launcher refuses it or a test turns a
// switch off.
class RecordingOpener : public launcher::UrlOpener {
 public:
  QCoro::Task<bool> canOpen(const QUrl& url) override {
    asked.append(url.toString());
    co_return handles;
  }
  QCoro::Task<bool> open(const QUrl& url) override {
    opened.append(url.toString());
    co_return accepts;
  }
  bool handles = true;
  bool accepts = true;
  QStringList asked, opened;
};

struct LogCapture {
  LogCapture() {
    // The hook is one for the whole process and points at this object, so keep one capture alive
    // at a time and do not move it.
    launcher::setLogHook([this](const QString& m) { lines.append(m); });
  }
  ~LogCapture() { launcher::setLogHook({}); }
  QStringList lines;
};

// What a launch ended with: "" for success, else the error text.
QString launchResult(UrlLauncher& l, const QString& url) {
  try {
    kqtest::run(l.launch(url));
    return {};
  } catch (const UrlFormatError& e) {
    // The prefix keeps the two kinds of error apart in the returned text. Any other exception
    // passes through and fails the test.
    return QStringLiteral("format: ") + QString::fromUtf8(e.what());
  } catch (const LaunchError& e) {
    return QString::fromUtf8(e.what());
  }
}

TEST(UrlLauncher, OpensOnlyWebMailAndPhoneLinks) {
  struct Case {
    const char* url;
    bool allowed;
    const char* refusal = "";  // the error of a refused link: scheme and host only
  };
  const std::vector<Case> cases{
      {"https://crm.example.com/record/42", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM/A", true},
      {"mailto:someone@example.com", true},
      {"tel:+15551234567", true},
      {"file:///etc/passwd", false, "file:"},
      {"javascript:alert(1)", false, "javascript:"},
      {"kestrelio://dial?number=15551234567", false, "kestrelio://dial"},
      {"ftp://example.com/x?token=s3cr3t", false, "ftp://example.com"},
      {"smb://server/share", false, "smb://server"},
      {"www.example.com", false, "(no scheme)"},
  };
  for (const auto& c : cases) {
    // A new opener and log for each row, so the counts of one below belong to that link alone.
    auto opener = std::make_shared<RecordingOpener>();
    UrlLauncher launcher{opener};
    LogCapture log;
    const QString url = QString::fromUtf8(c.url);
    if (c.allowed) {
      EXPECT_EQ(launchResult(launcher, url), QString()) << c.url;
      EXPECT_EQ(opener->opened.size(), 1) << c.url;
      EXPECT_TRUE(log.lines.isEmpty()) << c.url;
    } else {
      EXPECT_EQ(launchResult(launcher, url), QStringLiteral("Could not launch ") + QString::fromUtf8(c.refusal)) << c.url;
      // A refused scheme must be stopped before the opener is even asked, whatever the desktop
      // could handle.
      EXPECT_TRUE(opener->asked.isEmpty() && opener->opened.isEmpty()) << c.url;
      ASSERT_EQ(log.lines.size(), 1) << c.url;
      EXPECT_TRUE(log.lines.first().startsWith("UrlLauncher: refused")) << c.url;
      // The refused link itself is not written to the log.
      EXPECT_FALSE(log.lines.first().contains(url)) << c.url;
    }
  }
}

TEST(UrlLauncher, WebLinksAreHttpOrHttpsWithAHost) {
  const struct {
    const char* url;
    bool web;
  } cases[] = {{"https://crm.example.com/contact/1", true}, {"HTTP://crm.example.com", true},
               {"http://127.0.0.1:8080/x", true},           {"https://", false},
               {"https:///path", false},                    {"javascript:alert(1)", false},
               {"file:///etc/passwd", false},               {"mailto:a@b.test", false},
               {"tel:+15550100", false},                    {"crm.example.com/contact/1", false},
               {"", false},                                 {"ht tp://x", false}};
  for (const auto& c : cases) EXPECT_EQ(launcher::UrlLauncher::isWebLink(QString::fromLatin1(c.url)), c.web) << c.url;
}

TEST(UrlLauncher, FailsWhenNoApplicationTakesTheLink) {
  auto opener = std::make_shared<RecordingOpener>();
  UrlLauncher launcher{opener};
  // The scheme is allowed here, so the refusal comes from canOpen, and open must then not be
  // called.
  opener->handles = false;
  EXPECT_EQ(launchResult(launcher, "https://crm.example.com/record/42?access_token=s3cr3t"),
            "Could not launch https://crm.example.com");
  EXPECT_TRUE(opener->opened.isEmpty());
  opener->handles = true;
  // Now canOpen agrees but open reports failure, which has to end in the same error. A tel link
  // has no host, so only its scheme is named.
  opener->accepts = false;
  EXPECT_EQ(launchResult(launcher, "tel:123"), "Could not launch tel:");
}

TEST(UrlLauncher, TextThatIsNoUrlIsAFormatError) {
  UrlLauncher launcher{std::make_shared<RecordingOpener>()};
  // The bracket of the IPv6 host is never closed, so the text cannot be parsed as a URL.
  EXPECT_TRUE(launchResult(launcher, "http://[::1").startsWith("format: "));
  // The space makes the host invalid. The message keeps only the scheme, so the query does not
  // leak through this error either.
  EXPECT_EQ(launchResult(launcher, "https://exa mple.com/?key=s3cr3t x"), "format: Invalid URL: https:");
}

// The real desktop handlers: a mail handler registered the freedesktop way in a
// fresh home receives the link; a scheme nobody handles is refused. The desktop
// is a bare one (a display, no desktop environment, no system-wide handlers).
using DesktopUrlOpenerTest = kqtest::BareDesktopTest;

TEST_F(DesktopUrlOpenerTest, HandsTheLinkToTheRegisteredApplication) {
  const QString received = home.root() + "/received.txt";
  ASSERT_TRUE(registerHandler(QStringLiteral("mailto"), received, true));

  UrlLauncher launcher;
  EXPECT_EQ(launchResult(launcher, "mailto:someone@example.com?subject=Hi%20there"), QString());
  // The launch can return before the handler has run, as it is a separate process, so the test
  // waits for its file.
  ASSERT_TRUE(kqtest::waitUntil([&] { return QFile::exists(received); }));
  QFile r(received);
  ASSERT_TRUE(r.open(QIODevice::ReadOnly));
  // The link must arrive as it was given: %20 stays encoded and the query is kept. Trimming drops
  // only the white space around it.
  EXPECT_EQ(r.readAll().trimmed(), QByteArray("mailto:someone@example.com?subject=Hi%20there"));

  // Only mailto was registered, so this link passes the launcher's scheme check and fails because
  // the desktop has no application for it.
  EXPECT_EQ(launchResult(launcher, "tel:+15551234567"), "Could not launch tel:");
}

}  // namespace
