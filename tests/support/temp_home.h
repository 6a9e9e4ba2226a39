#pragma once
// Points HOME, the XDG folders and the Documents folder at a fresh temporary
// folder for each test, so no test reads or writes the real user's files.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <memory>

namespace kqtest {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  QString root() const { return dir_->path(); }
  QString documents() const;
  QString downloads() const;
  QString appData() const;

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::map<QByteArray, std::optional<QByteArray>> saved_;
};

class TempHomeTest : public ::testing::Test {
 protected:
  TempHome home;
};

}  // namespace kqtest
