#pragma once

#include <memory>

namespace quelvane {

class CommandRegistry;
class InferenceEngine;

/// `ai_recommend_profile` and `ai_model_status`.
void register_ai_commands(CommandRegistry &registry, std::shared_ptr<const InferenceEngine> engine);

}  // namespace quelvane
