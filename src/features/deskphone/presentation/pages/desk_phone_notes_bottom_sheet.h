#pragma once
// The notes panel of a desk-phone call: the call line, the category box, the note and
// a primary button that keeps a draft while the call is in progress ("Save Draft") and
// applies note and category after it ("Apply"). Its data lives in DeskPhoneBloc, so a
// draft survives closing and reopening the panel.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "entities/live_feed.h"
#include "features/deskphone/presentation/bloc/desk_phone_bloc.h"

class QLabel;
class TextController;
class TextArea;

namespace deskphone {

struct DeskPhoneNotesPorts {
  // The desk-phone call the live feed tracks now (newer than the panel's, or none).
  std::function<std::optional<entities::LiveFeed>()> trackedCall;
  // The live feed holder, whose states rebuild the buttons; may be none.
  QPointer<core::bloc::StateHolderBase> liveFeed;
  // CategoryService.getCrmIntegrationName; raises when it cannot be read.
  std::function<QCoro::Task<std::optional<QString>>()> crmIntegrationName;
  std::function<void()> liveFeedReset;  // UserLiveFeedReset to LiveFeedBloc
  std::function<void()> close;          // OnAppDismissSlidingBoxEvent to AppBloc
};

class DeskPhoneNotesBottomSheet : public QWidget {
  Q_OBJECT
 public:
  DeskPhoneNotesBottomSheet(DeskPhoneBloc* bloc, entities::LiveFeed call, std::optional<QString> entity,
                            DeskPhoneNotesPorts ports, QWidget* parent = nullptr);

  // The call line of a call, as the panel shows it (plain text).
  static QString callLine(const entities::LiveFeed& call);
  bool isVincereCrm() const { return isVincereCrm_; }
  // The rule of the primary button, its label and its action alike.
  bool callInProgress() const;
  TextController* noteController() const { return controller_; }
  QWidget* primaryButton() const;

  // The note an event carries now.
  entities::Note currentNote() const;
  // The note Apply sends.
  entities::Note noteToApply() const;
  void handleSave();

 private:
  QCoro::Task<> loadCrmConfiguration();
  void renderCategory();
  void renderButtons();
  void cancel();
  // The tracked call, else the panel's own.
  entities::LiveFeed ruling() const;

  QPointer<DeskPhoneBloc> bloc_;
  entities::LiveFeed call_;
  std::optional<QString> entity_;
  DeskPhoneNotesPorts ports_;
  bool isVincereCrm_ = false;
  TextController* controller_;
  TextArea* field_ = nullptr;
  QWidget* categoryBox_ = nullptr;
  QWidget* buttonBox_ = nullptr;
};

}  // namespace deskphone
