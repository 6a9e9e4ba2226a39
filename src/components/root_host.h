#pragma once
// The window's root layer: floating overlay entries, dialogs and sheets (layers
// inside the window, each with a result) and the toast queue all live here. The
// application shell installs it on the main window; tests install it on a plain
// widget.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class DialogLayer;

class RootHost : public QObject {
  Q_OBJECT
 public:
  // The host of a window, made on first use; it becomes the current one.
  static RootHost* install(QWidget* window);
  // The host last installed and still alive, or none.
  static RootHost* current();
  // The host of the context's window, else the current one.
  static RootHost* of(const QWidget* context);

  QWidget* window() const { return window_; }
  QSize size() const { return window_ ? window_->size() : QSize(); }

  // Shows an overlay entry above every page (the host's window becomes its parent).
  void insertOverlay(QWidget* entry);
  // Keeps the dialogs above floating entries and toasts above both.
  void restack();

  void pushLayer(DialogLayer* layer);
  // Open dialogs and sheets, oldest first.
  QList<DialogLayer*> layers() const;
  DialogLayer* topLayer() const;

  // A helper object owned by the host, made on first use (the toast queue).
  template <typename T>
  T* service() {
    if (auto* s = findChild<T*>(QString(), Qt::FindDirectChildrenOnly)) return s;
    return new T(this);
  }

 Q_SIGNALS:
  void resized(QSize size);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit RootHost(QWidget* window);
  QPointer<QWidget> window_;
  QList<QPointer<DialogLayer>> layers_;
};
