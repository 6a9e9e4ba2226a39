#pragma once
// The outlined text input of forms (AppInput.general): one or more lines, an
// optional character limit with its counter under the field.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TextController;

using TextCallback = std::function<void(const QString&)>;

class BaseInput : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    TextController* controller = nullptr;
    QString hint{};
    std::optional<int> maxLength{};
    int maxLines = 1;
    TextCallback onChanged{};
  };
  BaseInput(bool isEnabled, Options options, QWidget* parent = nullptr);

  bool isInputEnabled() const { return enabled_; }
  std::optional<int> maxLength() const { return options_.maxLength; }
  TextController* controller() const { return controller_; }
  QString text() const;
  // The field itself (a line edit, or a plain-text edit for several lines).
  QWidget* field() const;
  // The counter line, or none when there is no counter.
  QLabel* counter() const { return counter_; }
  bool counterShown() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onFieldEdited(const QString& text);
  void syncFromController(const QString& text);
  void refresh();

  bool enabled_;
  Options options_;
  QPointer<TextController> controller_;
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* multi_ = nullptr;
  QLabel* counter_ = nullptr;
  bool syncing_ = false;
};

class AppInput {
 public:
  AppInput() = delete;
  static BaseInput* general(bool isEnabled, BaseInput::Options options = {});
};
