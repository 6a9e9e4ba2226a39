/*
 * Covers the two steps by which a second window learns what to show: an argument list is parsed
 * into a description, and the description's type picks the widget. The JSON travels inline as the
 * third argument, or in a file named by a leading @ that parsing reads and then removes. The last
 * test builds its descriptions by hand, so a parsing failure cannot disturb the choice of page.
 */
#include "app/second_window.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>

using app::parseSecondWindowArgs;

TEST(SecondWindow, ArgumentCases) {
  struct Case {
    QStringList args;
    bool ok;
    const char* type;
    const char* content;
  };
  // An absent description and an empty one are both accepted and read as empty fields. The list
  // [1,2] is valid JSON but is still refused, because a description has to be an object.
  const Case cases[] = {
      {{"multi_window", "7", ""}, true, "", ""},
      {{"multi_window", "7"}, true, "", ""},
      {{"multi_window", "7", R"({"type":"improved_log_viewer","initialContent":"abc","filePath":"/tmp/x"})"}, true,
       "improved_log_viewer", "abc"},
      {{"multi_window", "7", R"({"type":"improved_app_log_viewer","initialContent":5})"}, true,
       "improved_app_log_viewer", ""},  // wrong-typed reads as empty
      {{"multi_window", "seven", "{}"}, false, "", ""},
      {{"multi_window", "7", "{not json"}, false, "", ""},
      {{"multi_window", "7", "[1,2]"}, false, "", ""},
      {{"multi_window", "7", "@/nonexistent/kestrelio-window.json"}, false, "", ""},
  };
  for (const Case& c : cases) {
    QString error;
    const auto r = parseSecondWindowArgs(c.args, &error);
    EXPECT_EQ(r.has_value(), c.ok) << c.args.join(' ').toStdString();
    // A refusal must explain itself through the error string. The rest of the loop body
    // dereferences r, so refused rows have to leave here.
    if (!r) {
      EXPECT_FALSE(error.isEmpty());
      continue;
    }
    EXPECT_EQ(r->type, QString::fromUtf8(c.type));
    EXPECT_EQ(r->initialContent, QString::fromUtf8(c.content));
  }
}

TEST(SecondWindow, LargeDescriptionGoesByAnOwnerOnlyFileThatIsDeleted) {
  // 200,000 one-byte characters exceed the 131,072 bytes Linux allows for a single argument, so
  // there this description could not be passed inline.
  const QString big(200'000, u'x');
  QString error;
  const QString arg = app::writeDescriptionFile(
      Json{{"type", "improved_log_viewer"}, {"initialContent", big.toStdString()}, {"filePath", "/var/log/a"}}, &error);
  ASSERT_TRUE(arg.startsWith(u'@')) << error.toStdString();
  const QString path = arg.mid(1);
  // The mask keeps just the group and other bits, so the empty set means that nobody but the owner
  // can read or write the file. The owner's own bits are not compared.
  EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                        QFileDevice::WriteOther),
            QFileDevice::Permissions());
  const auto r = parseSecondWindowArgs({"multi_window", "3", arg}, &error);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->initialContent.size(), 200'000);
  EXPECT_EQ(r->filePath, QStringLiteral("/var/log/a"));
  // The parse above did the removal; the test itself deletes nothing.
  EXPECT_FALSE(QFile::exists(path));
  // Read once: a second start with the same argument fails.
  EXPECT_FALSE(parseSecondWindowArgs({"multi_window", "3", arg}, &error));
}

TEST(SecondWindow, UnknownTypePageAndRegisteredViewer) {
  // Left at its defaults, the description yields the word null in the label, whereas the later one
  // sets typePresent and has its type echoed.
  app::SecondWindowArgs none;
  std::unique_ptr<QWidget> page(app::kestrelioMaterialApp(none));
  auto* label = page->findChild<QLabel*>(QStringLiteral("unknownWindowType"));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), QStringLiteral("Unknown window type: null"));

  app::registerSecondWindowPage(QStringLiteral("improved_log_viewer"), [](const app::SecondWindowArgs& a) {
    auto* w = new QLabel(a.initialContent);
    w->setObjectName(QStringLiteral("viewer"));
    return w;
  });
  app::SecondWindowArgs viewer;
  viewer.typePresent = true;
  viewer.type = QStringLiteral("improved_log_viewer");
  viewer.initialContent = QStringLiteral("lines");
  std::unique_ptr<QWidget> v(app::kestrelioMaterialApp(viewer));
  EXPECT_EQ(v->objectName(), QStringLiteral("viewer"));
  // The page registered above is found by type, so changing this one field is enough to fall back
  // to the unknown page.
  viewer.type = QStringLiteral("other");
  std::unique_ptr<QWidget> o(app::kestrelioMaterialApp(viewer));
  EXPECT_EQ(o->findChild<QLabel*>(QStringLiteral("unknownWindowType"))->text(),
            QStringLiteral("Unknown window type: other"));
}
