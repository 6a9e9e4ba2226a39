// The audio file dialog of the greeting and drop pages on a real X server: Qt's own
// dialog, driven as a user does (the name typed, Enter), answers the chosen file, and a
// cancelled one answers nothing.
#include "app/voicemail_page_wiring.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QFileDialog* shownDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible() && d->objectName() == QLatin1String("audioFileDialog")) return d;
  return nullptr;
}

TEST(AudioFileDialog, TheTypedFileIsAnsweredAndCancelAnswersNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("Greeting.MP3"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ID3");
  }
  std::optional<std::optional<QString>> answer;
  auto pick = [&]() -> QCoro::Task<> { answer = co_await app::pickAudioFileDialog(); };
  auto task = pick();
  ASSERT_TRUE(QTest::qWaitFor([] { return shownDialog() != nullptr; }, 5000));
  QFileDialog* d = shownDialog();
  QPointer<QLineEdit> name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_TRUE(name);
  // In the file's folder, the name typed as a user does.
  d->setDirectory(dir.path());
  QTest::qWait(300);
  name->setFocus();
  QTest::keyClicks(name, QStringLiteral("Greeting.MP3"));
  // The first Enter may only close the name's completion list.
  for (int i = 0; i < 3 && !answer && name && name->isVisible(); ++i) {
    QTest::keyClick(name, Qt::Key_Return);
    (void)QTest::qWaitFor([&] { return answer.has_value(); }, 700);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000)) << "dialog still shown: " << (shownDialog() != nullptr);
  EXPECT_EQ(*answer, std::optional<QString>(path));

  answer.reset();
  auto again = pick();
  ASSERT_TRUE(QTest::qWaitFor([] { return shownDialog() != nullptr; }, 5000));
  QTest::keyClick(shownDialog(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
  EXPECT_EQ(*answer, std::nullopt);
}

}  // namespace
