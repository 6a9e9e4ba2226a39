#pragma once
// What the call details page listens to outside itself: notes saved in the notes panel
// (filled by the notes and categories holder) and the transcription requests of the
// home screen's panel (filled by the app-wide summary holder).

#include "entities/historical_summary.h"
#include "entities/note.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

namespace call_details {

class SavedNoteSource {
 public:
  virtual ~SavedNoteSource() = default;
  // fn gets the note of every save, failed ones too, while context lives.
  virtual QMetaObject::Connection onNoteSaved(QObject* context, std::function<void(const entities::Note&)> fn) = 0;
};

class TranscriptionRequests {
 public:
  virtual ~TranscriptionRequests() = default;
  // fn gets the call id of every request while context lives.
  virtual QMetaObject::Connection onTranscriptionRequested(QObject* context, std::function<void(const QString& callId)> fn) = 0;
  // The answer from what the page already has.
  virtual void updateTranscription(const std::vector<entities::TranscribedParagraph>& paragraphs) = 0;
  // No answer at hand: the summary holder asks through the application events.
  virtual void loadTranscription(const QString& callId) = 0;
};

}  // namespace call_details
