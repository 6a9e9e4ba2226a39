// The emoji panel: reading the built-in emoji data (target 50 ms), a search over the
// whole set (5 ms), and switching the grid to a category and painting it (16 ms, one
// frame) across every category of the panel, about 1,700 emoji in all.
#include <benchmark/benchmark.h>

#include "components/app_fonts.h"
#include "controller_features/messages/sms_messages/emoji/emoji_set.h"
#include "controller_features/messages/sms_messages/widgets/emoji_picker.h"

#include <QApplication>
#include <QPixmap>

using namespace messages;

static void BM_EmojiDataLoad(benchmark::State& state) {
  const QByteArray data = EmojiSet::builtInData();
  for (auto _ : state) {
    EmojiSet set = EmojiSet::parse(data);
    benchmark::DoNotOptimize(set.size());
  }
}
BENCHMARK(BM_EmojiDataLoad)->Unit(benchmark::kMillisecond);

static void BM_EmojiSearch(benchmark::State& state) {
  const EmojiSet& set = EmojiSet::standard();
  const QString queries[] = {QStringLiteral("thumbs up"), QStringLiteral("face"), QStringLiteral("c"),
                             QStringLiteral("red heart")};
  size_t i = 0;
  for (auto _ : state) {
    auto hits = set.search(queries[i++ % 4]);
    benchmark::DoNotOptimize(hits.data());
  }
}
BENCHMARK(BM_EmojiSearch)->Unit(benchmark::kMicrosecond);

static void BM_EmojiCategorySwitch(benchmark::State& state) {
  AppFonts::load();
  EmojiRecents recents;
  EmojiPicker picker(EmojiSet::standard(), recents);
  picker.resize(400, 350);
  picker.show();
  QApplication::processEvents();
  const int count = int(EmojiSet::standard().categories().size());
  int next = 1;
  for (auto _ : state) {
    picker.showCategory(next);
    QPixmap frame = picker.grab();
    benchmark::DoNotOptimize(frame.cacheKey());
    next = next % count + 1;
  }
}
BENCHMARK(BM_EmojiCategorySwitch)->Unit(benchmark::kMillisecond);
