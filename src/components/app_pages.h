#pragma once
// Dialogs and sheets, each a layer inside the window with a result: the alert with
// its close cross, the modal bottom sheet, the loading dialog, the warning dialog,
// and the page helper that closes the open dialog.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <optional>

#include "components/tap_guard.h"

class DialogLayer;

class AppPages {
 public:
  AppPages() = delete;

  // The alert: the message, the caller's buttons in a row, a close cross (5 s
  // guard). A tap outside closes it too. Returns the layer.
  static DialogLayer* alert(const QList<QWidget*>& actions, QWidget* context, const QString& message);
  // The sheet, at most maxHeight tall; completes when it closes.
  static QCoro::Task<std::optional<QVariant>> modalBottomSheet(QWidget* child, QWidget* context, const QString& title,
                                                               int maxHeight);
  // Opens the sheet and gives its layer (for callers that do not wait).
  static DialogLayer* openBottomSheet(QWidget* child, QWidget* context, const QString& title, int maxHeight);
  // The loading dialog; taps outside do not close it.
  static DialogLayer* loader(QWidget* context, const QString& text);
  // Closes the latest loading dialog of the context's window, and nothing else.
  static void loaderHide(QWidget* context);
  // Closes the open dialog with the result true; nothing when none is open.
  static void backDialog(QWidget* context);
};

struct WarningDialogOptions {
  QString buttonCancelLabel = QStringLiteral("No");
  QString buttonOkLabel = QStringLiteral("Yes");
};

// True for OK, false for cancel or the close cross, none for a tap outside.
QCoro::Task<std::optional<bool>> showWarningDialog(QWidget* context, QString message, WarningDialogOptions options = {});
// Opens the warning dialog and gives its layer (its result: a bool, or none).
DialogLayer* openWarningDialog(QWidget* context, const QString& message, const WarningDialogOptions& options = {});

// The spinner and text of the loading dialog.
class LoaderWidget : public QWidget {
  Q_OBJECT
 public:
  explicit LoaderWidget(const QString& text, QWidget* parent = nullptr);
  QString text() const { return text_; }

 private:
  QString text_;
};
