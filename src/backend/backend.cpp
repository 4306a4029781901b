#include "backend/backend.h"

#include "commands/ai_commands.h"
#include "recommendation/inference_engine.h"

namespace quelvane {

namespace {
// Device commands wait on a thread of their own and imports wait on the blocking pool, so a worker
// can be busy for seconds; the pools are generous so that waiting calls do not hold up others.
constexpr std::size_t worker_threads = 64;
constexpr std::size_t blocking_threads = 32;
}  // namespace

Backend::Backend()
    : m_blocking("blocking", blocking_threads),
      m_inference(std::make_shared<InferenceEngine>()),
      m_workers("worker", worker_threads),
      m_registry(m_workers)
{
    register_ai_commands(m_registry, m_inference);
}

Backend::~Backend() = default;

Result<void> Backend::set_up(const std::filesystem::path &data_dir)
{
    std::error_code error;
    std::filesystem::create_directories(data_dir, error);
    if (error)
        return AppError::database("Failed to create data dir: " + error.message());
    return {};
}

}  // namespace quelvane
