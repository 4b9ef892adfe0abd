#include "PluginProcessor.h"

#include "PluginEditor.h"

#include "CreatedProcessorWatch.h"
#include "DriveTypeSettings.h"
#include "NumberText.h"
#include "Parameters.h"
#include "../presets/StateTreeReader.h"

#include <cmath>
#include <optional>

namespace
{
constexpr float highPassFrequency = 20.0f;
constexpr double gainRampSeconds = 0.05;

// 120 dB above full scale: no real signal comes near it, and nothing the chain does to a
// sample of this size overflows a float.
constexpr float largestInputMagnitude = 1.0e6f;

/** Keeps a damaged host buffer from poisoning the chain's state (filters, envelopes,
    ramps, meter): a NaN becomes silence and anything larger than the limit, infinities
    included, is held at the limit. */
void sanitiseInput (juce::AudioBuffer<float>& buffer)
{
    if (buffer.hasBeenCleared())
        return;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! (std::abs (samples[i]) <= largestInputMagnitude))
                samples[i] = std::isnan (samples[i]) ? 0.0f : std::copysign (largestInputMagnitude, samples[i]);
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
    // Blocks arrive in pieces of at most the prepared size (at least one sample).
    maxChunkSize = juce::jmax (1, samplesPerBlock);
    preparedSampleRate = sampleRate;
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

VeltoAudioProcessor::BlockParameters VeltoAudioProcessor::readParameters() const
{
    BlockParameters parameters;
    parameters.mix = mixValue->load() / 100.0f;
    parameters.preDriveDb = preDriveValue->load();
    parameters.postGainDb = postGainValue->load();
    parameters.driveType = static_cast<int> (driveTypeValue->load());
    parameters.powerOn = powerValue->load() >= 0.5f;
    return parameters;
}

void VeltoAudioProcessor::applyBlockSettings (const BlockParameters& parameters)
{
    setHighPassCoefficients (highPassLeft, preparedSampleRate);
    setHighPassCoefficients (highPassRight, preparedSampleRate);

    const auto positionOffsetDb = applyCompressorSettings (compressor, parameters.preDriveDb, parameters.driveType);

    preDriveGain.setGainDecibels (parameters.preDriveDb);
    outputGain.setGainDecibels (outputGainDecibels (parameters.postGainDb, parameters.preDriveDb, positionOffsetDb));
    dryGain.setGainLinear (1.0f - parameters.mix);
    wetGain.setGainLinear (parameters.mix);

    powerBypass.setPowerOn (parameters.powerOn);
}

void VeltoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels())
            buffer.clear (channel, 0, numSamples);

    sanitiseInput (buffer);

    const auto parameters = readParameters();
    applyBlockSettings (parameters);

    // A host block longer than announced is processed in prepared-size pieces
    // (views into the host buffer), so nothing is allocated for it.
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

void VeltoAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int driveType)
{
    dryBuffer.makeCopyOf (buffer, true);
    powerBypass.captureInput (buffer);

    // A chunk is never longer than the prepared size, so the meter buffer keeps its allocation.
    const auto feedsMeter = buffer.getNumChannels() > 0;

    if (feedsMeter)
        meterBuffer.setSize (2, buffer.getNumSamples(), false, false, true);

    juce::dsp::AudioBlock<float> block (buffer);
    preDriveGain.process (juce::dsp::ProcessContextReplacing<float> (block));

    if (feedsMeter)
        pushIntoMeterBuffer (0, buffer);

    auto compressorBlock = block.getSubsetChannelBlock (0, juce::jmin (block.getNumChannels(),
                                                                      static_cast<size_t> (compressorChannels)));
    compressor.process (juce::dsp::ProcessContextReplacing<float> (compressorBlock));

    processorServer.processBlock (buffer, midi, driveType);

    applyHighPass (buffer);

    if (feedsMeter)
    {
        pushIntoMeterBuffer (1, buffer);
        meterTask.pushBlock (meterBuffer);
    }

    juce::dsp::AudioBlock<float> dryBlock (dryBuffer);
    dryGain.process (juce::dsp::ProcessContextReplacing<float> (dryBlock));
    wetGain.process (juce::dsp::ProcessContextReplacing<float> (block));
    outputGain.process (juce::dsp::ProcessContextReplacing<float> (block));

    const auto commonLength = juce::jmin (buffer.getNumSamples(), dryBuffer.getNumSamples());

    for (int channel = 0; channel < juce::jmin (buffer.getNumChannels(), dryBuffer.getNumChannels()); ++channel)
        buffer.addFrom (channel, 0, dryBuffer, channel, 0, commonLength);

    powerBypass.apply (buffer);
}

void VeltoAudioProcessor::pushIntoMeterBuffer (int channelIndex, const juce::AudioBuffer<float>& block)
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = juce::jmin (block.getNumSamples(), meterBuffer.getNumSamples());

    if (numChannels == 0 || channelIndex < 0 || channelIndex >= meterBuffer.getNumChannels())
        return;

    meterBuffer.copyFrom (channelIndex, 0, block, 0, 0, numSamples);

    for (int channel = 1; channel < numChannels; ++channel)
        meterBuffer.addFrom (channelIndex, 0, block, channel, 0, numSamples);

    meterBuffer.applyGain (channelIndex, 0, numSamples, 1.0f / static_cast<float> (numChannels));
}

void VeltoAudioProcessor::applyHighPass (juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumSamples() < 1 || getTotalNumOutputChannels() < 2 || buffer.getNumChannels() < 2)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        left[i] = highPassLeft.processSample (left[i]);
        right[i] = highPassRight.processSample (right[i]);
    }
}

void VeltoAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::MemoryOutputStream stream (destination, false);
    valueTreeState->state.writeToStream (stream);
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
