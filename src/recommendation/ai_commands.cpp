/*
 * Registers the two AI recommendation commands and supplies the JSON decoders their request needs.
 * The `Decoder` specialisations let `field<BeanInput>` and `field<RoasterInput>` read the nested
 * objects of an `AiRecommendRequest`, so a bad nested member fails the whole request. Both
 * handlers share one read-only `InferenceEngine`.
 */
#include "recommendation/ai_commands.h"

#include "lib/command_registry.h"
#include "recommendation/inference_engine.h"

namespace quelvane {

template <>
struct Decoder<BeanInput>
{
    static BeanInput decode(const Json &value)
    {
        // `origin` and `process` are required. The optional members may be absent, and every key
        // is read in camelCase.
        expect_object(value, "struct BeanInput");
        return BeanInput{
            .origin = field<std::string>(value, "origin"),
            .process = field<std::string>(value, "process"),
            .variety = optional_field<std::string>(value, "variety"),
            .moisture = optional_field<double>(value, "moisture"),
            .density = optional_field<double>(value, "density"),
        };
    }
};

template <>
struct Decoder<RoasterInput>
{
    static RoasterInput decode(const Json &value)
    {
        expect_object(value, "struct RoasterInput");
        return RoasterInput{
            .manufacturer = field<std::string>(value, "manufacturer"),
            .model = field<std::string>(value, "model"),
            .capacity = field<double>(value, "capacity"),
            .heat_source = field<std::string>(value, "heatSource"),
        };
    }
};

template <>
struct Decoder<AiRecommendRequest>
{
    static AiRecommendRequest decode(const Json &value)
    {
        expect_object(value, "struct AiRecommendRequest");
        return AiRecommendRequest{
            .bean = field<BeanInput>(value, "bean"),
            .roaster = field<RoasterInput>(value, "roaster"),
            .target_level = field<std::string>(value, "targetLevel"),
            .charge_weight = field<double>(value, "chargeWeight"),
        };
    }
};

void register_ai_commands(CommandRegistry &registry, std::shared_ptr<const InferenceEngine> engine)
{
    // The single argument is taken from the "request" member. Copying the shared_ptr into the
    // lambda keeps the engine alive as long as the handler.
    registry.add<AiRecommendRequest>(
        "ai_recommend_profile", {"request"}, [engine](AiRecommendRequest request) -> Result<AiRecommendResponse> {
            return engine->recommend_profile(request.bean, request.roaster, request.target_level,
                                             request.charge_weight);
        });

    // This command takes no arguments and returns the engine's status unchanged.
    registry.add<>("ai_model_status", {}, [engine]() -> Result<ModelStatusResponse> {
        return engine->model_status();
    });
}

}  // namespace quelvane
