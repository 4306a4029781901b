// What one command call costs from the caller's side: dispatch onto the worker pool, argument
// decoding, the body, and the reply.
#include "backend/backend.h"

#include <benchmark/benchmark.h>

namespace {

using quelvane::Json;

// Built once at namespace scope, outside every timed loop, so the measured cost covers dispatch,
// decoding, body and reply but not the construction of this request.
const Json recommend_args = {
    {"request",
     {{"bean", {{"origin", "Kenya"}, {"process", "washed"}}},
      {"roaster", {{"manufacturer", "A"}, {"model", "B"}, {"capacity", 5}, {"heatSource", "gas"}}},
      {"targetLevel", "medium"},
      {"chargeWeight", 1000}}}};

// The empty-object argument gives the lightest round trip; `.get()` blocks on the future, so each
// iteration spans the whole call, not just its submission.
void BM_ModelStatusRoundTrip(benchmark::State &state)
{
    quelvane::Backend backend;
    for (auto _ : state)
        benchmark::DoNotOptimize(backend.commands().call("ai_model_status", Json::object()).get());
}
BENCHMARK(BM_ModelStatusRoundTrip);

void BM_RecommendProfileRoundTrip(benchmark::State &state)
{
    quelvane::Backend backend;
    for (auto _ : state)
        benchmark::DoNotOptimize(backend.commands().call("ai_recommend_profile", recommend_args).get());
}
BENCHMARK(BM_RecommendProfileRoundTrip);

void BM_ConcurrentCalls(benchmark::State &state)
{
    quelvane::Backend backend;
    // Every call of the batch is issued before any is awaited, so they can overlap on the worker
    // pool; with Arg(64) and, say, 100 iterations, items processed is 100 × 64 = 6,400.
    const auto batch = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        std::vector<std::future<quelvane::CallOutcome>> pending;
        pending.reserve(batch);
        for (std::size_t i = 0; i < batch; ++i)
            pending.push_back(backend.commands().call("ai_recommend_profile", recommend_args));
        for (auto &f : pending)
            benchmark::DoNotOptimize(f.get());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch));
}
BENCHMARK(BM_ConcurrentCalls)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
