#pragma once
// A colleague's round picture with the presence dot at its lower right: the picture
// from an http(s) address, or the initials in capitals on the light grey-violet ground;
// the dot follows the presence source's status for the user id (none counts as NONE).

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "features/contacts/domain/presence_source.h"

namespace contacts {

// The presence dot of a user: a circle with a white ring 2 wide, green for AVAILABLE,
// red for BUSY, grey for OFFLINE and NONE; it follows the presence source's map (a user
// without an entry counts as NONE).
class PresenceStatusIndicator : public QWidget {
  Q_OBJECT
 public:
  PresenceStatusIndicator(QString userId, QSizeF size, PresenceSource* presence, QWidget* parent = nullptr);
  entities::TeammatePresenceStatus status() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString userId_;
  QPointer<PresenceSource> presence_;
};

class TeammateAvatar : public QWidget {
  Q_OBJECT
 public:
  TeammateAvatar(QString id, std::optional<QString> imageUrl, QString initials, double size,
                 std::optional<QSizeF> statusIndicatorSize, PresenceSource* presence, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSizeF dotSize() const;
  // Where the dot stands: a tenth of its size in from the right and bottom edges.
  QRectF dotRect() const;
  entities::TeammatePresenceStatus status() const;
  QString shownInitials() const { return initials_.trimmed().toUpper(); }
  bool hasPicture() const { return !picture_.isNull(); }
  // The picture is asked for only over http(s).
  static bool loadable(const QString& url);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QCoro::Task<> load(QString url);
  QString id_;
  QString initials_;
  double size_;
  std::optional<QSizeF> indicator_;
  PresenceStatusIndicator* dot_ = nullptr;
  QImage picture_;
};

TeammateAvatar* teammateAvatar(const std::optional<QString>& imageUrl, const QString& initials, const QString& id,
                               double size, PresenceSource* presence, std::optional<QSizeF> statusIndicatorSize = {},
                               QWidget* parent = nullptr);

}  // namespace contacts
