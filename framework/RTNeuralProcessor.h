#pragma once

#include "ProcessorBase.h"

#include <korva/nn/BlockEvaluator.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace mt
{

/** A tree node that runs one neural network, loaded from a JSON model document, on
    every sample of channels 0 and 1. The network's answer replaces the signal;
    channels 2 and above come out silent.

    Each channel has its own instance of the network, because a network may carry
    state from sample to sample and the channels must not share it.
*/
class RTNeuralProcessor : public virtual ProcessorBase
{
public:
    RTNeuralProcessor() = default;
    ~RTNeuralProcessor() override = default;

    /** Builds both networks from the document and resets them. Throws the engine's
        exception for a document it cannot read or a network of more than one input;
        the node then keeps its old networks. Call only while no block is being processed. */
    void loadModel (nlohmann::json document);

    void routeLocalMessage (Message&) override {}
    void initParams (std::vector<std::string>) override {}

    /** Records the stream and resets both networks. */
    void prepareToPlay (juce::dsp::ProcessSpec spec) override;

    /** Runs in place, so a block of any channel count needs no memory of its own. */
    void processLocal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int modelTag) override;

    bool hasModel() const { return leftModel != nullptr; }

    /** The network's gain for small signals around 0, or 1 when it is not known
        (no network, or one with memory). */
    double smallSignalGain() const noexcept;

    std::unique_ptr<korva::nn::BlockEvaluator> leftModel;
    std::unique_ptr<korva::nn::BlockEvaluator> rightModel;
};

} // namespace mt
