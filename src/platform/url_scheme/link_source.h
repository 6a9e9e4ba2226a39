#pragma once
// Where "kestrelio:" links come from: the one the program was started with (its
// command line), and those a second start forwards to the running instance over a
// local socket in a folder only this user can open; each side checks that the
// other runs as this user. A second start sends its link, or "show"
// when it has none, and then exits.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace url_scheme {

// The first argument after the program that is a link of our scheme.
std::optional<QString> linkFromArguments(const QStringList& arguments);

// The folder of the forwarding socket: the session's runtime folder
// ($XDG_RUNTIME_DIR) when it is this user's, not a link, and closed to others;
// otherwise "run" in the user's data folder, made owner-only. Empty when neither
// can be had.
QString instanceSocketFolder();
// The per-user name of the forwarding socket in that folder; empty without one
// (no forwarding then).
QString instanceSocketName();
// A folder this user owns, not a link, with no group or other access.
bool isPrivateFolder(const QString& path);
// The process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(qintptr descriptor);

class LinkSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~LinkSource() override = default;

  // The launch link, once; absent afterwards.
  virtual std::optional<QString> takeLaunchLink() = 0;

 Q_SIGNALS:
  void linkReceived(const QString& link);
  // A second start without a link: bring the window forward.
  void showRequested();
};

class SingleInstanceLinkSource final : public LinkSource {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxMessage = 4096;

  explicit SingleInstanceLinkSource(std::optional<QString> launchLink, QString socketName = instanceSocketName(),
                                    QObject* parent = nullptr);
  ~SingleInstanceLinkSource() override;

  std::optional<QString> takeLaunchLink() override;

  // Starts listening; false (with the reason in `error`) when the name cannot be taken.
  bool listen();
  QString error() const { return error_; }
  QString serverPath() const { return server_.fullServerName(); }

  // A second start: hands `message` (a link or "show") to the running instance.
  // True when it was delivered, and the caller should exit 0.
  static bool forwardToRunning(const QString& message, const QString& socketName = instanceSocketName(),
                               int timeoutMs = 2000);

 private:
  void accept();

  std::optional<QString> launch_;
  QString name_;
  QLocalServer server_;
  QString error_;
};

}  // namespace url_scheme
