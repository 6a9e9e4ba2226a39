#pragma once
// The profile's writes: a new picture (its bytes in Base64, read off the UI thread,
// then the user fetched back through updateUser with only the id) and the names with
// the locale.

#include "graphql/schema_types.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace profile {

class ProfileService {
 public:
  virtual ~ProfileService() = default;

  // The picture's input: id, the whole file in standard Base64, the MIME type of the
  // name's extension (left out when the extension names none) and the extension.
  static graphql::InputUpdateUserImageInput imageInput(const QString& userId, const QString& fileName,
                                                       const QByteArray& bytes);
  // The names' input; "locale" only when one is given (an empty one too).
  static graphql::InputUpdateUserInput namesInput(const QString& firstName, const QString& lastName,
                                                  const std::optional<QString>& locale);

  // Uploads the picture and gives the user that then comes back; none when the upload
  // or the fetch reports no success or no value. Failures are raised.
  virtual QCoro::Task<std::optional<graphql::User>> updateImage(QString userId, QString path);
  // Saves the names (and the locale); the user the server gives, or none. Failures are raised.
  virtual QCoro::Task<std::optional<graphql::User>> updateNames(QString firstName, QString lastName,
                                                                std::optional<QString> locale);
};

}  // namespace profile
