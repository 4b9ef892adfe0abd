#include "RTNeuralProcessor.h"

#include <korva/nn/ModelParser.h>

namespace mt
{

void RTNeuralProcessor::loadModel (nlohmann::json document)
{
    // Both instances are built before either replaces the old pair, so a document
    // that fails to load leaves the node as it was. The layer listing is not printed:
    // a plug-in has no business writing to the host's standard output.
    auto left = std::make_unique<korva::nn::BlockEvaluator> (korva::nn::parseModel (document, false));
    auto right = left->twin();
    if (right == nullptr)
        right = std::make_unique<korva::nn::BlockEvaluator> (korva::nn::parseModel (document, false));

    left->reset();
    right->reset();
    leftModel = std::move (left);
    rightModel = std::move (right);
}

void RTNeuralProcessor::prepareToPlay (juce::dsp::ProcessSpec spec)
{
    blockSize = static_cast<int> (spec.maximumBlockSize);
    nodeSampleRate = static_cast<int> (spec.sampleRate);

    if (leftModel != nullptr)
    {
        leftModel->reset();
        rightModel->reset();
    }
}

[[gnu::hot]] void RTNeuralProcessor::processLocal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, int)
{
    const auto numSamples = buffer.getNumSamples();

    if (leftModel == nullptr || numSamples == 0 || buffer.getNumChannels() == 0)
        return;

    // The evaluator reads each sample before it writes that sample's answer, so the
    // networks can work in the host buffer itself.
    auto* left = buffer.getWritePointer (0);
    leftModel->process (left, left, numSamples);

    if (buffer.getNumChannels() >= 2)
    {
        auto* right = buffer.getWritePointer (1);
        rightModel->process (right, right, numSamples);
    }

    for (int channel = 2; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);
}

double RTNeuralProcessor::smallSignalGain() const noexcept
{
    if (leftModel == nullptr)
        return 1.0;

    return leftModel->smallSignalGain().value_or (1.0);
}

} // namespace mt
