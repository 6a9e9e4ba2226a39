// The profile's writes against the GraphQL test server: the picture's input as the
// resolver receives it (Base64 of the whole file, the MIME type only when the
// extension names one), the user fetched back by id, and the names with the locale.
#include "../../../../services/support/service_fixture.h"
#include "features/menu/profile_settings/data/profile_service.h"

#include <QTemporaryDir>

using namespace services::testing;

namespace {

using ProfileServiceAppSync = ServiceAppSync;

TEST_F(ProfileServiceAppSync, ThePictureGoesWholeInBase64WithItsTypeWhenTheExtensionNamesOne) {
  QTemporaryDir dir;
  QByteArray bytes;
  for (int i = 0; i < 70000; ++i) bytes.append(char(i * 7));
  struct Row {
    const char* file;
    Json fileType;  // null: no key
    const char* extension;
  };
  const Row rows[] = {{"me.png", "image/png", "png"}, {"me.JPG", "image/jpeg", "JPG"}, {"portrait", nullptr, ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    const QString path = dir.filePath(QString::fromUtf8(r.file));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const std::optional<graphql::User> user = await(profile::ProfileService().updateImage(QStringLiteral("u1"), path));
    const Json input = server->received("updateUserImage")["input"];
    EXPECT_EQ(input["id"], "u1");
    EXPECT_EQ(input["file"], bytes.toBase64().toStdString());
    EXPECT_EQ(input.contains("fileType"), !r.fileType.is_null());
    if (!r.fileType.is_null()) {
      EXPECT_EQ(input["fileType"], r.fileType);
    }
    EXPECT_EQ(input["fileExtension"], r.extension);
    // Then the user is asked for by id alone.
    EXPECT_EQ(server->received("updateUser")["input"], (Json{{"id", "u1"}}));
    EXPECT_TRUE(user);
  }
}

TEST_F(ProfileServiceAppSync, TheNamesGoWithTheLocaleOnlyWhenOneWasChosen) {
  (void)await(profile::ProfileService().updateNames(QStringLiteral("Grace"), QStringLiteral(""), std::nullopt));
  EXPECT_EQ(server->received("updateUser")["input"], (Json{{"firstName", "Grace"}, {"lastName", ""}}));
  (void)await(profile::ProfileService().updateNames(QStringLiteral("Grace"), QStringLiteral("Hopper"), QString()));
  EXPECT_EQ(server->received("updateUser")["input"], (Json{{"firstName", "Grace"}, {"lastName", "Hopper"}, {"locale", ""}}));
  server->setNext("updateUser", "error");
  EXPECT_FALSE(failureOf(profile::ProfileService().updateNames(QStringLiteral("G"), QStringLiteral("H"), std::nullopt))
                   .isEmpty());
}

TEST_F(ProfileServiceAppSync, AnUnreadablePictureFailsBeforeAnythingIsSent) {
  const int before = int(server->calls("updateUserImage").size());
  EXPECT_FALSE(failureOf(profile::ProfileService().updateImage(QStringLiteral("u1"), QStringLiteral("/nonexistent/me.png")))
                   .isEmpty());
  EXPECT_EQ(int(server->calls("updateUserImage").size()), before);
}

}  // namespace
