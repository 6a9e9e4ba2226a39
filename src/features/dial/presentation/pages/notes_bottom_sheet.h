#pragma once
// The notes and call-category panel of a call: a category drop-down, a note field,
// and a main button that keeps a draft during the call ("Save Draft") and sends the
// note with its category after it ("Apply").

#include "features/dial/presentation/blocs/notes_category/notes_category_bloc.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;
class TextController;
class TextArea;

namespace dial {

struct NotesPanelPorts {
  std::function<notes_category::NotesCall()> currentCall;
  // The CRM integration's name; raises when it cannot be read.
  std::function<QCoro::Task<std::optional<QString>>()> crmIntegrationName;
  std::function<std::optional<notes_category::OwnLiveFeedEntry>()> ownLiveFeed;
  std::function<void(const QString& event)> track;
  // OnAppDismissSlidingBoxEvent to the application holder.
  std::function<void()> close;
};

// The notes panels' two buttons, added to `column` of `box`: the primary one "Save Draft"
// while the call is in progress and "Apply" after it, pressable once a category and a
// note are given; then "Cancel". Shared by the call's and the desk phone's panels.
void addNotesButtons(QWidget* box, QVBoxLayout* column, bool enabled, bool callInProgress, std::function<void()> save,
                     std::function<void()> cancel);

class NotesBottomSheet : public QWidget {
  Q_OBJECT
 public:
  NotesBottomSheet(notes_category::NotesCategoryBloc* bloc, notes_category::NotesPanelInputs inputs,
                   NotesPanelPorts ports, QWidget* parent = nullptr);

  bool goalsWording() const { return goals_; }
  bool inCall() const;
  TextController* noteController() const { return controller_; }
  TextArea* noteField() const { return field_; }

 protected:
  // The shell keeps the panel for the same call and shows it again: it opens anew.
  void showEvent(QShowEvent* event) override;

 private:
  void reopen();
  QCoro::Task<> open();
  void render();
  void renderCategory();
  void renderButtons();
  void save();
  void cancel();
  notes_category::NotesCall call() const;
  std::optional<QString> chosenName() const;

  QPointer<notes_category::NotesCategoryBloc> bloc_;
  notes_category::NotesPanelInputs inputs_;
  NotesPanelPorts ports_;
  bool goals_ = false;
  TextController* controller_;
  TextArea* field_ = nullptr;
  QWidget* categoryBox_ = nullptr;
  QWidget* buttonBox_ = nullptr;
  bool shownOnce_ = false;
};

}  // namespace dial
