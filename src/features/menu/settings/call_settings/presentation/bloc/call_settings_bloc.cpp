/*
 * Holds the edited call settings in member fields and turns each event into a change of those
 * fields followed by a new LoadedState. Loading fills the fields from the stored user and picks
 * the country and mask; toggles keep the two rules exclusive; number events write to the
 * controllers. Saving clears what belongs to a rule that is off, sends the rest and closes the
 * page on success. The load event has to come first, since until then the fields have only their
 * defaults.
 */
#include "features/menu/settings/call_settings/presentation/bloc/call_settings_bloc.h"

#include "loggers/app_logger.h"
#include "utils/eager_mask_formatter.h"
#include "utils/phone_number_formatter.h"

namespace call_settings {

using utils::PhoneNumberFormatter;

namespace {

QString lookup(const PhoneNumberFormatter::Table& table, const QString& key) {
  for (const auto& [k, v] : table)
    if (k == key) return v;
  return {};
}

// The stored number as the formatter shows it; as stored when the user's country is
// not known yet.
QString formatted(const QString& number) {
  try {
    return PhoneNumberFormatter::formatPhoneNumber(number);
  } catch (const std::exception&) {
    return number;
  }
}

}  // namespace

CountryCodeModel CallSettingsBloc::countryOfLocale(const QString& locale) {
  const qsizetype dash = locale.indexOf(QLatin1Char('-'));
  const QString region = dash < 0 ? QString() : locale.mid(dash + 1);
  CountryCodeModel c;
  c.name = lookup(PhoneNumberFormatter::countryNameMap(), region);
  try {
    c.dialCode = PhoneNumberFormatter::getCountryCodeFromLocale(locale).value_or(QString());
  } catch (const std::exception&) {
  }
  c.code = region;
  return c;
}

QString CallSettingsBloc::patternFor(const CountryCodeModel& country) {
  QString dial = country.dialCode;
  // Countries come with "+1" or with bare digits; without the plus both find the same table entry.
  dial.remove(QLatin1Char('+'));
  const QString locale = lookup(PhoneNumberFormatter::localeMap(), dial);
  std::optional<QString> mask;
  if (!locale.isEmpty()) {
    try {
      mask = PhoneNumberFormatter::getMaskFromLocale(locale);
    } catch (const std::exception&) {
    }
  }
  if (mask && !mask->isEmpty()) {
    QStringList groups = mask->split(QLatin1Char(' '));
    // The first group stands for the country code and is put back from dial: "+# ### ### ####"
    // with dial 1 becomes "+1 ### ### ####".
    groups.removeFirst();
    return QStringLiteral("+") + dial + QLatin1Char(' ') + groups.join(QLatin1Char(' '));
  }
  return QStringLiteral("+") + dial + QStringLiteral(" ##########");
}

CallSettingsBloc::CallSettingsBloc(CallSettingsPorts ports, QObject* parent)
    : core::bloc::Bloc<CallSettingsState>(InitialState{}, parent), ports_(std::move(ports)) {
  on<OnLoadCallSettingsEvent>([this](const OnLoadCallSettingsEvent&) {
    load();
    // With a rule on, Save waits for a change; without one it is open from the start.
    emitLoaded(!hasAlwaysForward_ && !hasForwardIfBusy_);
  });
  on<OnSelectDefaultDeviceForC2CEvent>([this](const OnSelectDefaultDeviceForC2CEvent& e) {
    defaultDevice_ = e.defaultDevice;
    pickedDevice_ = e.defaultDevice;
    emitLoaded(true);
  });
  on<OnAlwaysForwardToggleEvent>([this](const OnAlwaysForwardToggleEvent& e) {
    hasAlwaysForward_ = e.hasAlwaysForward;
    // The rule that gives way loses its type and label but keeps its number text until a save
    // clears it.
    if (hasForwardIfBusy_ && e.hasAlwaysForward) {
      hasForwardIfBusy_ = false;
      ifBusyForwardLabel_ = kForwardToLabel;
      ifBusyForwardType_ = EForwardType::eNone;
    }
    // Switching on allows saving at once only if an external number is still there from before;
    // switching off needs nothing more.
    emitLoaded(e.hasAlwaysForward ? alwaysForwardType_ == EForwardType::eExternalNumber &&
                                        !alwaysForwardController_.text().isEmpty()
                                  : true);
  });
  on<OnForwardIfBusyToggleEvent>([this](const OnForwardIfBusyToggleEvent& e) {
    hasForwardIfBusy_ = e.hasForwardIfBusy;
    if (hasAlwaysForward_ && e.hasForwardIfBusy) {
      hasAlwaysForward_ = false;
      alwaysForwardLabel_ = kForwardToLabel;
      alwaysForwardType_ = EForwardType::eNone;
    }
    emitLoaded(e.hasForwardIfBusy ? ifBusyForwardType_ == EForwardType::eExternalNumber &&
                                        !ifBusyForwardController_.text().isEmpty()
                                  : true);
  });
  on<OnSelectForwardType>([this](const OnSelectForwardType& e) {
    const QString label = e.forwardType == EForwardType::eExternalNumber ? kExternalNumberLabel : kForwardToLabel;
    // The event does not say which rule it means. As at most one is on, that one takes the type;
    // with both off the fields stay as they are.
    if (hasAlwaysForward_) {
      alwaysForwardType_ = e.forwardType;
      alwaysForwardLabel_ = label;
    } else if (hasForwardIfBusy_) {
      ifBusyForwardType_ = e.forwardType;
      ifBusyForwardLabel_ = label;
    }
    emitLoaded(false);
  });
  on<OnSelectCountryEvent>([this](const OnSelectCountryEvent& e) {
    forwardCountry_ = e.code;
    // One country and one mask serve both rules. The number text is left alone here, and Save
    // stays closed until a later event opens it.
    setFormatters(forwardCountry_);
    emitLoaded(false);
  });
  on<OnAlwaysForwardNumberChanged>([this](const OnAlwaysForwardNumberChanged& e) {
    alwaysForwardController_.setText(e.value);
    emitLoaded(!e.value.isEmpty());
  });
  on<OnIfBusyForwardNumberChanged>([this](const OnIfBusyForwardNumberChanged& e) {
    ifBusyForwardController_.setText(e.value);
    emitLoaded(!e.value.isEmpty());
  });
  on<OnSaveCallSettingsEvent>([this](const OnSaveCallSettingsEvent&) -> QCoro::Task<> { return save(); });
}

void CallSettingsBloc::setFormatters(const CountryCodeModel& country) { formatters_ = {patternFor(country)}; }

void CallSettingsBloc::load() {
  const std::optional<auth::UserSettings> settings = ports_.userSettings ? ports_.userSettings() : std::nullopt;
  defaultDevice_ = entities::EnumParse::getC2CDefaultDevice(settings ? settings->c2cOutboundCallDevice.value_or(QString())
                                                                     : QString());
  pickedDevice_.reset();

  const QString locale = ports_.sourceLocale ? ports_.sourceLocale() : QString();
  // A tag without a region ("en") names no country: the default one stays.
  if (!locale.isEmpty() && locale.contains(QLatin1Char('-'))) {
    // Set before the rules are read, so a number without its own country code is laid out with
    // this country's mask.
    forwardCountry_ = countryOfLocale(locale);
    setFormatters(forwardCountry_);
  }
  if (!settings) return;

  // An absent rule leaves its fields untouched, and a disabled one only sets its switch to false.
  auto applyRule = [this](bool exists, bool enabled, const std::optional<QString>& number, bool& has, EForwardType& type,
                          QString& label, NumberController& controller) {
    if (!exists) return;
    has = enabled;
    if (!enabled) return;
    type = EForwardType::eExternalNumber;
    label = kExternalNumberLabel;
    const QString stored = number.value_or(QString());
    controller.setText(formatted(stored));
    if (controller.text().isEmpty()) return;
    // Only a number that carries its country code names a country; digits alone would
    // be read as a dial code they are not ("4155550123" is not Switzerland).
    std::optional<QString> numberLocale;
    if (stored.trimmed().startsWith(QLatin1Char('+'))) numberLocale = PhoneNumberFormatter::getLocaleByCountryCode(stored);
    if (numberLocale) {
      forwardCountry_ = countryOfLocale(*numberLocale);
      setFormatters(forwardCountry_);
    }
    // The mask is applied to the stored text, not to the formatted one, which stays only when
    // there is no mask.
    if (!formatters_.isEmpty()) controller.setText(utils::eagerMaskEdit(formatters_.first(), QString(), stored).text);
  };
  const auto& always = settings->alwaysForward;
  // The && guards matter: the arguments are worked out before applyRule can return for an absent
  // rule.
  applyRule(always.has_value(), always && always->enabled, always ? always->externalPhoneNumber : std::nullopt,
            hasAlwaysForward_, alwaysForwardType_, alwaysForwardLabel_, alwaysForwardController_);
  const auto& busy = settings->ifBusyForward;
  applyRule(busy.has_value(), busy && busy->enabled, busy ? busy->externalPhoneNumber : std::nullopt, hasForwardIfBusy_,
            ifBusyForwardType_, ifBusyForwardLabel_, ifBusyForwardController_);
}

bool CallSettingsBloc::rulesComplete() const {
  auto complete = [](bool on, EForwardType type, const NumberController& c) {
    // A rule that is off counts as complete whatever is in its fields; one that is on with only
    // blanks as its number does not.
    return !on || (type == EForwardType::eExternalNumber && !c.text().trimmed().isEmpty());
  };
  return complete(hasAlwaysForward_, alwaysForwardType_, alwaysForwardController_) &&
         complete(hasForwardIfBusy_, ifBusyForwardType_, ifBusyForwardController_);
}

// Each LoadedState is built here from the fields, so a handler changes the fields first and emits
// after. enableSave is a request that rulesComplete can refuse.
void CallSettingsBloc::emitLoaded(bool enableSave, bool saving, std::optional<QString> error) {
  LoadedState s;
  s.defaultDevice = defaultDevice_;
  s.hasAlwaysForward = hasAlwaysForward_;
  s.hasForwardIfBusy = hasForwardIfBusy_;
  s.alwaysForwardType = alwaysForwardType_;
  s.ifBusyForwardType = ifBusyForwardType_;
  s.alwaysForwardLabel = alwaysForwardLabel_;
  s.ifBusyForwardLabel = ifBusyForwardLabel_;
  s.formatters = formatters_;
  s.code = forwardCountry_;
  s.savingSettings = saving;
  // Whatever else changed, a rule that is on cannot be saved without its number.
  s.enableSaveButton = enableSave && rulesComplete();
  s.errorMessage = std::move(error);
  emit(s);
}

QCoro::Task<> CallSettingsBloc::save() {
  auto alive = guard();
  // A rule that is off goes out without leftovers, so its type and number are cleared before the
  // state and the request read them.
  if (!hasAlwaysForward_) {
    alwaysForwardType_ = EForwardType::eNone;
    alwaysForwardController_.setText(QString());
  }
  if (!hasForwardIfBusy_) {
    ifBusyForwardType_ = EForwardType::eNone;
    ifBusyForwardController_.setText(QString());
  }
  // Emitted before the wait, so the page shows the save running and takes no second one.
  emitLoaded(false, true);
  std::optional<graphql::User> user;
  bool failed = false;
  try {
    const QString always = alwaysForwardController_.text();
    const QString busy = ifBusyForwardController_.text();
    user = co_await alive(ports_.service->updateUserCallSettings(always, defaultDevice_, busy, hasAlwaysForward_,
                                                                  hasForwardIfBusy_));
  } catch (const core::OwnerGone&) {
    // Passed on untouched: the code below uses members, which must not happen once the owner is
    // gone.
    throw;
  } catch (const std::exception& e) {
    app_logger::Log::e(QStringLiteral("CallSettingsBloc: saving failed: ") + QString::fromUtf8(e.what()));
    failed = true;
  }
  // A reply without a user counts as a failure too.
  if (!failed && user) {
    if (ports_.updateUser) ports_.updateUser(*user);
    emitLoaded(false);
    // Last, because closing the page may end this object; nothing after it uses a member.
    if (ports_.pop) ports_.pop();
    co_return;
  }
  // The page stays with the values entered, ready for another try.
  emitLoaded(true, false, kSomethingWentWrong);
}

}  // namespace call_settings
