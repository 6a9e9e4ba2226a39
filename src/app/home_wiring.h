#pragma once
// Puts the home screen around the shell's pages, the call-badge and banner container
// around the application, placeholders in the tabs whose pages come later, and the
// dial-link confirmation on the modal layer.

#include <QString>
#include <QWidget>
#include <functional>

namespace platform::window {
class AppWindow;
}
namespace bloc {
class AppBloc;
struct DialConfirmation;
struct AppBlocPorts;
}

namespace app {

// Before the root view is built. The window's resume/pause reach the home screen.
void installHome(platform::window::AppWindow* window);

// installHome with what the signed-in shell keeps beside its pages: the contact list
// holder, the call history and the voicemail inbox, each synchronising into the local
// database. Before the root view is built; the program and its end-to-end tests start
// the same shell through this.
void installSignedInShell(platform::window::AppWindow* window);

// Shows the dial-link confirmation below through AppShowModalEvent on the home screen's
// modal layer; answers "Cancel" at once when there is no application holder.
void confirmDialLink(const bloc::DialConfirmation& what, std::function<void(bool call)> done);
// AppBloc's panel ports: the contact and team filters, the contact import and the
// sharing panel come with the contacts pages; until then each says so in the log.
void fillHomePorts(bloc::AppBlocPorts& ports);

// The home screen's start ports the shell itself answers: the stored counts of its
// start-up line, the user id of the presence selector, and (later) the SMS threads.
void installHomeStartPorts();

// The keypad's ports of later features (a new contact, the CRM entity sheet, the live
// feed's padding), each a stand-in that says so, unless a feature filled it first.
void installDialStandIns();

// Registers confirmDialLink for handlers built without one (installHome does it).
void installDialConfirmation();

// The dial confirmation: an AppAlertDialog with the number as its title, the contact
// name the link carries (as the link's, not as a known contact), "Call" and "Cancel".
QWidget* dialConfirmationDialog(const bloc::DialConfirmation& what, std::function<void(bool call)> answer,
                                QWidget* parent = nullptr);

// A tab page whose content comes with a later feature: the app bar and a label.
QWidget* placeholderTabPage(const QString& title, const QString& page);

}  // namespace app
