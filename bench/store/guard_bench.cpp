#include <benchmark/benchmark.h>

#include "shell/store/guard.hpp"
#include "shell/store/sqlite_health.hpp"
#include "store_fixtures.hpp"
#include "support/utf8.hpp"

namespace qm::store {
namespace {

using namespace testing;
constexpr std::size_t quota_bytes = 5u << 20;
constexpr const char* db_name = "page_localhost_0.localstorage";

// A data folder whose store holds one record at the quota, its rows still in the write-ahead log
// as a run that saved leaves it.
struct full_store {
    temp_folder data;
    fs::path store() const { return data.path() / store_folder_name; }
    full_store() { make_store_db(store() / db_name, R"({"prompts":[]})", layout::in_log, quota_bytes); }
};

guard_options options_for(const fs::path& data) {
    guard_options o;
    o.data_dir = data;
    o.scratch_root = default_scratch_root();
    o.database_name = db_name;
    o.record_key = "prompter-state";
    return o;
}

// The usual start: the store is sound and the last-good copy, taken at the last close, is up to date.
void start_up_with_copy_up_to_date(benchmark::State& state) {
    full_store fixture;
    { auto first = guard::open(options_for(fixture.data.path())); }
    for (auto _ : state) {
        auto g = guard::open(options_for(fixture.data.path()));
        benchmark::DoNotOptimize(g.ok());
    }
}
BENCHMARK(start_up_with_copy_up_to_date)->Unit(benchmark::kMillisecond)->UseRealTime();

// A start after a run that changed the store without a clean close: the copy is written anew.
void start_up_writing_the_copy(benchmark::State& state) {
    full_store fixture;
    const fs::path good = fixture.data.path() / last_good_folder_name;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(good, ec);
        state.ResumeTiming();
        auto g = guard::open(options_for(fixture.data.path()));
        benchmark::DoNotOptimize(g.ok());
    }
}
BENCHMARK(start_up_writing_the_copy)->Unit(benchmark::kMillisecond)->UseRealTime();

// The close step after a run that saved: check the store and write the copy.
void close_step_writing_the_copy(benchmark::State& state) {
    full_store fixture;
    const fs::path good = fixture.data.path() / last_good_folder_name;
    for (auto _ : state) {
        state.PauseTiming();
        auto g = guard::open(options_for(fixture.data.path()));
        std::error_code ec;
        fs::remove_all(good, ec);
        state.ResumeTiming();
        g->after_close(std::nullopt);
    }
}
BENCHMARK(close_step_writing_the_copy)->Unit(benchmark::kMillisecond)->UseRealTime();

// The usual close: the page hands over the record the store already holds, so the check reads it
// back and writes nothing (neither the store nor the copy).
void close_step_checking_an_unchanged_record(benchmark::State& state) {
    temp_folder data;
    const std::string record(quota_bytes / 2, 'r');
    make_store_db(data.path() / store_folder_name / db_name, utf16le_bytes(record), layout::in_log);
    auto g = guard::open(options_for(data.path()));
    for (auto _ : state) benchmark::DoNotOptimize(g->after_close(record).ok());
}
BENCHMARK(close_step_checking_an_unchanged_record)->Unit(benchmark::kMillisecond)->UseRealTime();

// SQLite's quick check, which the guard runs, beside the full integrity check, on the same file.
void sqlite_check(benchmark::State& state, const char* pragma) {
    full_store fixture;
    const fs::path copy = fixture.data.path() / "checked";
    { auto taken = guard::open(options_for(fixture.data.path())); }
    fs::copy_file(fixture.data.path() / last_good_folder_name / db_name, copy);
    sqlite3* db = nullptr;
    sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    for (auto _ : state) exec(db, pragma);
    sqlite3_close(db);
}
BENCHMARK_CAPTURE(sqlite_check, quick_check, "PRAGMA quick_check")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(sqlite_check, integrity_check, "PRAGMA integrity_check")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace qm::store
