#pragma once

#include "../framework/GatesCompressorDSP.h"
#include "../framework/ProcessorBase.h"
#include "../framework/ProcessorServer.h"
#include "../gui/GainReductionMeter.h"
#include "PowerBypass.h"
#include "../presets/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <optional>

/** The plug-in instance the host creates: parameters, signal chain and everything it owns. */
class VeltoAudioProcessor : public juce::AudioProcessor
{
public:
    /** The preset folder lies in the given documents folder: the user's own, unless a tool
        or a test keeps its presets elsewhere. */
    explicit VeltoAudioProcessor (const juce::File& documentsFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    ~VeltoAudioProcessor() override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "KORVA"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    /** Makes the next block the first of a new stream, as a new instance's first block is:
        rendered offline, it starts at the current settings instead of ramping to them. For
        tools that prepare one instance for stream after stream. */
    void restartStream() noexcept { firstBlockPending = true; }

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    mt::ProcessorServer processorServer;
    juce::dsp::IIR::Filter<float> highPassLeft, highPassRight;
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    juce::dsp::Compressor<float> compressor;
    std::unique_ptr<ProcessorPresetManager> presetManager;
    mt::GatesCompressorDSP gatesCompressor;
    juce::dsp::Gain<float> preDriveGain, outputGain, dryGain, wetGain;

    // The meter feed: channel 0 = the block entering the compressor, channel 1 = the
    // block leaving the neural stage and the high-pass. The buffer goes before the task.
    GainReductionMeter::BackgroundTask meterTask { "Gain Reduction Meter Background Task" };
    juce::AudioBuffer<float> meterBuffer;

    /** Writes the mean of the block's channels, times `gain`, into one channel of the
        meter buffer, over the block's length. A block with no channels is skipped.
        Audio thread. */
    void pushIntoMeterBuffer (int channelIndex, const juce::AudioBuffer<float>& block, float gain = 1.0f);

private:
    /** The parameter values of one host block, read once from the atomics. */
    struct BlockParameters
    {
        float mix = 1.0f;
        float preDriveDb = 0.0f;
        float postGainDb = 0.0f;
        int driveType = 1;
        bool powerOn = true;

        /** True when the chain's settings made from these values equal those made from
            `other` (the power switch takes no part in them). */
        bool givesSameSettingsAs (const BlockParameters& other) const noexcept
        {
            return mix == other.mix && preDriveDb == other.preDriveDb && postGainDb == other.postGainDb
                   && driveType == other.driveType;
        }
    };

    BlockParameters readParameters() const;
    void applyBlockSettings (const BlockParameters& parameters);
    void processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int driveType);
    void applyHighPass (juce::AudioBuffer<float>& buffer);

    std::atomic<float>* mixValue = nullptr;
    std::atomic<float>* preDriveValue = nullptr;
    std::atomic<float>* postGainValue = nullptr;
    std::atomic<float>* driveTypeValue = nullptr;
    std::atomic<float>* powerValue = nullptr;

    // What the filters, the compressor and the gain targets were last set from: they are
    // set again only when a parameter's value has changed. The rate changes only in
    // prepareToPlay, which clears it, so the first block after a preparation always sets them.
    std::optional<BlockParameters> appliedSettings;

    juce::AudioBuffer<float> dryBuffer;
    PowerBypass powerBypass;
    float meterOutputScale = 1.0f;
    double preparedSampleRate = 44100.0;
    int maxChunkSize = 0;

    // A new instance fades in over its first block's ramps, unless the host runs it offline.
    bool firstBlockPending = true;
    int compressorChannels = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltoAudioProcessor)
};
