#pragma once
// The live feed's entries as rows, over the state's snapshot. A tick moves only the
// time the waiting and talking texts are measured to and tells the view that those
// texts changed; the rows themselves stay.

#include "entities/live_feed.h"

#include <QAbstractListModel>
#include <QHash>
#include <memory>
#include <optional>
#include <vector>

namespace live_feed {

class LiveFeedListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { TimeTextRole = Qt::UserRole + 1, StartTimeRole, EntityRole };
  using Snapshot = std::shared_ptr<const std::vector<entities::LiveFeed>>;

  explicit LiveFeedListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  void setEntries(Snapshot entries);
  // The time of the tick the time texts are measured to; none: the present moment.
  void setNow(std::optional<core::DateTime> now);
  const entities::LiveFeed* entry(int row) const;
  int rowOfCallId(const QString& callId) const;
  // How many times the rows were replaced as a whole (a tick never does).
  int resets() const { return resets_; }

  // The CRM entity of a desk-phone call's contact, once looked up.
  void setEntity(const QString& callId, std::optional<QString> entity);
  bool hasEntity(const QString& callId) const { return entities_.contains(callId); }
  std::optional<QString> entity(const QString& callId) const;

  // "Waiting for …" from the creation, or "Talking for …" from the answer (from now
  // without one).
  static QString timeText(const entities::LiveFeed& f, const core::DateTime& now);

 private:
  Snapshot entries_;
  std::optional<core::DateTime> now_;
  QHash<QString, std::optional<QString>> entities_;
  int resets_ = 0;
};

}  // namespace live_feed
