#pragma once

#include "RTNeuralProcessor.h"

#include <array>

namespace mt
{

/** The model bank: one neural network per drive-type position, of which exactly one
    runs on each block, chosen by the block's tag (the drive type, 1 to 6). */
class GatesCompressorDSP : public ProcessorBase
{
public:
    static constexpr int numSlots = 6;

    /** Loads the six embedded networks; throws if one cannot be parsed or loaded. */
    GatesCompressorDSP();
    ~GatesCompressorDSP() override = default;

    void routeLocalMessage (Message&) override {}

    /** "dsp/modelselect" selects a slot (truncated toward zero); other IDs are ignored. */
    void parameterChanged (const juce::String& parameterId, float value) override;

    /** Also prepares every slot, so that no slot sizes its buffers on the audio thread. */
    void prepareToPlay (juce::dsp::ProcessSpec spec) override;

    /** Runs the slot named by `modelTag`; any other tag passes the block unchanged. */
    void processLocal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int modelTag) override;

    /** The small-signal gain of the network a tag runs; 1 for a tag that runs none
        (the block passes unchanged). */
    double smallSignalGain (int modelTag) const noexcept;

    /** The embedded model file each slot loads, by resource number (slot 1 runs file 4). */
    static constexpr std::array<int, numSlots> resourceForSlot { 4, 5, 3, 6, 2, 1 };

    std::array<RTNeuralProcessor, numSlots> models;
    int selectedModel = 1;
};

} // namespace mt
