/*
 * Loads all six networks at construction and then hands each block to at most one of them, so
 * changing the tag between blocks only changes an array index.
 */
#include "GatesCompressorDSP.h"

#include "ModelResources.h"

#include <korva/nn/JsonDocument.h>

namespace mt
{

GatesCompressorDSP::GatesCompressorDSP()
{
    localEnabled = true;
    childrenEnabled = false;
    localFirst = true;

    for (int slot = 0; slot < numSlots; ++slot)
    {
        // The index here is zero-based, one below the tag: tag 4 runs models[3], which holds file
        // 6.
        const auto text = embeddedModelText (resourceForSlot[static_cast<size_t> (slot)]);
        models[static_cast<size_t> (slot)].loadModel (korva::nn::parseJsonDocument (text));
    }
}

void GatesCompressorDSP::parameterChanged (const juce::String& parameterId, float value)
{
    if (parameterId == "dsp/modelselect")
        selectedModel = static_cast<int> (value);
}

void GatesCompressorDSP::prepareToPlay (juce::dsp::ProcessSpec spec)
{
    ProcessorBase::prepareToPlay (spec);

    for (auto& model : models)
        model.prepareToPlay (spec);
}

[[gnu::hot]] void GatesCompressorDSP::processLocal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int modelTag)
{
    // Replaces whatever parameterChanged stored, so the tag alone decides this block.
    selectedModel = modelTag;

    if (selectedModel >= 1 && selectedModel <= numSlots)
        static_cast<ProcessorBase&> (models[static_cast<size_t> (selectedModel - 1)]).processBlock (buffer, midi, modelTag);
}

double GatesCompressorDSP::smallSignalGain (int modelTag) const noexcept
{
    // Same range as processLocal: tag 6 reads models[5], while 0 and 7 give unity.
    if (modelTag < 1 || modelTag > numSlots)
        return 1.0;

    return models[static_cast<size_t> (modelTag - 1)].smallSignalGain();
}

} // namespace mt
