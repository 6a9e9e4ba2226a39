#pragma once
// CALL DETAILS / QUEUE CALL DETAILS: one call of the history. Renders the state of its
// CallDetailsBloc (progress, error text, the access-denied banner, or the app bar and
// the sections of the call's kind), sends the loads of a call once, answers the home
// panel's transcription requests from what the state holder has, and passes notes
// saved in the notes panel on.

#include "features/call_details/domain/call_details_arguments.h"
#include "features/call_details/domain/call_details_sources.h"
#include "features/call_details/presentation/bloc/call_details_bloc.h"
#include "features/call_details/presentation/widgets/call_cards.h"
#include "features/call_details/presentation/widgets/call_section_ports.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QVBoxLayout;
class QLabel;

namespace call_details {

struct CallDetailsScreenPorts {
  CallCardPorts cards;
  CallSectionPorts sections;
  std::function<void()> pop;  // the router's pop
  std::function<void(const QString& screen)> screen;
  // The queue voicemail's transcription text by interaction id (none without one).
  std::function<QCoro::Task<std::optional<QString>>(QString interactionId)> fetchQueueVoicemail;
  SavedNoteSource* notes = nullptr;
  TranscriptionRequests* transcriptions = nullptr;

  // The program's, filled by src/app.
  static CallDetailsScreenPorts& program();
};

// The pale yellow banner of a call the user may not see; OK pops the route.
class CallDetailAccessDeniedDialog : public QWidget {
  Q_OBJECT
 public:
  explicit CallDetailAccessDeniedDialog(std::function<void()> onOk, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* e) override;
};

class CallDetailsScreen : public QWidget {
  Q_OBJECT
 public:
  CallDetailsScreen(CallDetailsBloc& bloc, std::shared_ptr<CallDetailsArguments> arguments, CallDetailsScreenPorts ports,
                    QWidget* parent = nullptr);
  ~CallDetailsScreen() override;

  // Leaves the page: back to the initial state, then the route's pop.
  void back();
  // "View Transcription" of an abandoned queue call.
  void openVoicemailTranscription();
  static bool isAbandonedQueueCall(const entities::Call& call);
  // The title of the call's page.
  static QString titleOf(const entities::Call& call);

 private:
  void render(const CallDetailsState& s);
  QWidget* loadedView(const CallDetailsState& s);
  void directCall(const entities::Call& call, QVBoxLayout* column, QWidget* parent);
  void abandonedQueueCall(const entities::Call& call, QVBoxLayout* column, QWidget* parent);
  void sendLoadsOnce(const entities::Call& call);
  QWidget* insights(const entities::Call& call, QWidget* parent);
  void answerTranscriptionRequest(const QString& callId);
  QCoro::Task<> fetchVoicemailTranscription(entities::Call call);
  bool voicemailPlayable(const entities::Call& call) const;

  QPointer<CallDetailsBloc> bloc_;
  std::shared_ptr<CallDetailsArguments> arguments_;
  CallDetailsScreenPorts ports_;
  QVBoxLayout* outer_ = nullptr;
  QWidget* body_ = nullptr;
  std::optional<QString> loadsSentFor_;
  // What the body was last built from; other state changes leave it standing.
  struct Shape {
    CallDetailsStatus status;
    std::optional<entities::Call> call;
    std::optional<QString> errorMessage;
    bool recording, voicemail, noteText, note;
    // A note saved while the page is open replaces the one shown.
    entities::Note shownNote;
    friend bool operator==(const Shape&, const Shape&) = default;
  };
  std::optional<Shape> shape_;
  core::Lifetime lifetime_;
};

}  // namespace call_details
