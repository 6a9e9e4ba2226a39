#include "services/client/service_client.h"

#include "core/coro/on_pool.h"

#include "bloc/service_client_flag.h"
#include "graphql/document/document.h"
#include "loggers/log_output.h"
#include "services/client/normalized_cache.h"
#include "services/realtime/appsync_realtime_link.h"

namespace services {

using graphql::Answer;
using graphql::ClientOptions;
using graphql::ClientSubscription;
using graphql::OperationError;

namespace {

std::optional<QString> g_lastUserId;
ServiceClient* g_instance = nullptr;

struct Prepared {
  QString wire;
  LinkRequest::Kind kind = LinkRequest::Kind::query;
  QString name;
};

Prepared prepare(const QString& text) {
  auto doc = graphql::document::parse(text);
  graphql::document::addTypename(doc);
  Prepared p;
  p.wire = graphql::document::print(doc);
  for (const auto& d : doc.definitions) {
    using K = graphql::document::Definition::Kind;
    if (d.kind == K::fragment) continue;
    p.kind = d.kind == K::subscription ? LinkRequest::Kind::subscription
             : d.kind == K::mutation   ? LinkRequest::Kind::mutation
                                       : LinkRequest::Kind::query;
    p.name = d.name;
    break;
  }
  return p;
}

OperationError documentError(const std::exception& e) {
  OperationError err;
  err.kind = OperationError::Kind::network;
  err.message = QStringLiteral("The request's document could not be read: ") + QString::fromUtf8(e.what());
  return err;
}

}  // namespace

ServiceClient::ServiceClient(ServiceSettings settings, AccessTokenSource* tokens, ScreenStateSource* screen)
    : settings_(std::move(settings)),
      tokens_(tokens),
      screen_(screen),
      errorHandling_(tokens),
      tokenHeader_(tokens),
      http_(settings_),
      cache_(std::make_unique<NormalizedCache>()) {
  // One instance of each shared link serves both branches.
  httpBranch_ = {&loggedInCheck_, &errorHandling_, &logging_, &tokenHeader_};
  subscriptionBranch_ = {&loggedInCheck_, &errorHandling_, &logging_};
  if (!settings_.realtimeEndpoint.isEmpty()) {
    realtime_ = std::make_unique<AppSyncWebSocketLink>(AppSyncSubscriptionClient(settings_, tokens_));
    transport_ = [this](LinkRequest r) { return realtime_->subscribe(std::move(r), {}); };
  }
}

ServiceClient::~ServiceClient() {
  if (g_instance == this) {
    g_instance = nullptr;
    if (graphql::sharedClient() == this) graphql::installSharedClient(nullptr);
  }
}

ServiceClient* ServiceClient::instance() { return g_instance; }

void ServiceClient::install() {
  g_instance = this;
  graphql::installSharedClient(this);
}

// One flag for the process: the application state holder sets the shell's, and the
// chain must see that same value.
bool ServiceClient::isLoggedIn() { return bloc::ServiceClient::isLoggedIn(); }
void ServiceClient::setLoggedIn(bool loggedIn) { bloc::ServiceClient::setLoggedIn(loggedIn); }

namespace {
QCoro::Task<Answer> closedAnswer() { co_return Answer{std::nullopt, HttpLink::closedError()}; }
}  // namespace

QCoro::Task<Answer> ServiceClient::network(LinkRequest request) {
  // A link of the chain may wait (for the access token) past the client's end.
  NextLink terminal = [this, alive = lifetime_.guard()](LinkRequest r) {
    if (!alive) return closedAnswer();
    return http_.request(std::move(r), {});
  };
  co_return co_await runChain(httpBranch_, 0, std::move(request), std::move(terminal));
}

QCoro::Task<Answer> ServiceClient::send(ClientOptions options, LinkRequest::Kind expected) {
  Prepared p;
  try {
    p = prepare(options.document);
  } catch (const std::exception& e) {
    co_return Answer{std::nullopt, documentError(e)};
  }
  LinkRequest request;
  request.kind = p.kind;
  request.operationName = p.name;
  request.document = p.wire;
  if (options.variables.is_object()) request.variables = std::move(options.variables);
  request.context = options.context;
  request.errorPolicy = options.errorPolicy.value_or(graphql::ErrorPolicy::none);

  // Queries default to cache-first; mutations always go to the network.
  const graphql::FetchPolicy policy =
      expected == LinkRequest::Kind::query ? options.fetchPolicy.value_or(graphql::FetchPolicy::cacheFirst)
                                           : graphql::FetchPolicy::networkOnly;
  const bool isQuery = p.kind == LinkRequest::Kind::query;
  if (isQuery && (policy == graphql::FetchPolicy::cacheFirst || policy == graphql::FetchPolicy::cacheOnly)) {
    // Signed out, the cache answers nothing either: it may hold the last user's data.
    if (!isLoggedIn()) co_return Answer{std::nullopt, LoggedInCheckLink::notSignedIn()};
    if (auto cached = cache_->readQuery(p.wire, request.variables)) co_return Answer{std::move(cached), std::nullopt};
    if (policy == graphql::FetchPolicy::cacheOnly) {
      OperationError miss;
      miss.kind = OperationError::Kind::reading;
      miss.message = QStringLiteral("The cache holds no complete answer (cache-only)");
      co_return Answer{std::nullopt, miss};
    }
  }
  const QString wire = request.document;
  // The answer is filed under the variables as sent; the HTTP link hands them back once it
  // has written the body, so the event loop never copies them (thousands of records in a
  // bulk request).
  std::shared_ptr<Json> sent;
  if (policy != graphql::FetchPolicy::noCache) request.sentVariables = sent = std::make_shared<Json>();
  auto alive = lifetime_.guard();
  Answer answer = co_await network(std::move(request));
  if (!alive) co_return answer;
  if (!answer.data || policy == graphql::FetchPolicy::noCache) co_return answer;
  Json variables = std::move(*sent);
  sent.reset();
  // What the answer writes to the cache is made on the request thread (a page of thousands
  // of records takes longer than a frame) and put in here; the answer travels along. The
  // client may go meanwhile (sign-out): its cache then takes nothing.
  using Prepared = std::pair<std::optional<NormalizedCache::Write>, Answer>;
  auto prepare = [wire, variables = std::move(variables), answer = std::move(answer)]() mutable {
    std::optional<NormalizedCache::Write> write;
    try {
      write = NormalizedCache::prepareWrite(wire, variables, *answer.data);
    } catch (const std::exception&) {
      // An answer the cache cannot file still goes to the operation.
    }
    return Prepared(std::move(write), std::move(answer));
  };
  Prepared prepared = co_await core::onPool<Prepared>(&HttpLink::requestThread(), std::move(prepare));
  if (!alive) co_return std::move(prepared.second);
  if (prepared.first) cache_->apply(std::move(*prepared.first));
  co_return std::move(prepared.second);
}

QCoro::Task<Answer> ServiceClient::query(ClientOptions options) {
  return send(std::move(options), LinkRequest::Kind::query);
}

QCoro::Task<Answer> ServiceClient::mutate(ClientOptions options) {
  return send(std::move(options), LinkRequest::Kind::mutation);
}

std::unique_ptr<ClientSubscription> ServiceClient::subscribe(ClientOptions options) {
  Prepared p;
  try {
    p = prepare(options.document);
  } catch (const std::exception& e) {
    return std::make_unique<FailedSubscription>(documentError(e));
  }
  LinkRequest request;
  request.kind = p.kind;
  request.operationName = p.name;
  request.document = p.wire;
  request.variables = options.variables.is_object() ? options.variables : Json::object();
  request.context = options.context;
  return runSubscriptionChain(subscriptionBranch_, 0, std::move(request), [this](LinkRequest r) {
    if (!transport_) {
      OperationError e;
      e.kind = OperationError::Kind::network;
      e.message = QStringLiteral("No real-time link is configured");
      return std::unique_ptr<ClientSubscription>(std::make_unique<FailedSubscription>(e));
    }
    return transport_(std::move(r));
  });
}

Json ServiceClient::parseJwt(const std::optional<QString>& token) {
  if (!token) return Json::object();
  const QStringList parts = token->split(u'.');
  if (parts.size() != 3) throw std::invalid_argument("Invalid token");
  const auto decoded = QByteArray::fromBase64Encoding(parts[1].toLatin1(),
                                                      QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw std::invalid_argument("Invalid token: the claims are not base64url");
  const auto claims = core::parseJson(*decoded);
  if (!claims || !claims->is_object()) throw std::invalid_argument("Invalid token: the claims are no JSON object");
  return *claims;
}

namespace {
std::optional<QString> claimText(const Json& claims, const char* name) {
  const auto it = claims.find(name);
  if (it == claims.end() || it->is_null()) return std::nullopt;
  return it->is_string() ? core::qstr(*it) : core::toQString(*it);
}
}  // namespace

QCoro::Task<std::optional<QString>> ServiceClient::userId() {
  // No co_await inside a conditional expression: GCC mis-compiles it.
  QString token;
  if (tokens_) token = co_await tokens_->accessToken();
  try {
    const auto id = claimText(parseJwt(token), "userId");
    g_lastUserId = id;
    co_return id;
  } catch (const std::exception&) {
    loggers::printLine(QStringLiteral("Token is null user is not found"));
    co_return g_lastUserId;
  }
}

QCoro::Task<std::optional<QString>> ServiceClient::customerId() {
  QString token;
  if (tokens_) token = co_await tokens_->accessToken();
  co_return claimText(parseJwt(token), "customerId");
}

bool ServiceClient::isAppActive() const { return !screen_ || screen_->isAwake(); }

void ServiceClient::forgetLastUserId() { g_lastUserId.reset(); }

void ServiceClient::resetAtSignOut() {
  cache_->reset();
  forgetLastUserId();
}

}  // namespace services
