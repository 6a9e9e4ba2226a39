#pragma once
// The recorder view: "Record your message", the time box (red with the REC mark while
// recording) and the controls of the state: Record; Pause and Stop; Resume and Stop.
// It initialises its holder on first use, counts the seconds while recording, and when
// it goes it deletes the recorded file and closes the holder.

#include "bloc/recorder/recorder_bloc.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;

namespace recorder {

class Recorder : public QWidget {
  Q_OBJECT
 public:
  // `track` sends an analytics event (the Record button's "Click OnRecordVoicemail").
  Recorder(RecorderBloc* recorderBloc, std::function<void()> onStop, std::function<void(const QString&)> track,
           QWidget* parent = nullptr);
  ~Recorder() override;

  QString shownTime() const;
  bool showsRec() const;
  QStringList buttonLabels() const;
  // Presses the control with that label (as a tap would).
  bool press(const QString& label);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void render();
  void updateTime();

  QPointer<RecorderBloc> recorderBloc_;
  std::function<void()> onStop_;
  std::function<void(const QString&)> track_;
  QWidget* box_ = nullptr;
  QLabel* time_ = nullptr;
  QLabel* rec_ = nullptr;
  QWidget* dot_ = nullptr;
  QHBoxLayout* controls_ = nullptr;
  QPointer<RecordTimer> ticker_;
  std::optional<RecordStatus> shown_;
};

}  // namespace recorder
