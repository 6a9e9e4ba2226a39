// formatPhoneNumber over a list-sized batch of numbers, as the call history and
// contact lists show them. The provider counts how often it is asked: the user's
// locale is read once and then kept until the provider announces a change.

#include <benchmark/benchmark.h>

#include <QStringList>

#include "utils/phone_number_formatter.h"
#include "utils/user_locale_provider.h"

namespace {

class CountingLocale : public utils::UserLocaleProvider {
 public:
  explicit CountingLocale(QString locale) : locale_(std::move(locale)) {}
  QString sourceLocale() const override {
    ++reads;
    return locale_;
  }
  void change(const QString& locale) {
    locale_ = locale;
    notifyChanged();
  }
  mutable long reads = 0;

 private:
  QString locale_;
};

QStringList batch() {
  const QStringList mix{
      // national
      "5551234567", "(555) 123-4567", "0639980123", "7700900123", "15551234567",
      // international
      "+15551234567", "+447700900123", "+33639980123", "+4930123456", "+61412345678", "0044 20 7946 0123",
      // extensions and short numbers
      "1234", "+1 (555) 123-4567 x89", "911", "Ext: 204"};
  QStringList numbers;
  numbers.reserve(10000);
  for (int i = 0; numbers.size() < 10000; ++i) numbers.append(mix[i % mix.size()]);
  return numbers;
}

void FormatTenThousand(benchmark::State& state) {
  CountingLocale locale{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider pin{locale};
  const QStringList numbers = batch();
  const bool changeEachBatch = state.range(0) != 0;
  long batches = 0;
  for (auto _ : state) {
    if (changeEachBatch) locale.change(batches % 2 ? QStringLiteral("en-US") : QStringLiteral("en-GB"));
    for (const QString& n : numbers) benchmark::DoNotOptimize(utils::PhoneNumberFormatter::formatPhoneNumber(n));
    ++batches;
  }
  const double readsPerBatch = static_cast<double>(locale.reads) / static_cast<double>(batches);
  state.counters["locale_reads_per_10k"] = readsPerBatch;
  state.SetItemsProcessed(state.iterations() * numbers.size());
  if (readsPerBatch > 1.0) state.SkipWithError("the user's locale was read more than once per batch");
}
BENCHMARK(FormatTenThousand)->Arg(0)->Arg(1)->ArgName("locale_changes")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
