#pragma once
// The last link of the HTTP branch: POSTs the standard GraphQL JSON body to the
// endpoint and reads the answer. Redirects are not followed, an answer above the
// size limit or later than the time limit fails, and every way an answer can be
// unusable comes back as a typed error with the status and a short excerpt.

#include "services/client/links.h"
#include "services/client/service_settings.h"
#include "core/coro/lifetime.h"

#include <QNetworkAccessManager>
#include <QThreadPool>

namespace services {

class HttpLink final : public Link {
 public:
  explicit HttpLink(ServiceSettings settings);
  QCoro::Task<graphql::Answer> request(LinkRequest request, NextLink next) override;

  // Reads one HTTP answer (status 0 when none came) into data or a typed error.
  static graphql::Answer readAnswer(int status, const QByteArray& body, graphql::ErrorPolicy policy);
  // At most 120 characters of the body, on one line, for error messages.
  static QString excerpt(const QByteArray& body);

  // The one thread that writes request bodies and reads answers (and prepares what an
  // answer writes to the cache): large ones take longer than a frame, and one thread
  // keeps them in the order they were given.
  static QThreadPool& requestThread();

  // What a request answers when its link went away while it waited (sign-out, a client
  // replaced): a network failure the caller handles like any other.
  static graphql::OperationError closedError();

 private:
  ServiceSettings settings_;
  QNetworkAccessManager nam_;
  core::Lifetime lifetime_;  // last: ends first
};

}  // namespace services
