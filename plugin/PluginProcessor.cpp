#include "PluginProcessor.h"

#include "PluginEditor.h"

#include "CompressorBlock.h"
#include "CreatedProcessorWatch.h"
#include "DriveTypeSettings.h"
#include "NumberText.h"
#include "Parameters.h"
#include "SampleLoops.h"
#include "ScopedFlushDenormals.h"
#include "../presets/StateTreeReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace
{
constexpr float highPassFrequency = 20.0f;
constexpr double gainRampSeconds = 0.05;

// The most samples any stage is handed at once, whatever block size the host announces:
// JUCE's gain stage keeps a gain per sample on the stack, so an unbounded block could
// overflow a small audio-thread stack. Every stage runs sample by sample, so the pieces
// give the same output as one long block.
constexpr int largestChunk = 2048;

// 120 dB above full scale: no real signal comes near it, and nothing the chain does to a
// sample of this size overflows a float.
constexpr float largestInputMagnitude = 1.0e6f;

/** True when a sample is a NaN, an infinity or larger than the limit. The test runs
    on the sample's bits (sign cleared), so that it vectorises: every such float has
    larger bits than the limit. */
[[gnu::hot]] bool holdsSampleOutOfRange (const float* samples, int numSamples) noexcept
{
    std::uint32_t limitBits, largest = 0;
    std::memcpy (&limitBits, &largestInputMagnitude, sizeof (limitBits));

    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        largest = std::max (largest, bits & 0x7fffffffu);
    }

    return largest > limitBits;
}

/** Keeps a damaged host buffer from poisoning the chain's state (filters, envelopes,
    ramps, meter): a NaN becomes silence and anything larger than the limit, infinities
    included, is held at the limit. */
[[gnu::hot]] void sanitiseInput (juce::AudioBuffer<float>& buffer)
{
    if (buffer.hasBeenCleared())
        return;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        if (! holdsSampleOutOfRange (buffer.getReadPointer (channel), buffer.getNumSamples()))
            continue;

        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! (std::abs (samples[i]) <= largestInputMagnitude))
                samples[i] = std::isnan (samples[i]) ? 0.0f : std::copysign (largestInputMagnitude, samples[i]);
    }
}

/** A gain stage: while its ramp runs the library applies it sample by sample; at rest it
    is one vectorised multiply, or nothing at unity. */
[[gnu::hot]] void applyGainStage (juce::dsp::Gain<float>& gain, juce::dsp::AudioBlock<float>& block)
{
    if (gain.isSmoothing())
    {
        gain.process (juce::dsp::ProcessContextReplacing<float> (block));
        return;
    }

    if (const auto factor = gain.getGainLinear(); factor != 1.0f)
        for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
        {
            auto* samples = block.getChannelPointer (channel);
            sample_loops::multiply (samples, samples, factor, static_cast<int> (block.getNumSamples()));
        }
}

/** First-order high-pass coefficients at 20 Hz, written into the filter's own
    coefficient object so that no new object is allocated. */
void setHighPassCoefficients (juce::dsp::IIR::Filter<float>& filter, double sampleRate)
{
    *filter.coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeFirstOrderHighPass (sampleRate, highPassFrequency);
}

/** The parameter state would give a parameter that has no child in a restored tree its
    default; a restored state keeps that parameter's current value instead, so the tree gets
    a child holding it. */
void addChildrenForParametersWithout (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto* parameter : parameters.processor.getParameters())
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || tree.getChildWithProperty ("id", ranged->getParameterID()).isValid())
            continue;

        juce::ValueTree child ("PARAM");
        child.setProperty ("id", ranged->getParameterID(), nullptr);
        child.setProperty ("value", parameters.getRawParameterValue (ranged->getParameterID())->load(), nullptr);
        tree.appendChild (child, nullptr);
    }
}

/** A stored value that is no finite number (a NaN or infinity in a damaged blob, a text
    that is no number) would reach the parameter as it is; without its value the child gives
    the parameter its default, as for a child that has none. A value stored as text becomes
    the number the text starts with, read without JUCE's reader (see numberAtStartOf). */
void keepValuesThatAreFiniteNumbers (juce::ValueTree& tree)
{
    for (auto child : tree)
    {
        if (! child.hasProperty ("value"))
            continue;

        const auto stored = child.getProperty ("value");
        const auto number = stored.isString() ? numberAtStartOf (stored.toString())
                                              : std::optional<double> (static_cast<double> (stored));

        if (! number.has_value() || ! std::isfinite (*number))
            child.removeProperty ("value", nullptr);
        else if (stored.isString())
            child.setProperty ("value", *number, nullptr);
    }
}
} // namespace

VeltoAudioProcessor::VeltoAudioProcessor (const juce::File& documentsFolder)
    // The main buses are active by default: a host or the Standalone that takes the
    // default layout must get audio through, not a processor with no channels.
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, "KORVA", createParameterLayout());

    mixValue = valueTreeState->getRawParameterValue (ParameterIds::mix);
    preDriveValue = valueTreeState->getRawParameterValue (ParameterIds::preDrive);
    postGainValue = valueTreeState->getRawParameterValue (ParameterIds::postGain);
    driveTypeValue = valueTreeState->getRawParameterValue (ParameterIds::driveType);
    powerValue = valueTreeState->getRawParameterValue (ParameterIds::power);

    processorServer.addProcessor ("dsp", &gatesCompressor);

    // Last: it names the state and writes the default preset from the finished state.
    presetManager = std::make_unique<ProcessorPresetManager> (*this, *valueTreeState, documentsFolder);
}

VeltoAudioProcessor::~VeltoAudioProcessor() = default;

void VeltoAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The meter feed first: its task leaves the background thread while the rings are rebuilt.
    // Blocks are processed in pieces of at most the prepared size (at least one sample,
    // at most largestChunk).
    maxChunkSize = juce::jlimit (1, largestChunk, samplesPerBlock);
    preparedSampleRate = sampleRate;
    appliedSettings.reset();
    meterTask.prepareStream (sampleRate, maxChunkSize, 2);
    meterBuffer.setSize (2, maxChunkSize, false, false, false);
    meterTask.resetStream();
    meterBuffer.clear();

    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (maxChunkSize),
                                        static_cast<juce::uint32> (getMainBusNumInputChannels()) };
    processorServer.prepareToPlay (spec);

    // The host buffer holds the larger of the input and output channel counts; the
    // compressor keeps one envelope per channel it may be asked to process.
    compressorChannels = juce::jmax (1, getTotalNumInputChannels(), getTotalNumOutputChannels());
    compressor.prepare ({ sampleRate, spec.maximumBlockSize, static_cast<juce::uint32> (compressorChannels) });

    for (auto* filter : { &highPassLeft, &highPassRight })
    {
        setHighPassCoefficients (*filter, sampleRate);
        filter->prepare (spec);
        filter->reset();
    }

    for (auto* gain : { &preDriveGain, &outputGain, &dryGain, &wetGain })
    {
        gain->prepare (spec);
        gain->setRampDurationSeconds (gainRampSeconds);
    }

    dryBuffer.setSize (compressorChannels, maxChunkSize);
    powerBypass.prepare (sampleRate, compressorChannels, maxChunkSize, powerValue->load() >= 0.5f);
}

void VeltoAudioProcessor::releaseResources()
{
    highPassLeft.reset();
    highPassRight.reset();
}

[[gnu::hot]] VeltoAudioProcessor::BlockParameters VeltoAudioProcessor::readParameters() const
{
    BlockParameters parameters;
    parameters.mix = mixValue->load() / 100.0f;
    parameters.preDriveDb = preDriveValue->load();
    parameters.postGainDb = postGainValue->load();
    parameters.driveType = static_cast<int> (driveTypeValue->load());
    parameters.powerOn = powerValue->load() >= 0.5f;
    return parameters;
}

[[gnu::hot]] void VeltoAudioProcessor::applyBlockSettings (const BlockParameters& parameters)
{
    powerBypass.setPowerOn (parameters.powerOn);

    // Setting the same values again changes nothing (a gain given its current target keeps
    // its ramp; the filters' and the compressor's coefficients come out the same), so a
    // block whose values are those of the last settings skips the work: the
    // high-pass coefficients, the compressor's gain and time constants and the gains'
    // decibel conversions cost more per block than a small block's samples.
    if (appliedSettings.has_value() && appliedSettings->givesSameSettingsAs (parameters))
        return;

    appliedSettings = parameters;

    setHighPassCoefficients (highPassLeft, preparedSampleRate);
    setHighPassCoefficients (highPassRight, preparedSampleRate);

    const auto positionOffsetDb = applyCompressorSettings (compressor, parameters.preDriveDb, parameters.driveType);

    preDriveGain.setGainDecibels (parameters.preDriveDb);
    outputGain.setGainDecibels (outputGainDecibels (parameters.postGainDb, parameters.preDriveDb, positionOffsetDb));
    dryGain.setGainLinear (1.0f - parameters.mix);
    wetGain.setGainLinear (parameters.mix);

    // The meter reads 0 dB when its output point is the reference ratio above its input
    // point. Each network has its own gain for small signals, so the output feed is
    // brought to that ratio: with no compression the meter then rests at 0 dB whatever
    // the drive type, and it shows the compressor's reduction, not the network's gain.
    const auto networkGain = std::abs (gatesCompressor.smallSignalGain (parameters.driveType));
    meterOutputScale = networkGain > 1.0e-6 && std::isfinite (networkGain)
                           ? static_cast<float> (GainReductionMeter::BackgroundTask::referenceRatio / networkGain)
                           : 1.0f;
}

// Every function a block runs is marked hot, here and in the processing tree, the inference
// engine and the LV2 entry points: GCC and clang then place them side by side, so a block
// fetches a few code pages rather than one per source file. That counts on machines whose
// TLB is flushed at every system call: each page touched after a host's call costs a walk.
[[gnu::hot]] void VeltoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    ScopedFlushDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels())
            buffer.clear (channel, 0, numSamples);

    sanitiseInput (buffer);

    const auto parameters = readParameters();
    applyBlockSettings (parameters);

    // A block of no samples brings only events (the LV2 entry points run JUCE's client so,
    // to read a host's events): it must not take the first block's place.
    if (numSamples == 0)
        return;

    // Played live, a new instance fades in from silence. Rendered offline (an editor
    // applying the effect to a selection, a bounce) the audio starts at once: the first
    // 50 ms of the selection must not be faded.
    if (std::exchange (firstBlockPending, false) && isNonRealtime())
        for (auto* gain : { &preDriveGain, &outputGain, &dryGain, &wetGain })
            gain->reset();

    // A host block longer than a piece is processed in pieces (views into the host
    // buffer), so nothing is allocated for it and no stage sees more than a piece.
    if (numSamples <= maxChunkSize || maxChunkSize <= 0)
    {
        processChunk (buffer, midi, parameters.driveType);
        return;
    }

    for (int start = 0; start < numSamples; start += maxChunkSize)
    {
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        juce::jmin (maxChunkSize, numSamples - start));
        processChunk (chunk, midi, parameters.driveType);
    }
}

[[gnu::hot]] void VeltoAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int driveType)
{
    // With the dry gain resting at 0 (a fully wet mix) the dry path adds nothing.
    const auto mixesDry = dryGain.isSmoothing() || dryGain.getGainLinear() != 0.0f;

    if (mixesDry)
        dryBuffer.makeCopyOf (buffer, true);

    powerBypass.captureInput (buffer);

    // A chunk is never longer than the prepared size, so the meter buffer keeps its allocation.
    const auto feedsMeter = buffer.getNumChannels() > 0;

    if (feedsMeter)
        meterBuffer.setSize (2, buffer.getNumSamples(), false, false, true);

    juce::dsp::AudioBlock<float> block (buffer);
    applyGainStage (preDriveGain, block);

    if (feedsMeter)
        pushIntoMeterBuffer (0, buffer);

    auto compressorBlock = block.getSubsetChannelBlock (0, juce::jmin (block.getNumChannels(),
                                                                      static_cast<size_t> (compressorChannels)));
    compressBlock (compressor, compressorBlock);

    processorServer.processBlock (buffer, midi, driveType);

    applyHighPass (buffer);

    if (feedsMeter)
    {
        pushIntoMeterBuffer (1, buffer, meterOutputScale);
        meterTask.pushBlock (meterBuffer);
    }

    applyGainStage (wetGain, block);
    applyGainStage (outputGain, block);

    if (mixesDry)
    {
        juce::dsp::AudioBlock<float> dryBlock (dryBuffer);
        applyGainStage (dryGain, dryBlock);

        const auto commonLength = juce::jmin (buffer.getNumSamples(), dryBuffer.getNumSamples());

        for (int channel = 0; channel < juce::jmin (buffer.getNumChannels(), dryBuffer.getNumChannels()); ++channel)
            buffer.addFrom (channel, 0, dryBuffer, channel, 0, commonLength);
    }

    powerBypass.apply (buffer);
}

[[gnu::hot]] void VeltoAudioProcessor::pushIntoMeterBuffer (int channelIndex, const juce::AudioBuffer<float>& block, float gain)
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = juce::jmin (block.getNumSamples(), meterBuffer.getNumSamples());

    if (numChannels == 0 || channelIndex < 0 || channelIndex >= meterBuffer.getNumChannels())
        return;

    // The channels' mean, scaled, straight into the meter buffer: the buffer's own copy,
    // add and gain calls each check their arguments, which weighs on small blocks.
    const auto scale = gain / static_cast<float> (numChannels);
    const auto* const* sources = block.getArrayOfReadPointers();
    auto* destination = meterBuffer.getWritePointer (channelIndex);

    if (numChannels == 1)
        sample_loops::multiply (destination, sources[0], scale, numSamples);
    else
    {
        sample_loops::sum (destination, sources[0], sources[1], numSamples);

        for (int channel = 2; channel < numChannels; ++channel)
            sample_loops::sum (destination, destination, sources[channel], numSamples);

        sample_loops::multiply (destination, destination, scale, numSamples);
    }
}

[[gnu::hot]] void VeltoAudioProcessor::applyHighPass (juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumSamples() < 1 || getTotalNumOutputChannels() < 2 || buffer.getNumChannels() < 2)
        return;

    // The filters' own per-sample call keeps its state in memory and checks its order on
    // every sample; this loop does the same arithmetic, in the same order, on local state,
    // both channels side by side. JUCE keeps a filter's state private: a zero input reads it
    // (the output is b0 * 0 + state) and reset (value) writes it back.
    const auto* left = highPassLeft.coefficients->getRawCoefficients();
    const auto* right = highPassRight.coefficients->getRawCoefficients();
    const float leftB0 = left[0], leftB1 = left[1], leftA1 = left[2];
    const float rightB0 = right[0], rightB1 = right[1], rightA1 = right[2];
    auto leftState = highPassLeft.processSample (0.0f);
    auto rightState = highPassRight.processSample (0.0f);

    auto* leftSamples = buffer.getWritePointer (0);
    auto* rightSamples = buffer.getWritePointer (1);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto leftIn = leftSamples[i];
        const auto leftOut = leftIn * leftB0 + leftState;
        leftSamples[i] = leftOut;
        leftState = leftIn * leftB1 - leftOut * leftA1;

        const auto rightIn = rightSamples[i];
        const auto rightOut = rightIn * rightB0 + rightState;
        rightSamples[i] = rightOut;
        rightState = rightIn * rightB1 - rightOut * rightA1;
    }

    highPassLeft.reset (leftState);
    highPassRight.reset (rightState);
}

void VeltoAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    // The parameter state copies values into its tree only on a timer; a change made
    // just before a save (or with no message loop at all) would otherwise be lost.
    juce::MemoryOutputStream stream (destination, false);
    valueTreeState->copyState().writeToStream (stream);
}

void VeltoAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // Host data is not trusted: damaged counts must not make the reader loop or allocate wildly.
    auto tree = readStateTree (data, static_cast<size_t> (sizeInBytes));

    if (! tree.isValid())
        return;

    keepValuesThatAreFiniteNumbers (tree);
    addChildrenForParametersWithout (tree, *valueTreeState);
    valueTreeState->replaceState (tree);
}

juce::AudioProcessorEditor* VeltoAudioProcessor::createEditor()
{
    return new VeltoAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new VeltoAudioProcessor();
    CreatedProcessorWatch::processorCreated (*processor);
    return processor;
}
