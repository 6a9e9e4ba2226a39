#pragma once
// The recipient field of a new SMS: chosen recipients as chips in front of the typed
// text, suggestions in a list under the field while typing, a typed phone number turned
// into a chip when the field loses the focus, and chips removed with backspace or their
// own clear control.

#include "controller_features/legacy_models/ql_contact.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QListWidget>
#include <QWidget>
#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace messages {

class TextInputChips : public QWidget {
  Q_OBJECT
 public:
  using Chip = legacy_models::InputChipModel;
  struct Config {
    std::function<QCoro::Task<std::vector<Chip>>(QString query)> findSuggestions;
    std::function<void(const std::vector<Chip>&)> onChanged;
    std::function<void()> onEditingComplete;
    int maxChips = 1;
    QString prefix = QStringLiteral("To:");
    QString hint = QStringLiteral("Contact or specific number");
  };
  explicit TextInputChips(Config config, QWidget* parent = nullptr);
  ~TextInputChips() override;

  const std::vector<Chip>& chips() const { return chips_; }
  void setEnabledInput(bool enabled);
  bool isInputEnabled() const { return enabled_; }
  // Only while enabled: removes the chip and reports the rest.
  void deleteChip(int index);
  QLineEdit* field() const { return field_; }
  QListWidget* suggestionList() const { return list_; }
  const std::vector<Chip>& suggestions() const { return suggestions_; }
  void selectSuggestion(int row);
  // What losing the focus does: a typed number becomes a chip.
  void commitTypedNumber();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void addChip(const Chip& chip);
  void rebuildChips();
  void textChanged(const QString& text);
  void showSuggestions();
  void hideSuggestions();
  void placeSuggestions();
  void report();

  Config config_;
  std::vector<Chip> chips_;
  std::vector<Chip> suggestions_;
  bool enabled_ = true;
  quint64 query_ = 0;
  QHBoxLayout* chipRow_ = nullptr;
  QLabel* prefix_ = nullptr;
  QLineEdit* field_ = nullptr;
  QPointer<QListWidget> list_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace messages
