/*
 * Sends each deep link to the port that serves it. A dial link takes the longest path: the number
 * is checked, the user confirms, a coroutine waits for SIP registration, and then the call ports
 * run. Message links pass a rights check first, and call details go straight out as JSON. The
 * handler may be destroyed during the confirmation or the wait, so a lifetime guard is tested
 * after each of them before the ports are used again.
 */
#include "bloc/deeplink_handler.h"

#include <QRegularExpression>

#include "core/time/clock.h"
#include "loggers/app_logger.h"
#include "loggers/log_output.h"

namespace bloc {
namespace {

using app_logger::Log;

QString orEmpty(const std::optional<QString>& s) { return s.value_or(QString()); }

// A function-local static exists from its first use, so registering works whatever the order of
// start-up.
ConfirmDial& registeredConfirmation() {
  static ConfirmDial f;
  return f;
}

}  // namespace

void setDialConfirmation(ConfirmDial confirm) { registeredConfirmation() = std::move(confirm); }

QString linkContactName(const AppRouteDeepLinkDialEvent& e) {
  // Whatever the sender wrote: one line of reasonable length.
  constexpr int kLongest = 80;
  QString name = orEmpty(e.contactFullName).simplified();
  if (name.isEmpty()) name = (orEmpty(e.contactFirstName) + u' ' + orEmpty(e.contactLastName)).simplified();
  // A name of 100 characters becomes 79 plus the ellipsis, exactly 80.
  if (name.size() > kLongest) name = name.left(kLongest - 1) + QChar(0x2026);
  return name;
}

bool isDialString(const QString& number) {
  static const QRegularExpression re(QStringLiteral("^\\+?[0-9*#(][0-9*#\\s().\\-]*$"));
  // The digit test is needed because "()" or "*#" alone would match the pattern. Length is
  // measured before trimming, so outer blanks count towards the 64.
  return number.size() <= 64 && re.match(number.trimmed()).hasMatch() && number.contains(QRegularExpression(QStringLiteral("[0-9]")));
}

DeepLinkHandler::DeepLinkHandler(DeepLinkPorts ports, QObject* parent) : QObject(parent), ports_(std::move(ports)) {}

DeepLinkHandler::~DeepLinkHandler() { lifetime_.end(); }

void DeepLinkHandler::handle(const DeepLinkEvent& event) {
  if (const auto* d = std::get_if<AppRouteDeepLinkDialEvent>(&event)) {
    dial(*d);
  } else if (const auto* s = std::get_if<AppRouteDeepLinkSmsEvent>(&event)) {
    if (mayMessage() && ports_.routeToSms) ports_.routeToSms(*s);
  } else if (const auto* c = std::get_if<AppRouteDeepLinkConversationEvent>(&event)) {
    if (mayMessage() && ports_.openConversation) ports_.openConversation(*c);
  } else if (const auto* cd = std::get_if<AppRouteDeepLinkCallDetailsEvent>(&event)) {
    if (ports_.navigateToCallDetails)
      ports_.navigateToCallDetails(Json{{"id", orEmpty(cd->id).toStdString()},
                                        {"loadTranscription", false},
                                        {"loadSummary", cd->loadSummary},
                                        {"isDeepLink", true}});
  } else if (std::holds_alternative<AppRouteDeepLinkVoicemailEvent>(event)) {
    Log::d(QStringLiteral("Routing to voicemail"));
  } else if (std::holds_alternative<AppRouteDeepLinkMissedCallsEvent>(event)) {
    Log::d(QStringLiteral("Routing to missed calls"));
  }
}

bool DeepLinkHandler::mayMessage() {
  // Only an explicit false refuses; an unset port or absent settings let the message through.
  const auto right = ports_.smsRight ? ports_.smsRight() : std::nullopt;
  if (!right || *right) return true;
  if (ports_.showToast)
    ports_.showToast(QStringLiteral("You do not have permission to send messages."), QStringLiteral("OK"));
  return false;
}

void DeepLinkHandler::dial(const AppRouteDeepLinkDialEvent& e) {
  const QString number = orEmpty(e.number);
  Log::d(QStringLiteral("Handling dial deep link: ") + loggers::numberForLog(number));
  if (!isDialString(number)) {
    Log::e(QStringLiteral("AppBloc: dial link without a dialable number ignored"));
    return;
  }
  // Looked up at the first dial, so the UI may register after this handler is built. Once copied,
  // a later registration no longer changes this handler.
  if (!ports_.confirmDial) ports_.confirmDial = registeredConfirmation();
  if (!ports_.confirmDial) {
    Log::e(QStringLiteral("AppBloc: no confirmation for a dial link; nothing dialled"));
    return;
  }
  auto alive = lifetime_.guard();
  // The answer may come after the caller's event is gone, so the callback keeps its own copy.
  ports_.confirmDial(DialConfirmation{number.trimmed(), linkContactName(e)}, [this, alive, e](bool call) {
    if (!alive || !call) return;
    core::spawn(placeDial(e), "AppBloc dial link");
  });
}

QCoro::Task<> DeepLinkHandler::placeDial(AppRouteDeepLinkDialEvent e) {
  auto alive = lifetime_.guard();
  const bool registered = co_await waitForRegistration();
  if (!alive) co_return;
  const bool mounted = ports_.rootMounted ? ports_.rootMounted() : true;
  // A registration timeout skips only this port; the desk phone below still gets the link. An
  // unmounted root stops both.
  if (registered && mounted && ports_.callBlocC2C) ports_.callBlocC2C(e);
  if (mounted && ports_.deskPhoneC2C) ports_.deskPhoneC2C(e);
}

QCoro::Task<bool> DeepLinkHandler::waitForRegistration() {
  auto alive = lifetime_.guard();
  Log::d(QStringLiteral("AppBloc: Waiting for SIP registration to complete..."));
  const qint64 start = core::time::monotonicMillis();
  for (;;) {
    // The deadline is tested before the registration, so at 15000 ms the timeout wins. With sleeps
    // of 500 ms that allows at most 30 checks, the first at once without sleeping.
    const qint64 elapsed = core::time::monotonicMillis() - start;
    if (elapsed >= kRegistrationWait.count()) {
      Log::d(QStringLiteral("AppBloc: SIP registration timed out after ") + QString::number(elapsed) + QStringLiteral("ms"));
      co_return false;
    }
    if (ports_.registered && ports_.registered()) {
      Log::d(QStringLiteral("AppBloc: SIP registration complete after ") + QString::number(elapsed) + QStringLiteral("ms"));
      co_return true;
    }
    co_await core::time::sleep(kRegistrationPoll);
    if (!alive) co_return false;
  }
}

}  // namespace bloc
