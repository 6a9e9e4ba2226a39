// The line the start-up benchmark reads as "a usable screen": logged once, after the
// KEYPAD tab's keys were painted, and never for another keypad (the in-call one).
#include "app/usable_screen_mark.h"

#include "loggers/log_output.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QWidget* keypadTree(const char* rootName) {
  auto* root = new QWidget;
  root->setObjectName(QString::fromLatin1(rootName));
  root->resize(400, 700);
  auto* pad = new QWidget(root);  // the keys sit inside the page's own column
  auto* l = new QVBoxLayout(root);
  l->addWidget(pad);
  auto* pl = new QVBoxLayout(pad);
  for (const char* k : {"key_1", "key_0", "key_#"}) {
    auto* key = new QWidget(pad);
    key->setObjectName(QString::fromLatin1(k));
    key->setMinimumSize(60, 60);
    pl->addWidget(key);
  }
  return root;
}

TEST(UsableScreenMark, LoggedOnceAfterTheKeypadTabsKeysArePaintedAndNotForTheInCallKeypad) {
  QStringList console;
  loggers::ScopedConsoleSink sink([&](const QString& l) { console << l; });
  app::markUsableScreen();
  const auto marks = [&] { return console.join(u'\n').count(QStringLiteral("Main: KEYPAD painted")); };

  std::unique_ptr<QWidget> inCall(keypadTree("CallKeypad"));
  inCall->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(inCall.get()));
  inCall->repaint();
  QTest::qWait(50);
  EXPECT_EQ(marks(), 0) << "the in-call keypad is not the KEYPAD tab";

  std::unique_ptr<QWidget> tab(keypadTree("DialPadWidget"));
  tab->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
  tab->repaint();
  EXPECT_EQ(marks(), 0) << "logged on a later turn of the event loop, after the frame was flushed";
  QTest::qWait(50);
  EXPECT_EQ(marks(), 1);
  tab->repaint();
  QTest::qWait(50);
  EXPECT_EQ(marks(), 1) << "once per process";
}

}  // namespace
