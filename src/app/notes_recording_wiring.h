#pragma once
// The notes and call-category panel and the call recording control in the program:
// the notes holder made with each home shell, the panel registered for the note
// state, the recording holder in its root-view slot (made on first use), and the
// call views' notes-session and recording interfaces over both.

namespace notes_category {
class NotesCategoryBloc;
struct NotesCategoryPorts;
}

namespace app {

// The notes holder of the current home shell; null without one.
notes_category::NotesCategoryBloc* shellNotesCategoryBloc();
// The notes holders' restriction, analytics and toasts, as the program fills them.
notes_category::NotesCategoryPorts programNotesPorts();


// Before the root view is built, after wireInCallViews.
void wireNotesAndRecording();

}  // namespace app
