#include "RenderCommand.h"

#include "DemoSignal.h"
#include "GainReductionProbe.h"
#include "LevelMeter.h"
#include "RenderOptions.h"

#include <korva/Version.h>
#include <plugin/Parameters.h>
#include <plugin/PluginProcessor.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <iomanip>

namespace
{
/** Where the renderer takes its audio from: a file or the built-in demo. */
class SampleSource
{
public:
    virtual ~SampleSource() = default;
    virtual int numChannels() const = 0;
    virtual double sampleRate() const = 0;
    virtual juce::int64 length() const = 0;
    /** Fills the first `numSamples` of every source channel of `block`, starting at `position`. */
    virtual bool read (juce::AudioBuffer<float>& block, juce::int64 position, int numSamples) = 0;
};

class FileSource : public SampleSource
{
public:
    explicit FileSource (std::unique_ptr<juce::AudioFormatReader> readerToUse) : reader (std::move (readerToUse)) {}
    int numChannels() const override { return static_cast<int> (reader->numChannels); }
    double sampleRate() const override { return reader->sampleRate; }
    juce::int64 length() const override { return reader->lengthInSamples; }
    bool read (juce::AudioBuffer<float>& block, juce::int64 position, int numSamples) override
    {
        return reader->read (&block, 0, numSamples, position, true, true);
    }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
};

class BufferSource : public SampleSource
{
public:
    BufferSource (juce::AudioBuffer<float> samplesToPlay, double rateOfSamples) : samples (std::move (samplesToPlay)), rate (rateOfSamples) {}
    int numChannels() const override { return samples.getNumChannels(); }
    double sampleRate() const override { return rate; }
    juce::int64 length() const override { return samples.getNumSamples(); }
    bool read (juce::AudioBuffer<float>& block, juce::int64 position, int numSamples) override
    {
        for (int channel = 0; channel < samples.getNumChannels(); ++channel)
            block.copyFrom (channel, 0, samples, channel, static_cast<int> (position), numSamples);
        return true;
    }

private:
    juce::AudioBuffer<float> samples;
    double rate;
};

/** A one-line failure that ends the render. */
struct RenderError
{
    juce::String message;
    int exitCode = 1;
};

std::unique_ptr<SampleSource> openSource (const RenderOptions& options)
{
    if (options.demo)
        return std::make_unique<BufferSource> (makeDemoSignal (48000.0), 48000.0);

    if (! options.input.existsAsFile())
        throw RenderError { "cannot read input '" + options.input.getFullPathName() + "': no such file" };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.input));

    if (reader == nullptr || reader->numChannels == 0 || reader->sampleRate <= 0.0)
        throw RenderError { "cannot read input '" + options.input.getFullPathName() + "': not a readable WAV, AIFF or FLAC file" };

    return std::make_unique<FileSource> (std::move (reader));
}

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

void setParameter (VeltoAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.valueTreeState->getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

float parameterValue (VeltoAudioProcessor& processor, const char* id)
{
    return processor.valueTreeState->getRawParameterValue (id)->load();
}

void prepareProcessor (VeltoAudioProcessor& processor, const RenderOptions& options, const SampleSource& source)
{
    const auto channels = juce::AudioChannelSet::canonicalChannelSet (source.numChannels());
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels.isDisabled() ? juce::AudioChannelSet::discreteChannels (source.numChannels()) : channels);
    layout.outputBuses.add (layout.inputBuses.getReference (0));

    if (! processor.setBusesLayout (layout))
        throw RenderError { "cannot process " + juce::String (source.numChannels()) + " channels" };

    if (options.stateFile != juce::File())
        loadState (processor, options.stateFile);

    if (options.preDrive) setParameter (processor, ParameterIds::preDrive, *options.preDrive);
    if (options.postGain) setParameter (processor, ParameterIds::postGain, *options.postGain);
    if (options.mix) setParameter (processor, ParameterIds::mix, *options.mix);
    if (options.driveType) setParameter (processor, ParameterIds::driveType, *options.driveType);
    if (options.power) setParameter (processor, ParameterIds::power, *options.power ? 1.0f : 0.0f);

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (source.sampleRate(), options.blockSize);
    processor.prepareToPlay (source.sampleRate(), options.blockSize);
}

/** A progress bar on stderr, redrawn at each whole percent. */
class ProgressBar
{
public:
    ProgressBar (std::ostream& streamToUse, bool enabled) : stream (streamToUse), shown (enabled) {}

    void update (double fraction)
    {
        const auto percent = static_cast<int> (fraction * 100.0);

        if (! shown || percent == lastPercent)
            return;

        lastPercent = percent;
        const auto filled = percent * 30 / 100;
        stream << "\r[" << std::string (static_cast<size_t> (filled), '#') << std::string (static_cast<size_t> (30 - filled), ' ')
               << "] " << std::setw (3) << percent << "%" << std::flush;
    }

    void finish()
    {
        if (shown)
            stream << "\n";
    }

private:
    std::ostream& stream;
    bool shown;
    int lastPercent = -1;
};

void render (const RenderOptions& options, std::ostream& out, std::ostream& err)
{
    auto source = openSource (options);

    if (! options.demo && options.output.getLinkedTarget() == options.input.getLinkedTarget())
        throw RenderError { "the output file must not be the input file", 2 };

    VeltoAudioProcessor processor;
    prepareProcessor (processor, options, *source);

    // Write to a temporary file beside the target and move it into place only when
    // complete, so a failed render never leaves a half-written file behind.
    juce::TemporaryFile temporary (options.output);
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

    if (! stream->openedOk())
        throw RenderError { "cannot write output '" + options.output.getFullPathName() + "': " + stream->getStatus().getErrorMessage() };

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), source->sampleRate(),
                                                                           static_cast<unsigned int> (source->numChannels()),
                                                                           options.bitsPerSample, {}, 0));
    if (writer == nullptr)
        throw RenderError { "cannot write output '" + options.output.getFullPathName() + "': unsupported format" };

    stream.release(); // the writer owns it now

    const auto bufferChannels = juce::jmax (source->numChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (bufferChannels, options.blockSize);
    juce::MidiBuffer midi;
    LevelMeter inputLevel, outputLevel;
    GainReductionProbe probe;
    probe.prepare (source->sampleRate(), options.blockSize, source->numChannels(),
                   parameterValue (processor, ParameterIds::preDrive),
                   static_cast<int> (parameterValue (processor, ParameterIds::driveType)));

    const auto total = source->length();
    ProgressBar progress (err, static_cast<double> (total) / source->sampleRate() > 10.0);

    for (juce::int64 position = 0; position < total; position += options.blockSize)
    {
        const auto count = static_cast<int> (std::min<juce::int64> (options.blockSize, total - position));
        block.setSize (bufferChannels, count, false, false, true);
        block.clear();

        if (! source->read (block, position, count))
            throw RenderError { "reading the input failed at sample " + juce::String (position) };

        juce::AudioBuffer<float> inputView (block.getArrayOfWritePointers(), source->numChannels(), count);
        inputLevel.add (inputView);
        probe.process (inputView);

        processor.processBlock (block, midi);

        juce::AudioBuffer<float> outputView (block.getArrayOfWritePointers(), source->numChannels(), count);
        outputLevel.add (outputView);

        if (! writer->writeFromAudioSampleBuffer (outputView, 0, count))
            throw RenderError { "cannot write output '" + options.output.getFullPathName() + "': write failed" };

        progress.update (static_cast<double> (position + count) / static_cast<double> (total));
    }

    progress.finish();
    writer.reset(); // flushes and closes the temporary file

    if (! temporary.overwriteTargetFileWithTemporary())
        throw RenderError { "cannot write output '" + options.output.getFullPathName() + "': could not move the result into place" };

    out << std::fixed << std::setprecision (1)
        << "input:  " << source->numChannels() << " ch, " << source->sampleRate() << " Hz, "
        << std::setprecision (2) << static_cast<double> (total) / source->sampleRate() << " s, "
        << std::setprecision (1) << "peak " << inputLevel.peakDb() << " dBFS, RMS " << inputLevel.rmsDb() << " dBFS"
        << (options.demo ? " (built-in demo)" : "") << "\n"
        << "output: peak " << outputLevel.peakDb() << " dBFS, RMS " << outputLevel.rmsDb() << " dBFS\n"
        << "largest compressor gain reduction: " << probe.largestReductionDb() << " dB\n"
        << "wrote " << options.output.getFullPathName() << " (" << options.bitsPerSample << "-bit WAV)\n";
}
} // namespace

int runRenderCommand (const juce::StringArray& arguments, const juce::File& workingDirectory,
                      std::ostream& out, std::ostream& err)
{
    const auto parsed = parseRenderOptions (arguments, workingDirectory);

    if (! parsed.ok())
    {
        err << "korva-render: " << parsed.error << "\n";
        return 2;
    }

    if (parsed.options.showHelp)
    {
        out << renderUsage();
        return 0;
    }

    if (parsed.options.showVersion)
    {
        out << "korva-render " << korva::version << "\n";
        return 0;
    }

    try
    {
        render (parsed.options, out, err);
        return 0;
    }
    catch (const RenderError& error)
    {
        err << "korva-render: " << error.message << "\n";
        return error.exitCode;
    }
}
