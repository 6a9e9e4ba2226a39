/*
 * Builds the requests that change a user's picture and names, and sends them through the GraphQL
 * mutations. A picture takes three awaited steps in a fixed order: the file is read and encoded on
 * the global thread pool, the result is uploaded, and only after a successful upload is the user
 * asked for again. A change of names is a single mutation. No state is kept between calls; what a
 * call needs travels in by-value parameters, which live on in the coroutine while it is suspended.
 */
#include "features/menu/profile_settings/data/profile_service.h"

#include "core/coro/on_pool.h"
#include "graphql/operations.h"
#include "loggers/app_logger.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QThreadPool>
#include <stdexcept>

namespace profile {

graphql::InputUpdateUserImageInput ProfileService::imageInput(const QString& userId, const QString& fileName,
                                                              const QByteArray& bytes) {
  const QFileInfo info(fileName);
  graphql::InputUpdateUserImageInput::Args a;
  a.id = userId;
  a.file = QString::fromLatin1(bytes.toBase64());
  const QString extension = info.suffix();
  if (!extension.isEmpty()) {
    // Looks at the name alone, not at the bytes: "me.png" gives image/png. An unknown extension
    // yields the default type, which is dropped, so fileType stays unset while fileExtension is
    // still sent.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    if (mime.isValid() && !mime.isDefault()) a.fileType = mime.name();
  }
  a.fileExtension = extension;
  return graphql::InputUpdateUserImageInput(a);
}

graphql::InputUpdateUserInput ProfileService::namesInput(const QString& firstName, const QString& lastName,
                                                         const std::optional<QString>& locale) {
  graphql::InputUpdateUserInput::Args a;
  a.firstName = firstName;
  a.lastName = lastName;
  a.locale = locale;
  return graphql::InputUpdateUserInput(a);
}

QCoro::Task<std::optional<graphql::User>> ProfileService::updateImage(QString userId, QString path) {
  // The picture may be large: read and encode it on a worker, never on the UI thread.
  // A named job: GCC 12 destroys a temporary made inside an awaited call twice.
  auto readAndEncode = [userId, path] {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("the picture could not be read");
    return imageInput(userId, QFileInfo(path).fileName(), f.readAll());
  };
  QThreadPool* pool = QThreadPool::globalInstance();
  const std::optional<graphql::InputUpdateUserImageInput> input =
      co_await core::onPool<graphql::InputUpdateUserImageInput>(pool, std::move(readAndEncode));
  app_logger::Log::d(QStringLiteral("ProfileService: uploading a picture of ") + QString::number(input->file().size()) +
                     QStringLiteral(" Base64 characters"));
  const graphql::MutationUploadUserImageResult uploaded = co_await graphql::Mutation::updateUserImage(input);
  // The uploaded value is only checked for presence; it is not the user to return, hence the
  // second request.
  if (!uploaded.success || !uploaded.value) co_return std::nullopt;
  graphql::InputUpdateUserInput::Args idOnly;
  // With only the id set, the mutation carries no names or locale and serves to read the user
  // back.
  idOnly.id = userId;
  const std::optional<graphql::InputUpdateUserInput> fetch = graphql::InputUpdateUserInput(idOnly);
  const graphql::MutationUserResult fetched = co_await graphql::Mutation::updateUser(fetch);
  if (!fetched.success) co_return std::nullopt;
  co_return fetched.value;
}

QCoro::Task<std::optional<graphql::User>> ProfileService::updateNames(QString firstName, QString lastName,
                                                                      std::optional<QString> locale) {
  const std::optional<graphql::InputUpdateUserInput> input = namesInput(firstName, lastName, locale);
  const graphql::MutationUserResult result = co_await graphql::Mutation::updateUser(input);
  co_return result.value;
}

}  // namespace profile
