#pragma once
// One row of the drop tab: the share or lock icon, the name and author, the creation
// time and length, and the menu of View Details, Edit and Delete (the last two for
// personal drops only).

#include "features/menu/voicemail/voicemail_drop/presentation/bloc/voicemail_drop_bloc.h"

#include <QPointer>
#include <QWidget>

class QMenu;

namespace voicemail_drop {

// What a row shows of a drop.
struct VoicemailDropTileData {
  QString name;
  QString createdBy;
  bool isShared = false;
  QString duration;
  QString createdOn;
  QString vdRefKey;
  static VoicemailDropTileData of(const VoicemailDrop& drop);
};

enum class VoicemailDropMenuOptions { viewDetails, edit, deleteDrop };

class VoicemailDropTile : public QWidget {
  Q_OBJECT
 public:
  VoicemailDropTile(const VoicemailDrop& drop, VoicemailDropBloc* bloc, QWidget* parent = nullptr);

  const VoicemailDropTileData& data() const { return data_; }
  // Opens the row's menu (as its button does).
  QMenu* openMenu();
  // Whether the menu's choice is enabled, and choosing it (a disabled one does nothing).
  bool isEnabled(VoicemailDropMenuOptions option) const;
  void choose(VoicemailDropMenuOptions option);

 private:
  VoicemailDropTileData data_;
  QPointer<VoicemailDropBloc> bloc_;
  QPointer<QMenu> menu_;
};

}  // namespace voicemail_drop
