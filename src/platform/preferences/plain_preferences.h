#pragma once
// The plain preferences store: small texts under fixed keys ("audioSettings",
// "logging_settings"), kept in a file of the user's configuration folder. Nothing secret
// belongs here; secrets go to the secure storage.

#include <QString>
#include <map>
#include <memory>
#include <optional>

namespace preferences {

class PlainPreferences {
 public:
  virtual ~PlainPreferences() = default;
  // The text stored under key, or none when nothing is.
  virtual std::optional<QString> getString(const QString& key) const = 0;
  // Stores the text; false when it could not be written.
  virtual bool setString(const QString& key, const QString& value) = 0;
  virtual bool remove(const QString& key) = 0;

  // The program's store (a file in the configuration folder), unless a test replaced it.
  static PlainPreferences& instance();
  // Replaces the store for the lifetime of the object (tests).
  class ScopedInstance {
   public:
    explicit ScopedInstance(PlainPreferences* store);
    ~ScopedInstance();
    ScopedInstance(const ScopedInstance&) = delete;
    ScopedInstance& operator=(const ScopedInstance&) = delete;

   private:
    PlainPreferences* previous_;
  };
};

// A store in one INI file; each write is synced at once so another process sees it.
class FilePreferences final : public PlainPreferences {
 public:
  explicit FilePreferences(QString path);
  ~FilePreferences() override;
  std::optional<QString> getString(const QString& key) const override;
  bool setString(const QString& key, const QString& value) override;
  bool remove(const QString& key) override;
  // "<configuration folder>/preferences.ini"; empty when the platform gives no folder.
  static QString defaultPath();

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

class MemoryPreferences final : public PlainPreferences {
 public:
  std::optional<QString> getString(const QString& key) const override;
  bool setString(const QString& key, const QString& value) override;
  bool remove(const QString& key) override;
  bool failWrites = false;

 private:
  std::map<QString, QString> values_;
};

}  // namespace preferences
