#pragma once
// Plays one tone pattern at a time on an audio output: the samples come from a
// ToneGenerator through a GStreamer pipeline to the output's sink. Playing again
// replaces what plays; a pattern played once stops by itself.

#include "platform/call_kit/output_devices.h"
#include "platform/call_kit/tone_generator.h"

#include <QObject>
#include <memory>
#include <optional>

namespace call_kit {

class TonePlayer : public QObject {
  Q_OBJECT
 public:
  explicit TonePlayer(QObject* parent = nullptr);
  ~TonePlayer() override;

  // False when no pipeline could be built (no sink element).
  bool play(TonePattern pattern, const std::optional<OutputDevice>& output);
  void stop();
  bool isPlaying() const { return pipeline_ != nullptr; }

 Q_SIGNALS:
  // A pattern played once reached its end, or the output failed.
  void finished();

 private:
  void handleEndOrError(bool error, const QString& message);

  struct Feed;
  GstElement* pipeline_ = nullptr;
  std::shared_ptr<Feed> feed_;
  quint64 generation_ = 0;
};

}  // namespace call_kit
