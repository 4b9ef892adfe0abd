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
    auto right = std::make_unique<korva::nn::BlockEvaluator> (korva::nn::parseModel (document, false));

    left->reset();
    right->reset();
    leftModel = std::move (left);
    rightModel = std::move (right);
}

void RTNeuralProcessor::prepareToPlay (juce::dsp::ProcessSpec spec)
{
    blockSize = static_cast<int> (spec.maximumBlockSize);
    nodeSampleRate = static_cast<int> (spec.sampleRate);

    workBuffer.setSize (2, blockSize, false, false, false);

    if (leftModel != nullptr)
    {
        leftModel->reset();
        rightModel->reset();
    }
}

void RTNeuralProcessor::processLocal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, int)
{
    const auto numSamples = buffer.getNumSamples();

    if (leftModel == nullptr || numSamples == 0 || buffer.getNumChannels() == 0)
        return;

    workBuffer.makeCopyOf (buffer, true);
    buffer.clear();

    const auto stereo = buffer.getNumChannels() >= 2;

    auto* left = workBuffer.getWritePointer (0);
    leftModel->process (left, left, numSamples);

    if (stereo)
    {
        auto* right = workBuffer.getWritePointer (1);
        rightModel->process (right, right, numSamples);
    }

    buffer.addFrom (0, 0, workBuffer, 0, 0, numSamples);

    if (stereo)
        buffer.addFrom (1, 0, workBuffer, 1, 0, numSamples);
}

} // namespace mt
