// One request for the page script of the real table: lookup, Brotli decoding and the response.
// The target is under 100 us a request; the number is printed, never checked.
#include <benchmark/benchmark.h>

#include <regex>
#include <string>

#include "embedded/page_assets.hpp"
#include "shell/protocol/serve.hpp"

namespace {

constexpr std::string_view origin = "quillmarquee://localhost";

// The module script that the markup loads: <script type="module" ... src="/assets/...">.
std::string page_script_path(const qm::protocol::asset_table& table) {
    const std::string markup = table.lookup("/index.html").value_or("");
    static const std::regex script(R"re(<script[^>]*\ssrc="(/[^"]+\.js)")re");
    std::smatch match;
    return std::regex_search(markup, match, script) ? match[1].str() : std::string();
}

void serve_page_script(benchmark::State& state) {
    const auto table = qm::generated::page_asset_table();
    const std::string path = page_script_path(table);
    if (path.empty()) {
        state.SkipWithError("the markup names no module script");
        return;
    }
    std::size_t body_size = 0;
    for (auto _ : state) {
        qm::protocol::response r = qm::protocol::serve(table, path, origin);
        body_size = r.body.size();
        benchmark::DoNotOptimize(r);
    }
    state.SetLabel(path + ", target < 100 us");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body_size));
}
BENCHMARK(serve_page_script)->Unit(benchmark::kMicrosecond);

} // namespace
