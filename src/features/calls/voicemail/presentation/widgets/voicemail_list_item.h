#pragma once
// The VOICEMAILS list's pieces: the entries (day headings, row headers, the open row's
// part, the trailing spinner), the painted row headers, and the open row's part, a real
// widget with the player, Download and the four actions.

#include "components/audio_player/widgets/audio_player.h"
#include "entities/voicemail.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QGraphicsOpacityEffect;

namespace voicemail {

class VoicemailListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum class Kind { heading, row, open, spinner };
  enum Role { KindRole = Qt::UserRole + 1, IdRole, DayRole };
  struct Entry {
    Kind kind;
    QString day;
    entities::Voicemail voicemail;
  };
  using QAbstractListModel::QAbstractListModel;

  // Day groups newest first, the open row's part under its header, and a spinner at the
  // end while a further page loads.
  void setVoicemails(const std::vector<entities::Voicemail>& voicemails, const std::optional<QString>& openId,
                     bool loadingMore);
  const std::vector<Entry>& entries() const { return entries_; }
  int rowOf(Kind kind, const QString& id = {}) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<Entry> entries_;
};

class VoicemailRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit VoicemailRowDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
  // The height of the open row's part (the widget laid over it).
  void setOpenHeight(int h) { openHeight_ = h; }
  void setNow(std::function<core::DateTime()> now) { now_ = std::move(now); }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int openHeight_ = 0;
  std::function<core::DateTime()> now_;
};

// The open row's part.
class VoicemailOpenPart : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> onCall;  // none: the button does nothing
    std::function<void()> onSendMessage;
    std::function<void()> onCopyNumber;
    std::function<void()> onDelete;  // opens the confirmation
    std::function<void(const QString& link)> onDownload;
    std::function<void()> onPlay;
  };
  VoicemailOpenPart(entities::Voicemail voicemail, Actions actions, audio_player::AudioPlayerPorts playerPorts,
                    QWidget* parent = nullptr);

  const entities::Voicemail& voicemail() const { return voicemail_; }
  // The link (empty: still loading), whether a download runs and whether it is being deleted.
  void update(const QString& link, bool downloading, bool deleting);
  // Fades in over 200 ms.
  void fadeIn();

  QString shownLink() const { return link_; }
  AudioPlayer* player() const;
  AudioPlayerLoading* placeholder() const;
  QAbstractButton* downloadButton() const { return download_; }
  QAbstractButton* button(const QString& label) const;
  bool deleteShowsSpinner() const { return deleting_; }

 private:
  entities::Voicemail voicemail_;
  Actions actions_;
  audio_player::AudioPlayerPorts playerPorts_;
  QString link_;
  bool linkShown_ = false;
  bool deleting_ = false;
  QWidget* playerSlot_ = nullptr;
  QWidget* playerWidget_ = nullptr;
  QAbstractButton* download_ = nullptr;
  QList<QAbstractButton*> buttons_;
  QGraphicsOpacityEffect* fade_ = nullptr;
  core::time::Timer fadeTimer_;
  qint64 fadeStart_ = 0;
};

}  // namespace voicemail
