/*
 * Checks that asset names resolve to files only within the packaged assets or a root put in their
 * place, and that pictures come out in their own colours or as a silhouette in one tint. The
 * picture test looks at fully opaque pixels, so soft edges do not disturb the comparison. The
 * resolver's root is set by a static call and outlives a test, so a test that changes it has to
 * set it back.
 */
#include "platform/assets/assets.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "platform/assets/asset_resolver.h"

namespace {

using resources::AssetResolver;

QSet<QRgb> opaqueColours(const QImage& image) {
  QSet<QRgb> colours;
  const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x)
      if (qAlpha(plain.pixel(x, y)) == 255) colours.insert(plain.pixel(x, y));
  return colours;
}

TEST(AssetResolver, FindsPackagedFilesByTheirAssetNames) {
  for (const char* name : {"asset:///assets/audio/ding.mp3", "assets/audio/ringtone.mp3", "assets/images/ic_back_key.svg"}) {
    const auto file = AssetResolver::resolve(QString::fromUtf8(name));
    ASSERT_TRUE(file) << name;
    EXPECT_TRUE(QFile::exists(*file)) << name;
  }
  for (const char* name : {"assets/audio/missing.mp3", "assets/../CMakeLists.txt", "../src/resources/assets/audio/ding.mp3",
                           "/etc/passwd", "asset:////etc/passwd", "audio/ding.mp3", ""})
    EXPECT_FALSE(AssetResolver::resolve(QString::fromUtf8(name))) << name;
}

TEST(AssetResolver, AnotherRootReplacesTheSearch) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath("assets/audio"));
  QFile f(dir.filePath("assets/audio/ding.mp3"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  AssetResolver::setRoot(dir.path());
  EXPECT_EQ(AssetResolver::resolve("asset:///assets/audio/ding.mp3"), QFileInfo(f).absoluteFilePath());
  EXPECT_FALSE(AssetResolver::resolve("assets/audio/ringtone.mp3"));
  // An empty root brings back the normal search. Without it, later tests would look in a folder
  // that is deleted when this test ends.
  AssetResolver::setRoot({});
  EXPECT_TRUE(AssetResolver::resolve("assets/audio/ringtone.mp3"));
}

TEST(Assets, DrawsOwnColoursOrATintedSilhouette) {
  const AssetPicture own = Assets::multiColorAsset();
  ASSERT_FALSE(own.isNull());
  EXPECT_EQ(own.image.size(), QSize(28, 20));
  EXPECT_TRUE(own.label.isEmpty());
  const QSet<QRgb> ownColours = opaqueColours(own.image);
  EXPECT_TRUE(ownColours.contains(qRgb(0xE4, 0xE6, 0xEF)));
  EXPECT_TRUE(ownColours.contains(qRgb(0x60, 0x62, 0x7B)));

  // The tint is ARGB, so 0xFFFF0000 is opaque red. Width 56 gives height 40, the 7:5 shape of 28
  // by 20.
  const AssetPicture tinted =
      Assets::asset("assets/images/ic_back_key.svg", 0xFFFF0000u, 56, std::nullopt, QStringLiteral("Delete"));
  ASSERT_FALSE(tinted.isNull());
  EXPECT_EQ(tinted.image.size(), QSize(56, 40));
  EXPECT_EQ(tinted.label, QStringLiteral("Delete"));
  EXPECT_EQ(opaqueColours(tinted.image), (QSet<QRgb>{qRgb(0xFF, 0, 0)}));
  // Coverage is kept: the transparent corner stays transparent.
  EXPECT_EQ(qAlpha(tinted.image.pixel(0, 0)), 0);
}

TEST(Assets, MissingPictureIsEmpty) {
  EXPECT_TRUE(Assets::asset("assets/images/nothing_here.svg").isNull());
}

}  // namespace
