#pragma once
// The call details page in the program: the route "/calls/call-details" built with a new
// CallDetailsBloc over the back end's data, the signed-in user read from the process's
// UserBloc, the cards' calls, texts and analytics through the history's own ports, and
// notes saved in the notes panel passed to the page.

namespace call_details {
struct CallDetailsPorts;
}

namespace app {

// The state holder's ports as the program fills them (a new record each time).
call_details::CallDetailsPorts programCallDetailsPorts();

// Fills the screen's program ports and registers the route's page.
void installCallDetails();

}  // namespace app
