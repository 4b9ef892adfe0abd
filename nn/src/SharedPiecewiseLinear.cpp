#include "korva/nn/SharedPiecewiseLinear.h"

#include "korva/nn/Activation.h"
#include "korva/nn/Conv1DLayer.h"
#include "korva/nn/DenseLayer.h"

#include <cmath>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace korva::nn {

namespace {

template <typename Value>
void appendBytes(std::string& key, const Value& value)
{
    key.append(reinterpret_cast<const char*>(&value), sizeof(Value));
}

void appendMatrix(std::string& key, const Eigen::MatrixXf& matrix)
{
    appendBytes(key, static_cast<std::int64_t>(matrix.rows()));
    appendBytes(key, static_cast<std::int64_t>(matrix.cols()));
    key.append(reinterpret_cast<const char*>(matrix.data()), static_cast<std::size_t>(matrix.size()) * sizeof(float));
}

/** Everything the compiled form depends on, as bytes: two networks with the same key
    compile to the same table. Empty for a network with a layer the compiler does not
    take (it fails at once there, so there is nothing worth sharing). */
std::string keyOf(const Model& model)
{
    std::string key;
    appendBytes(key, model.inputSize());
    for (const auto& layer : model.layers()) {
        appendBytes(key, layer->kind());
        if (const auto* dense = dynamic_cast<const DenseLayer*>(layer.get())) {
            appendMatrix(key, dense->weights());
            appendMatrix(key, dense->bias());
        } else if (const auto* conv = dynamic_cast<const Conv1DLayer*>(layer.get()); conv && conv->kernelSize() == 1) {
            appendMatrix(key, conv->tap(0));
            appendMatrix(key, conv->bias());
        } else if (const auto* activation = dynamic_cast<const ActivationLayer*>(layer.get())) {
            appendBytes(key, activation->function());
        } else {
            return {};
        }
    }
    return key;
}

std::shared_ptr<const CompiledPiecewiseLinear> compile(const Model& model, std::string* whyNot)
{
    const auto function = compilePiecewiseLinear(model, whyNot);
    if (!function) return nullptr;
    // Just off 0 on each side: a kink meant to be at 0 lands a rounding error away from it.
    constexpr double offZero = 1.0e-6;
    const auto gain = rmsOfSlopes(function->slopes[function->pieceIndex(-offZero)], function->slopes[function->pieceIndex(offZero)]);
    return std::make_shared<const CompiledPiecewiseLinear>(CompiledPiecewiseLinear{PiecewiseLinearTable(*function), gain});
}

struct Cache {
    std::mutex lock;
    std::unordered_map<std::string, std::weak_ptr<const CompiledPiecewiseLinear>> forms;

    void dropExpired()
    {
        for (auto entry = forms.begin(); entry != forms.end();)
            entry = entry->second.expired() ? forms.erase(entry) : std::next(entry);
    }
};

Cache& cache()
{
    // Never destroyed: instances a host frees after static destruction still reach it.
    static auto* shared = new Cache;
    return *shared;
}

} // namespace

double rmsOfSlopes(double below, double above)
{
    return std::sqrt(0.5 * (below * below + above * above));
}

std::shared_ptr<const CompiledPiecewiseLinear> sharedPiecewiseLinear(const Model& model, std::string* whyNot)
{
    auto key = keyOf(model);
    if (key.empty()) return compile(model, whyNot);

    auto& shared = cache();
    {
        const std::lock_guard<std::mutex> guard(shared.lock);
        if (const auto found = shared.forms.find(key); found != shared.forms.end())
            if (auto form = found->second.lock()) return form;
    }

    // Compiled outside the lock, so instances of other networks are not held up; when two
    // threads compile the same network at once, the first to finish is kept.
    auto form = compile(model, whyNot);
    if (!form) return nullptr;

    const std::lock_guard<std::mutex> guard(shared.lock);
    auto& slot = shared.forms[std::move(key)];
    if (auto existing = slot.lock()) return existing;
    slot = form;
    shared.dropExpired();
    return form;
}

std::size_t livePiecewiseLinearForms()
{
    auto& shared = cache();
    const std::lock_guard<std::mutex> guard(shared.lock);
    std::size_t live = 0;
    for (const auto& entry : shared.forms)
        if (!entry.second.expired()) ++live;
    return live;
}

} // namespace korva::nn
