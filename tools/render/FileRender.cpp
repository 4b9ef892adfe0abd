/*
 * Runs one render from input to finished file. The source is opened and the output path checked,
 * then a processor is made and set up, and runAligned pulls blocks from the source through one
 * callback and hands processed blocks to another. Meters and the gain reduction probe listen on
 * the way, and the output reaches its final name only at the commit after the last block. Any
 * RenderError thrown before that leaves the target untouched.
 */
#include "FileRender.h"

#include "AlignedRun.h"
#include "DemoSignal.h"
#include "GainReductionProbe.h"
#include "LevelMeter.h"
#include "OutputFile.h"
#include "RenderError.h"
#include "SampleSource.h"
#include "StopRequest.h"

#include <plugin/Parameters.h>
#include <plugin/PluginProcessor.h>

#include <limits>
#include <mutex>

namespace
{
constexpr double demoSampleRate = 48000.0;

std::unique_ptr<SampleSource> openSource (const RenderJob& job)
{
    if (job.demo)
        return makeBufferSource (makeDemoSignal (demoSampleRate), demoSampleRate);

    return openFileSource (job.input);
}

// The file is parsed here only to validate it: the processor gets the raw bytes, not the tree.
// Checking first lets a wrong file end in a clear error.
void loadState (VeltoAudioProcessor& processor, const juce::File& stateFile)
{
    juce::MemoryBlock state;

    if (! stateFile.existsAsFile() || ! stateFile.loadFileAsData (state))
        throw RenderError { "cannot read state file '" + stateFile.getFullPathName() + "'" };

    const auto tree = juce::ValueTree::readFromData (state.getData(), state.getSize());

    if (! tree.isValid() || ! tree.hasType ("KORVA"))
        throw RenderError { "'" + stateFile.getFullPathName() + "' is not a valid KORVA state or preset" };

    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

// The raw value is in the parameter's own units (decibels or an index, for instance), not the 0 to
// 1 form a host sees. The id must be one the tree holds, since the pointer is used at once.
float parameterValue (VeltoAudioProcessor& processor, const char* id)
{
    return processor.valueTreeState->getRawParameterValue (id)->load();
}

// The order matters: the bus layout comes first, then the starting state, then the single options,
// so that an option given explicitly wins over the value in the state. An option that is not set
// leaves the state's value alone.
void setUp (VeltoAudioProcessor& processor, const RenderOptions& options, const juce::File& startingState, int channels)
{
    const auto channelSet = juce::AudioChannelSet::canonicalChannelSet (channels);
    juce::AudioProcessor::BusesLayout layout;
    // When there is no canonical layout for the count, plain discrete channels stand in. The
    // output bus copies the input bus, so both have the same number of channels.
    layout.inputBuses.add (channelSet.isDisabled() ? juce::AudioChannelSet::discreteChannels (channels) : channelSet);
    layout.outputBuses.add (layout.inputBuses.getReference (0));

    if (! processor.setBusesLayout (layout))
        throw RenderError { "cannot process " + juce::String (channels) + " channels" };

    if (startingState != juce::File())
        loadState (processor, startingState);

    if (options.preDrive) setPlainParameterValue (*processor.valueTreeState, ParameterIds::preDrive, *options.preDrive);
    if (options.postGain) setPlainParameterValue (*processor.valueTreeState, ParameterIds::postGain, *options.postGain);
    if (options.mix) setPlainParameterValue (*processor.valueTreeState, ParameterIds::mix, *options.mix);
    if (options.driveType) setPlainParameterValue (*processor.valueTreeState, ParameterIds::driveType, *options.driveType);
    if (options.power) setPlainParameterValue (*processor.valueTreeState, ParameterIds::power, *options.power ? 1.0f : 0.0f);
}

// Looks for reasons to refuse before any audio is processed. The input check ignores `overwrite`:
// even with it, an output that is an input of the run is refused.
void checkOutputIsFree (const RenderJob& job, bool overwrite)
{
    if (! job.demo)
    {
        // Without a list for the whole run, a list of just this job's input is made, so the check
        // below has one form.
        const auto inputs = job.inputsOfRun != nullptr ? job.inputsOfRun : std::make_shared<const RunInputs> (std::vector<juce::File> { job.input });
        if (inputs->contains (job.output))
            throw RenderError { "cannot write output '" + job.output.getFullPathName() + "': it is an input of this run (inputs are never overwritten)", 2 };
    }

    if (job.output.isDirectory())
        throw RenderError { "cannot write output '" + job.output.getFullPathName() + "': it is a folder" };

    // This early look saves a useless render. It does not replace the check in commit(), which
    // also catches a file that appears while the render is running.
    if (! overwrite && job.output.exists())
        throw RenderError { "cannot write output '" + job.output.getFullPathName() + "': it exists (--overwrite replaces it)" };
}
} // namespace

RenderResult renderFile (const RenderJob& job, const RenderOptions& options, const juce::File& documentsFolder,
                         const juce::File& startingState, const std::function<void (double fraction)>& progress)
{
    auto source = openSource (job);
    checkOutputIsFree (job, options.overwrite);

    const auto channels = source->numChannels();
    const auto sampleRate = source->sampleRate();
    const auto announced = source->announcedLength();
    // At least 1, because the progress below divides by it and the expected length may be 0.
    const auto expected = static_cast<double> (std::max<juce::int64> (1, source->expectedLength()));

    // Processors of a parallel batch are made one at a time: making one writes the preset
    // folder's first presets when they are missing.
    static std::mutex setUpMutex;
    // The lock covers both construction and set-up, and is released before the long render so that
    // parallel jobs overlap there. If setUp throws, the unique_lock releases it.
    std::unique_lock<std::mutex> settingUp (setUpMutex);
    VeltoAudioProcessor processor (documentsFolder);
    setUp (processor, options, startingState, channels);
    settingUp.unlock();

    OutputFile output (job.output, options.format, sampleRate, channels, options.bitsPerSample);
    LevelMeter inputLevel, outputLevel;
    GainReductionProbe probe;
    // The probe takes its pre-drive and drive type from the processor after setUp, so it follows
    // the values in force whether they came from the defaults, the state or an option.
    probe.prepare (sampleRate, options.blockSize, channels,
                   parameterValue (processor, ParameterIds::preDrive),
                   static_cast<int> (parameterValue (processor, ParameterIds::driveType)));

    // The run goes on as long as the decoder delivers: a header's length is only an estimate
    // (the input's own backstop stops a stream that decodes to more than its bytes can hold).
    const auto mostSamples = std::numeric_limits<juce::int64>::max() / 2;
    juce::int64 written = 0;
    const auto total = runAligned (
        processor, channels, sampleRate, mostSamples, { options.blockSize, options.oversampling },
        [&] (juce::AudioBuffer<float>& block, juce::int64, int count)
        {
            const auto filled = source->read (block, count);
            if (filled > 0)
            {
                // A view of the block's own memory, not a copy, limited to what was read: with 512
                // samples asked for and 200 delivered, the meter and the probe see 200 and not the
                // stale rest.
                const juce::AudioBuffer<float> held (block.getArrayOfWritePointers(), block.getNumChannels(), filled);
                inputLevel.add (held);
                probe.process (held);
            }
            return filled;
        },
        [&] (const juce::AudioBuffer<float>& block)
        {
            // Asked once per output block, so a stop takes effect within a block. The exception
            // skips the commit, and the temporary file goes when `output` is destroyed.
            if (stopSignal() != 0)
                throw RenderError { "stopped before its end: nothing written" };
            outputLevel.add (block);
            output.write (block);
            written += block.getNumSamples();
            // The expected length is an estimate and can be passed: 1200 samples written of 1000
            // expected would be 1.2, hence the limit at 1.
            progress (juce::jmin (1.0, static_cast<double> (written) / expected));
        });

    // An input that delivered nothing is an error, with the decoder's reason if it has one. An
    // input that broke off after some audio is still committed, and its reason travels in the
    // result.
    if (total == 0)
        throw RenderError { "cannot read input '" + job.input.getFullPathName() + "': "
                            + (source->decodeFailure().isNotEmpty() ? source->decodeFailure() : juce::String ("it holds no audio")) };

    output.commit (options.overwrite);

    RenderResult result;
    result.channels = channels;
    result.sampleRate = sampleRate;
    result.seconds = static_cast<double> (total) / sampleRate;
    result.announcedSeconds = static_cast<double> (announced) / sampleRate;
    result.inputFormat = source->formatName();
    result.decodeFailure = source->decodeFailure();
    result.inputPeakDb = inputLevel.peakDb();
    result.inputRmsDb = inputLevel.rmsDb();
    result.outputPeakDb = outputLevel.peakDb();
    result.outputRmsDb = outputLevel.rmsDb();
    result.largestGainReductionDb = probe.largestReductionDb();
    return result;
}
