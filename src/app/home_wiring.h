#pragma once
// Puts the home screen around the shell's pages, the call-badge and banner container
// around the application, placeholders in the tabs whose pages come later, and the
// dial-link confirmation on the modal layer.

#include <QString>
#include <QWidget>

namespace platform::window {
class AppWindow;
}
namespace bloc {
class AppBloc;
}

namespace app {

// Before the root view is built. The window's resume/pause reach the home screen.
void installHome(platform::window::AppWindow* window);

// installHome with what the signed-in shell keeps beside its pages: the contact list
// holder, the call history and the voicemail inbox, each synchronising into the local
// database. Before the root view is built; the program and its end-to-end tests start
// the same shell through this.
void installSignedInShell(platform::window::AppWindow* window);

// Registers the dial-link confirmation (installHome does it): the dialog below, shown
// through AppShowModalEvent on the home screen's modal layer.
void installDialConfirmation();

// The dial confirmation: an AppAlertDialog with the number, "Call" and "Cancel".
QWidget* dialConfirmationDialog(const QString& number, std::function<void(bool call)> answer, QWidget* parent = nullptr);

// A tab page whose content comes with a later feature: the app bar and a label.
QWidget* placeholderTabPage(const QString& title, const QString& page);

}  // namespace app
