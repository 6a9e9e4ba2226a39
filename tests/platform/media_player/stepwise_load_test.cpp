/*
 * Checks the loader that brings a library's dependencies into the process one at a time and leaves
 * the library itself to its caller. The loader's own report is held against two outside witnesses:
 * the dynamic linker, asked what is already loaded, and objdump, asked what each object needs.
 * Names that cannot be read as a library must give an empty report.
 */
#include "platform/media_player/stepwise_load.h"

#include <dlfcn.h>
#include <link.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QFile>

namespace {

// RTLD_NOLOAD makes dlopen find an object that is already present without loading it, so asking
// does not change the answer. A handle found this way still counts as a reference, which dlclose
// gives back.
bool inProcess(const QString& soname) {
  void* h = ::dlopen(soname.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
  if (h) ::dlclose(h);
  return h != nullptr;
}

// What the system's own tool says an object needs.
QStringList neededBySystem(const QString& soname) {
  // For a loaded object the linker is asked for its path, so objdump reads the same file that is
  // in the process and not another copy of that name.
  void* h = ::dlopen(soname.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
  QString path;
  if (h) {
    link_map* map = nullptr;
    // The name belongs to the linker's own record, so it is copied into a QString before the
    // handle is closed.
    if (::dlinfo(h, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) path = QString::fromLocal8Bit(map->l_name);
    ::dlclose(h);
  }
  if (path.isEmpty()) {  // not loaded: the system's copy
    for (const char* d : {"/lib/x86_64-linux-gnu/", "/usr/lib/x86_64-linux-gnu/"})
      if (QFile::exists(QString::fromLatin1(d) + soname)) path = QString::fromLatin1(d) + soname;
  }
  if (path.isEmpty()) return {};
  QProcess p;
  p.start(QStringLiteral("objdump"), {QStringLiteral("-p"), path});
  p.waitForFinished(10000);
  QStringList out;
  for (const QString& line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
    const QStringList parts = line.simplified().split(QLatin1Char(' '));
    // A line such as "  NEEDED   libm.so.6" becomes two words after simplifying, and the second is
    // the name. Other lines do not have this form and are passed over.
    if (parts.size() == 2 && parts[0] == QStringLiteral("NEEDED")) out << parts[1];
  }
  return out;
}

// Each test runs in a process of its own, where no player has loaded libmpv yet.
TEST(StepwiseLoad, LoadsEveryDependencyBeforeItsDependantsAndNotTheLibraryItself) {
  const QString mpv = QStringLiteral(KQ_LIBMPV_SONAME);
  ASSERT_FALSE(inProcess(mpv));
  const media::stepwise::Steps steps = media::stepwise::loadDependencies(mpv);

  EXPECT_FALSE(inProcess(mpv)) << "the library's own load is left to its caller";
  EXPECT_GT(steps.loaded.size(), 20) << "the codec stack is a few hundred objects";
  // A set drops repeats, so equal sizes mean that no name is listed twice.
  EXPECT_EQ(steps.loaded.size(), QSet<QString>(steps.loaded.begin(), steps.loaded.end()).size()) << "each object once";

  // Every object libmpv names is in the process now, and each loaded object came after
  // whatever it names that this load brought in.
  const QStringList direct = neededBySystem(mpv);
  // Without this check an empty answer, for example where objdump is not installed, would let the
  // loops below pass without comparing anything.
  ASSERT_FALSE(direct.isEmpty());
  for (const QString& n : direct) EXPECT_TRUE(inProcess(n)) << n.toStdString();
  for (int i = 0; i < steps.loaded.size(); ++i) {
    ASSERT_TRUE(inProcess(steps.loaded[i])) << steps.loaded[i].toStdString();
    for (const QString& dep : neededBySystem(steps.loaded[i])) {
      const qsizetype at = steps.loaded.indexOf(dep);
      // indexOf gives -1 for a dependency this load did not bring in, and -1 is below every index,
      // so such names pass. For an object at 5, a dependency at 3 passes and one at 7 fails.
      EXPECT_TRUE(at < i) << steps.loaded[i].toStdString() << " loaded before " << dep.toStdString();
    }
  }

  // libmpv's load now adds only itself, and works.
  void* h = ::dlopen(mpv.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << ::dlerror();
  EXPECT_NE(::dlsym(h, "mpv_create"), nullptr);
}

// Covers a name that does not exist, a file that is no ELF at all, one that breaks off inside its
// header, and an empty name. Each must come back with nothing loaded.
TEST(StepwiseLoad, WhatItCannotReadIsLeftAlone) {
  QTemporaryDir dir;
  const QString notElf = dir.filePath(QStringLiteral("libnot-elf.so.1"));
  QFile f(notElf);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not an ELF file, though named like a library\n");
  f.close();
  const QString truncated = dir.filePath(QStringLiteral("libtruncated.so.1"));
  QFile t(truncated);
  ASSERT_TRUE(t.open(QIODevice::WriteOnly));
  // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
  // the escape. The seven bytes start a valid ELF header and stop long before it is complete.
  t.write("\x7f" "ELF\x02\x01\x01", 7);
  t.close();
  for (const QString& name : {QStringLiteral("libno-such-library.so.9"), notElf, truncated, QString()}) {
    const media::stepwise::Steps steps = media::stepwise::loadDependencies(name);
    EXPECT_TRUE(steps.loaded.isEmpty()) << name.toStdString();
  }
}

}  // namespace
