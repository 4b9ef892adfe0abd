// The built plug-in as a host sees it: loaded from its VST3 and LV2 bundles through
// JUCE's hosting classes, with every audio callback watched for allocations and locks.

#include "HostedPlugin.h"
#include "RealtimeGuard.h"

#include <presets/FactoryPresetFiles.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

using host::Format;

namespace
{
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float minimum;
    float maximum;
    float defaultValue;
    const char* defaultText; // as the plug-in itself writes it
    const char* label;
};

// The plug-in's parameters in host order.
const ExpectedParameter expectedParameters[] = {
    { "predrive", "PreAmp", -48.0f, -15.0f, -36.0f, "-36.000", "PreDrive" },
    { "postgain", "Post Gain", -24.0f, 24.0f, 0.0f, "0.0", "PostGain" },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, "100.0", "Mix" },
    { "drivetype", "Drive Switch", 1.0f, 6.0f, 1.0f, "1", "DriveType" },
    { "poweR power", "Main Power", 0.0f, 1.0f, 1.0f, "On", "poweR Power" },
};

float normalised (const ExpectedParameter& parameter, float value)
{
    return (value - parameter.minimum) / (parameter.maximum - parameter.minimum);
}

const ExpectedParameter& expected (const char* id)
{
    for (auto& parameter : expectedParameters)
        if (juce::String (parameter.id) == id)
            return parameter;

    throw std::out_of_range (id);
}

/** Sets a parameter the way a host's automation or generic editor does. */
void setPlainValue (juce::AudioPluginInstance& plugin, Format format, const char* id, float value)
{
    auto* parameter = host::findParameter (plugin, format, id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (normalised (expected (id), value));
}

std::string describe (Format format) { return host::formatName (format); }

/** A stereo test signal: a 220 Hz and a 1.3 kHz sine at -20 dBFS each, one per channel. */
float testSignal (int channel, int sampleIndex, double sampleRate)
{
    const auto frequency = channel == 0 ? 220.0 : 1300.0;
    return 0.1f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * sampleIndex / sampleRate));
}

/** The rules for the hosted plug-in's audio callback.

    Calls count only when the plug-in's binary makes them: JUCE's hosting classes in this
    program (the host side of each format) allocate and lock around every callback, as a
    DAW may, and that is not the plug-in's doing.

    Inside the plug-in, JUCE's format clients (not our code) do the following; each is
    allowed by its exact callers, so the same call from our code still fails:
    - both clients take the processor's callback lock (AudioProcessor::getCallbackLock)
      around processBlock, so that a host's calls from other threads wait for the block;
      it is uncontended during playback (the LV2 client runs only for a host's events);
    - host automation of an LV2 control port reaches the parameter inside run() (our
      ControlPortSync) through setValueNotifyingHost, whose listener lists (the
      parameter's and the parameter state's adapter) are guarded by JUCE's own locks. */
const RealtimeRules& audioCallbackRules()
{
    static const RealtimeRules rules {
        { "/KORVA.vst3/", "/KORVA.lv2/" },
        {
            { "VST3 client: the processor's callback lock", "pthread_mutex_lock",
              { "juce::JuceVST3Component::processAudio<float>" } },
            { "LV2 client: the processor's callback lock", "pthread_mutex_lock", { "juce::lv2_client::LV2PluginInstance::run(" } },
            { "LV2 control ports: automation notifies parameter listeners", "pthread_mutex_lock",
              { "juce::AudioProcessorParameter::sendValueChangedMessageToListeners", "ControlPortSync::takeHostValues(" } },
            { "LV2 control ports: automation notifies parameter listeners", "pthread_mutex_lock",
              { "juce::AudioProcessorValueTreeState::ParameterAdapter::parameterValueChanged",
                "juce::AudioProcessorParameter::sendValueChangedMessageToListeners", "ControlPortSync::takeHostValues(" } },
        }
    };
    return rules;
}

/** Runs blocks through a hosted instance and keeps what came out, one guard per call. */
class BlockRunner
{
public:
    BlockRunner (juce::AudioPluginInstance& pluginToRun, int channels, int maximumBlock)
        : plugin (pluginToRun), block (channels, maximumBlock)
    {
        midi.ensureSize (256);
    }

    /** Processes `total` samples in blocks of `blockSize`; `source` gives the input. */
    template <typename Source, typename BetweenBlocks>
    std::vector<std::vector<float>> run (int total, int blockSize, Source source, BetweenBlocks betweenBlocks)
    {
        std::vector<std::vector<float>> output ((size_t) block.getNumChannels(), std::vector<float> ((size_t) total));

        for (int start = 0; start < total; start += blockSize)
        {
            const auto length = juce::jmin (blockSize, total - start);
            betweenBlocks (start);

            block.setSize (block.getNumChannels(), length, false, false, true);
            for (int channel = 0; channel < block.getNumChannels(); ++channel)
                for (int i = 0; i < length; ++i)
                    block.setSample (channel, i, source (channel, processed + start + i));

            midi.clear();
            {
                ScopedRealtimeGuard guard (&audioCallbackRules());
                plugin.processBlock (block, midi);
                guard.stop();

                violatingBlocks += guard.isClean() ? 0 : 1;
                if (! guard.isClean() && firstViolation.empty())
                    firstViolation = "block at sample " + std::to_string (processed + start) + " (" + std::to_string (length)
                                     + " samples): " + guard.describe();
            }

            for (int channel = 0; channel < block.getNumChannels(); ++channel)
                for (int i = 0; i < length; ++i)
                    output[(size_t) channel][(size_t) (start + i)] = block.getSample (channel, i);
        }

        processed += total;
        return output;
    }

    template <typename Source>
    std::vector<std::vector<float>> run (int total, int blockSize, Source source)
    {
        return run (total, blockSize, source, [] (int) {});
    }

    /** Empty when every call so far was free of allocations and blocking calls. */
    std::string firstViolation;
    int violatingBlocks = 0;

private:
    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    int processed = 0;
};

float peak (const std::vector<float>& samples, size_t from, size_t to)
{
    float highest = 0.0f;
    for (auto i = from; i < to; ++i)
        highest = std::max (highest, std::abs (samples[i]));
    return highest;
}

double rmsDecibels (const std::vector<float>& samples, size_t from, size_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) samples[i] * samples[i];
    return juce::Decibels::gainToDecibels (std::sqrt (sum / (double) (to - from)), -200.0);
}

class HostedPlugin : public ::testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
    {
        try
        {
            return host::PluginHost::instance().load (GetParam(), sampleRate, blockSize);
        }
        catch (const std::exception& failure)
        {
            ADD_FAILURE() << failure.what();
            return {};
        }
    }

    static void prepare (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
    {
        plugin.setNonRealtime (false);
        plugin.prepareToPlay (sampleRate, blockSize);
    }
};
} // namespace

/** Points HOME at a new empty folder for its lifetime: a user on a fresh machine. */
class ScopedFreshHome
{
public:
    ScopedFreshHome() : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    {
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedFreshHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    juce::File presetFolder() const { return home.getChildFile ("Documents/Vantrell/Presets/KORVA"); }

private:
    juce::String previous;
    juce::File home { juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korva-home-" + juce::Uuid().toString()) };
};

//==============================================================================
TEST_P (HostedPlugin, AFreshUsersFirstInstanceInstallsTheFactoryLibrary)
{
    const ScopedFreshHome home;
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    EXPECT_TRUE (home.presetFolder().getChildFile ("Default.osp").existsAsFile());
    ASSERT_GT (numFactoryPresetFiles, 0u);

    for (size_t i = 0; i < numFactoryPresetFiles; ++i)
    {
        juce::MemoryBlock installed;
        const auto file = home.presetFolder().getChildFile ("Factory").getChildFile (factoryPresetFiles[i].relativePath);
        EXPECT_TRUE (file.loadFileAsData (installed) && installed == juce::MemoryBlock (factoryPresetFiles[i].data, factoryPresetFiles[i].size))
            << file.getFullPathName();
    }
}

TEST_P (HostedPlugin, DescribesItselfAsAStereoEffect)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), "KORVA");
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    const auto description = host::PluginHost::instance().describe (GetParam());
    EXPECT_EQ (description.name, "KORVA");
    EXPECT_FALSE (description.isInstrument);
}

TEST_P (HostedPlugin, ShowsTheFiveParametersWithTheirRangesAndDefaults)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto format = GetParam();
    const auto& parameters = plugin->getParameters();

    for (int index = 0; index < 5; ++index)
    {
        const auto& wanted = expectedParameters[index];
        SCOPED_TRACE (wanted.id);
        auto* hosted = host::findParameter (*plugin, format, wanted.id);
        ASSERT_NE (hosted, nullptr) << "no parameter " << host::hostedParameterId (format, wanted.id);

        // VST3 keeps the plug-in's order; JUCE's LV2 host sorts the parameters by URI.
        if (format == Format::vst3)
            EXPECT_EQ (hosted->getParameterIndex(), index);

        EXPECT_EQ (hosted->getName (100), juce::String (wanted.name));
        EXPECT_NEAR (hosted->getDefaultValue(), normalised (wanted, wanted.defaultValue), 1.0e-5f);
        EXPECT_NEAR (hosted->getValue(), normalised (wanted, wanted.defaultValue), 1.0e-5f);
        EXPECT_TRUE (hosted->isAutomatable());

        // The ends of the range as the format reports them in text.
        if (juce::String (wanted.id) != "poweR power")
        {
            EXPECT_NEAR (hosted->getText (0.0f, 32).getFloatValue(), wanted.minimum, 1.0e-3f);
            EXPECT_NEAR (hosted->getText (1.0f, 32).getFloatValue(), wanted.maximum, 1.0e-3f);
        }
    }

    // Whatever else there is comes from the format wrapper: each brings a bypass switch.
    juce::StringArray extras;
    for (auto* parameter : parameters)
    {
        const auto name = parameter->getName (100);
        if (std::none_of (std::begin (expectedParameters), std::end (expectedParameters),
                          [&] (const auto& wanted) { return name == wanted.name; }))
            extras.add (name);
    }

    EXPECT_EQ (extras.joinIntoString (", "), "Bypass");
}

TEST_P (HostedPlugin, ParameterTextRoundTripsThroughTheFormat)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto format = GetParam();

    for (const auto& wanted : expectedParameters)
    {
        SCOPED_TRACE (wanted.id);
        auto* parameter = host::findParameter (*plugin, format, wanted.id);
        ASSERT_NE (parameter, nullptr);

        const auto defaultText = parameter->getText (normalised (wanted, wanted.defaultValue), 32);

        if (format == Format::vst3)
        {
            // VST3 asks the plug-in for its own text, label and parsing.
            EXPECT_EQ (defaultText, wanted.defaultText);
            EXPECT_EQ (parameter->getLabel(), wanted.label);
        }
        else if (juce::String (wanted.id) != "poweR power")
        {
            // The LV2 host writes the number itself.
            EXPECT_NEAR (defaultText.getFloatValue(), wanted.defaultValue, 1.0e-3f);
        }
    }

    // Text typed into a host's field reaches the plug-in's own parser (VST3) or the
    // format's number parser (LV2); either way it lands on the right value.
    struct TextCase
    {
        const char* id;
        const char* text;
        float plainValue;
    };
    const TextCase cases[] = {
        { "predrive", "-20", -20.0f },
        { "postgain", "6.5", 6.5f },
        { "mix", "42.5", 42.5f },
        { "drivetype", "4", 4.0f },
    };
    // The LV2 drive type is an enumeration: hosts offer its positions by their labels.
    const TextCase lv2DriveType { "drivetype", "4 (ratio 6:1)", 4.0f };

    for (auto textCase : cases)
    {
        if (format == Format::lv2 && juce::String (textCase.id) == lv2DriveType.id)
            textCase = lv2DriveType;

        SCOPED_TRACE (textCase.text);
        auto* parameter = host::findParameter (*plugin, format, textCase.id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_NEAR (parameter->getValueForText (textCase.text), normalised (expected (textCase.id), textCase.plainValue), 1.0e-4f);
    }
}

TEST_P (HostedPlugin, StateSavedByTheFormatRestoresIntoASecondInstance)
{
    const auto format = GetParam();
    auto original = load();
    ASSERT_NE (original, nullptr);
    prepare (*original, 48000.0, 256);

    struct Setting
    {
        const char* id;
        float plainValue;
    };
    const Setting settings[] = {
        { "predrive", -20.0f }, { "postgain", 6.5f }, { "mix", 42.5f }, { "drivetype", 4.0f }, { "poweR power", 0.0f },
    };

    for (const auto& setting : settings)
        setPlainValue (*original, format, setting.id, setting.plainValue);

    // A block delivers the changes to the processor, as the audio thread would; the
    // message loop then lets the plug-in copy them into its state.
    BlockRunner runner (*original, 2, 256);
    runner.run (256, 256, [] (int, int) { return 0.0f; });
    host::runMessageLoop (300);

    juce::MemoryBlock state;
    original->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    // The host reads the values back at once, before any block (an LV2 host from the
    // control port values the state carries), and they hold once audio runs.
    auto restoreInto = [] (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& blob) {
        plugin.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        prepare (plugin, 48000.0, 256);
    };
    auto expectSettings = [&] (juce::AudioPluginInstance& plugin, const char* when) {
        for (const auto& setting : settings)
        {
            SCOPED_TRACE (std::string (setting.id) + ", " + when);
            auto* parameter = host::findParameter (plugin, format, setting.id);
            ASSERT_NE (parameter, nullptr);
            EXPECT_NEAR (parameter->getValue(), normalised (expected (setting.id), setting.plainValue), 1.0e-4f);
        }
    };

    auto restored = load();
    ASSERT_NE (restored, nullptr);
    restoreInto (*restored, state);
    expectSettings (*restored, "before a block");
    BlockRunner (*restored, 2, 256).run (256, 256, [] (int, int) { return 0.0f; });
    host::runMessageLoop (100);
    expectSettings (*restored, "after a block");

    // The restored instance saves the same values again.
    juce::MemoryBlock stateAgain;
    restored->getStateInformation (stateAgain);
    auto third = load();
    ASSERT_NE (third, nullptr);
    restoreInto (*third, stateAgain);
    EXPECT_NEAR (host::findParameter (*third, format, "mix")->getValue(), normalised (expected ("mix"), 42.5f), 1.0e-4f);
}

// A validator sets every parameter to random values, saves, sets others and restores: a
// switch set between its positions must read back as the position it took, before and
// after the round trip.
TEST_P (HostedPlugin, ASwitchSetBetweenItsPositionsReadsBackAndRestoresAsThatPosition)
{
    const auto format = GetParam();

    // An LV2 host owns its control ports' values and saves them as it set them; the
    // plug-in takes 0.3 as off (korva_tests and korva_lv2_tests check that).
    if (format == Format::lv2)
        GTEST_SKIP() << "an LV2 host keeps the value it set";

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    prepare (*plugin, 48000.0, 256);
    auto* power = host::findParameter (*plugin, format, "poweR power");
    ASSERT_NE (power, nullptr);

    for (const auto& [set, position] : { std::pair { 0.3f, 0.0f }, std::pair { 0.7f, 1.0f } })
    {
        SCOPED_TRACE (set);
        power->setValueNotifyingHost (set);
        BlockRunner (*plugin, 2, 256).run (256, 256, [] (int, int) { return 0.0f; });
        host::runMessageLoop (100);

        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        power->setValueNotifyingHost (1.0f - position);
        BlockRunner (*plugin, 2, 256).run (256, 256, [] (int, int) { return 0.0f; });
        plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        host::runMessageLoop (100);
        EXPECT_EQ (power->getValue(), position);
    }
}

// A host may set parameters from its message thread and its processing thread at once,
// then save and restore the state with no message loop in between: the state must carry
// the values the parameters hold, whichever thread set them last.
TEST_P (HostedPlugin, ParametersSetFromTwoThreadsSurviveAStateRoundTrip)
{
    const auto format = GetParam();
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    prepare (*plugin, 48000.0, 256);

    const char* const ids[] = { "predrive", "postgain", "mix", "drivetype", "poweR power" };
    std::vector<juce::AudioProcessorParameter*> parameters;
    for (auto* id : ids)
    {
        parameters.push_back (host::findParameter (*plugin, format, id));
        ASSERT_NE (parameters.back(), nullptr) << id;
    }

    // Values on each parameter's steps, so that the plug-in keeps them as they were set.
    const int steps[] = { 33000, 480, 1000, 5, 1 };
    auto setAll = [&] (juce::Random& random)
    {
        for (size_t index = 0; index < parameters.size(); ++index)
            parameters[index]->setValueNotifyingHost (static_cast<float> (random.nextInt (steps[index] + 1))
                                                      / static_cast<float> (steps[index]));
    };

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    auto playSilence = [&] (juce::AudioPluginInstance& instance)
    {
        block.clear();
        instance.processBlock (block, midi);
    };

    std::atomic<bool> processing { true };
    std::thread audioThread ([&]
    {
        juce::Random random (7);
        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer audioMidi;
        for (int round = 0; round < 200; ++round)
        {
            setAll (random);
            audio.clear();
            plugin->processBlock (audio, audioMidi);
        }
        processing = false;
    });

    juce::Random random (11);
    while (processing.load())
        setAll (random);
    audioThread.join();

    // JUCE's VST3 host keeps a value set off the message thread in a cache of its own and
    // hands it to the plug-in's controller on a 60 Hz timer, or at the latest in its own
    // getStateInformation; a value set later on the message thread goes to the controller
    // at once, so a save without the timer having run replays the older value over it.
    // The loop lets that host deliver what it holds (the plug-in's own timer runs too).
    host::runMessageLoop (50);

    // Then the values the state must carry, set on the message thread; one block delivers
    // them where a format takes changes in its audio callback (LV2). No message loop runs
    // from here to the save.
    setAll (random);
    playSilence (*plugin);
    std::vector<float> held;
    for (auto* parameter : parameters)
        held.push_back (parameter->getValue());

    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    auto expectHeldValues = [&] (juce::AudioPluginInstance& instance, const char* which)
    {
        for (size_t index = 0; index < parameters.size(); ++index)
        {
            auto* parameter = host::findParameter (instance, format, ids[index]);
            ASSERT_NE (parameter, nullptr);
            EXPECT_NEAR (parameter->getValue(), held[index], 1.0e-4f) << which << ": " << ids[index];
        }
    };

    setAll (random);
    playSilence (*plugin);
    plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    playSilence (*plugin);
    expectHeldValues (*plugin, "the same instance");

    auto fresh = load();
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    prepare (*fresh, 48000.0, 256);
    playSilence (*fresh);
    expectHeldValues (*fresh, "a new instance");
}

TEST_P (HostedPlugin, PowerOffPassesTheInputThroughAfterTheFade)
{
    const auto format = GetParam();
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 64;
    auto plugin = load (sampleRate, blockSize);
    ASSERT_NE (plugin, nullptr);
    prepare (*plugin, sampleRate, blockSize);

    const auto input = [=] (int channel, int index) { return testSignal (channel, index, sampleRate); };
    BlockRunner runner (*plugin, 2, blockSize);

    const int fadeSamples = static_cast<int> (0.05 * sampleRate);
    const int stretch = static_cast<int> (0.2 * sampleRate);

    auto processedStart = runner.run (stretch, blockSize, input);
    auto processedDifference = 0.0f;
    for (int i = stretch / 2; i < stretch; ++i)
        processedDifference = std::max (processedDifference, std::abs (processedStart[0][(size_t) i] - input (0, i)));
    ASSERT_GT (processedDifference, 1.0e-3f) << "with the power on the output must differ from the input";

    setPlainValue (*plugin, format, "poweR power", 0.0f);
    auto bypassed = runner.run (stretch, blockSize, input);

    // One block may pass before the change arrives; after it and the fade, input = output.
    const auto settled = (size_t) (fadeSamples + 2 * blockSize);
    for (size_t channel = 0; channel < 2; ++channel)
        for (auto i = settled; i < bypassed[channel].size(); ++i)
            ASSERT_NEAR (bypassed[channel][i], input ((int) channel, stretch + (int) i), 1.0e-6f)
                << describe (format) << " channel " << channel << " sample " << i;

    setPlainValue (*plugin, format, "poweR power", 1.0f);
    auto processedAgain = runner.run (stretch, blockSize, input);
    auto differenceAgain = 0.0f;
    for (auto i = settled; i < processedAgain[0].size(); ++i)
        differenceAgain = std::max (differenceAgain, std::abs (processedAgain[0][i] - input (0, 2 * stretch + (int) i)));
    EXPECT_GT (differenceAgain, 1.0e-3f) << "switching the power on again must bring the processing back";

    EXPECT_TRUE (runner.firstViolation.empty()) << runner.violatingBlocks << " blocks broke the rules; the first:\n" << runner.firstViolation;
}

TEST_P (HostedPlugin, EditorOpensAndClosesTenTimes)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    prepare (*plugin, 48000.0, 512);

    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (plugin->getActiveEditor(), editor.get());
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);

        {
            // A host puts the editor in a window of its own.
            juce::DocumentWindow window ("KORVA", juce::Colours::black, juce::DocumentWindow::closeButton, true);
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);
            host::runMessageLoop (150);
            EXPECT_TRUE (editor->isShowing());
            window.clearContentComponent();
        }

        // JUCE's LV2 hosting embeds the plug-in's window, and its X11 event handler posts a
        // callback holding a plain pointer to itself when the embedded window is moved; that
        // callback must run before the editor goes, or it runs on freed memory (in this host,
        // not in the plug-in). Hosts close a window and let its events settle in the same way.
        host::runMessageLoop (100);
        editor.reset();
        host::runMessageLoop (20);
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }

    // The instance still plays after its editor came and went.
    BlockRunner runner (*plugin, 2, 512);
    auto output = runner.run (4800, 512, [] (int channel, int index) { return testSignal (channel, index, 48000.0); });
    for (const auto& channel : output)
        for (auto sample : channel)
            ASSERT_TRUE (std::isfinite (sample));
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& testCase) { return host::formatName (testCase.param); });

//==============================================================================
// Playback at every sample rate and block size a host may choose, with the parameters
// moving under automation: finite output at a plausible level, silence after silence,
// and no allocation, release or blocking call inside any processBlock.
namespace
{
struct BlockPlan
{
    int announced; // what prepareToPlay is told
    int delivered; // what processBlock then gets
};

using PlaybackCase = std::tuple<Format, double, BlockPlan>;

std::string nameOf (const ::testing::TestParamInfo<PlaybackCase>& info)
{
    const auto& [format, rate, plan] = info.param;
    auto name = host::formatName (format) + "_" + std::to_string ((int) rate) + "Hz_block" + std::to_string (plan.delivered);
    if (plan.delivered > plan.announced)
        name += "_announced" + std::to_string (plan.announced);
    return name;
}

class HostedPlayback : public ::testing::TestWithParam<PlaybackCase>
{
};
} // namespace

TEST_P (HostedPlayback, StaysFiniteAudibleAndRealTimeSafe)
{
    const auto& [format, sampleRate, plan] = GetParam();
    const bool oversized = plan.delivered > plan.announced;

    // VST3 makes the announced size a hard limit (ProcessSetup::maxSamplesPerBlock): JUCE's
    // VST3 client copies the host's audio into scratch buffers of that size before our code
    // runs, so a longer block overruns the wrapper's heap memory. No VST3 host may send one;
    // the processor's own handling of long blocks is covered by korva_tests.
    if (format == Format::vst3 && oversized)
        GTEST_SKIP() << "a VST3 host may not exceed maxSamplesPerBlock";

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    try
    {
        plugin = host::PluginHost::instance().load (format, sampleRate, plan.announced);
    }
    catch (const std::exception& failure)
    {
        FAIL() << failure.what();
    }

    plugin->setNonRealtime (false);
    plugin->prepareToPlay (sampleRate, plan.announced);

    const int signalLength = static_cast<int> (0.25 * sampleRate);
    const int silenceLength = static_cast<int> (0.3 * sampleRate);
    const int automationStep = static_cast<int> (0.01 * sampleRate);
    int automationRound = 0;

    // Automation as a host sends it: set on the host's side between two callbacks.
    auto automate = [&, format = format] (int start) {
        if (start / automationStep < automationRound)
            return;
        automationRound = start / automationStep + 1;
        setPlainValue (*plugin, format, "drivetype", static_cast<float> (1 + automationRound % 6));
        setPlainValue (*plugin, format, "mix", 50.0f + static_cast<float> (automationRound % 5) * 12.5f);
        setPlainValue (*plugin, format, "postgain", -3.0f + static_cast<float> (automationRound % 7));
        setPlainValue (*plugin, format, "predrive", -40.0f + static_cast<float> (automationRound % 9));
    };

    BlockRunner runner (*plugin, 2, plan.delivered);
    const auto signalOut = runner.run (signalLength, plan.delivered,
                                       [rate = sampleRate] (int channel, int index) { return testSignal (channel, index, rate); },
                                       automate);
    const auto silenceOut = runner.run (silenceLength, plan.delivered, [] (int, int) { return 0.0f; });

    for (size_t channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE ("channel " + std::to_string (channel));

        for (auto part : { &signalOut, &silenceOut })
            for (auto sample : (*part)[channel])
                ASSERT_TRUE (std::isfinite (sample));

        // Past the fade-in the signal is heard, neither lost nor blown up.
        const auto fadeEnd = (size_t) (0.1 * sampleRate);
        const auto level = rmsDecibels (signalOut[channel], fadeEnd, signalOut[channel].size());
        EXPECT_GT (level, -50.0);
        EXPECT_LT (level, 6.0);
        EXPECT_LT (peak (signalOut[channel], 0, signalOut[channel].size()), 4.0f);

        // After the input has gone quiet, the tail decays to silence.
        const auto tailStart = silenceOut[channel].size() - (size_t) (0.1 * sampleRate);
        EXPECT_LT (peak (silenceOut[channel], tailStart, silenceOut[channel].size()), 1.0e-5f);
    }

    if (ScopedRealtimeGuard::isAvailable())
        EXPECT_TRUE (runner.firstViolation.empty()) << runner.violatingBlocks << " blocks broke the rules; the first:\n" << runner.firstViolation;
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, HostedPlayback,
                          ::testing::Combine (::testing::Values (Format::vst3, Format::lv2),
                                              ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                                              ::testing::Values (BlockPlan { 1, 1 }, BlockPlan { 17, 17 }, BlockPlan { 64, 64 },
                                                                 BlockPlan { 512, 512 }, BlockPlan { 4096, 4096 },
                                                                 BlockPlan { 512, 1500 })),
                          nameOf);

//==============================================================================
// Every channel layout a host may negotiate, with the drive type cycling through all six
// networks: finite output, the first channel audible, and nothing allocated or locked.
namespace
{
struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet input, output;
};

const LayoutCase playbackLayouts[] = {
    { "mono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() },
    { "monoToStereo", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() },
    { "LCR", juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::createLCR() },
    { "5_1", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1() },
    { "7_1", juce::AudioChannelSet::create7point1(), juce::AudioChannelSet::create7point1() },
};

using LayoutPlaybackCase = std::tuple<Format, size_t>;

class HostedLayouts : public ::testing::TestWithParam<LayoutPlaybackCase>
{
};
} // namespace

TEST_P (HostedLayouts, EveryDriveTypePlaysWithoutAllocating)
{
    const auto& [format, layoutIndex] = GetParam();
    const auto& layout = playbackLayouts[layoutIndex];
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    try
    {
        plugin = host::PluginHost::instance().load (format, sampleRate, blockSize);
    }
    catch (const std::exception& failure)
    {
        FAIL() << failure.what();
    }

    juce::AudioProcessor::BusesLayout wanted;
    wanted.inputBuses.add (layout.input);
    wanted.outputBuses.add (layout.output);

    // An LV2 bundle declares its ports once, when it is built (stereo here): a host cannot
    // give it another layout.
    if (! plugin->setBusesLayout (wanted))
    {
        if (format == Format::lv2)
            GTEST_SKIP() << "an LV2 plug-in's ports are fixed by its bundle";
        FAIL() << "the host could not set the " << layout.name << " layout";
    }

    ASSERT_EQ (plugin->getTotalNumInputChannels(), layout.input.size());
    ASSERT_EQ (plugin->getTotalNumOutputChannels(), layout.output.size());

    plugin->setNonRealtime (false);
    plugin->prepareToPlay (sampleRate, blockSize);

    const int channels = juce::jmax (layout.input.size(), layout.output.size());
    const int step = blockSize;
    int round = 0;
    auto cycleDriveType = [&, format = format] (int start)
    {
        if (start / step < round)
            return;
        round = start / step + 1;
        setPlainValue (*plugin, format, "drivetype", static_cast<float> (1 + round % 6));
    };

    BlockRunner runner (*plugin, channels, blockSize);
    const auto output = runner.run (24 * blockSize, blockSize,
                                    [] (int channel, int index) { return testSignal (channel, index, sampleRate); },
                                    cycleDriveType);

    for (const auto& channel : output)
        for (auto sample : channel)
            ASSERT_TRUE (std::isfinite (sample));

    const auto level = rmsDecibels (output[0], (size_t) (0.1 * sampleRate), output[0].size());
    EXPECT_GT (level, -50.0);
    EXPECT_LT (level, 6.0);

    if (ScopedRealtimeGuard::isAvailable())
        EXPECT_TRUE (runner.firstViolation.empty()) << runner.violatingBlocks << " blocks broke the rules; the first:\n" << runner.firstViolation;
}

INSTANTIATE_TEST_SUITE_P (Layouts, HostedLayouts,
                          ::testing::Combine (::testing::Values (Format::vst3, Format::lv2),
                                              ::testing::Range<size_t> (0, std::size (playbackLayouts))),
                          [] (const auto& info)
                          {
                              return host::formatName (std::get<0> (info.param)) + "_" + playbackLayouts[std::get<1> (info.param)].name;
                          });

//==============================================================================
// The guard itself must see what it is there to catch, or its silence proves nothing.
TEST (RealtimeGuard, SeesAllocationsAndLocksOnItsThread)
{
    if (! ScopedRealtimeGuard::isAvailable())
        GTEST_SKIP() << "a sanitizer owns the allocator in this build";

    std::mutex mutex;
    juce::CriticalSection section;
    ScopedRealtimeGuard guard;
    {
        std::vector<int> numbers (100);
        const std::lock_guard<std::mutex> lock (mutex);
        const juce::ScopedLock juceLock (section);
        numbers[0] = 1;
    }
    guard.stop();

    EXPECT_GE (guard.allocations(), 1u);
    EXPECT_GE (guard.releases(), 1u);
    EXPECT_GE (guard.lockCalls(), 2u);
    EXPECT_NE (guard.describe().find ("pthread_mutex_lock"), std::string::npos) << guard.describe();
}

TEST (RealtimeGuard, IgnoresOtherThreads)
{
    if (! ScopedRealtimeGuard::isAvailable())
        GTEST_SKIP() << "a sanitizer owns the allocator in this build";

    std::atomic<bool> start { false }, finished { false };
    std::mutex mutex;
    std::thread other ([&] {
        while (! start.load())
        {
        }
        std::vector<int> elsewhere (100);
        const std::lock_guard<std::mutex> lock (mutex);
        finished = true;
    });

    ScopedRealtimeGuard guard;
    start = true;
    while (! finished.load())
    {
    }
    guard.stop();
    other.join();

    EXPECT_TRUE (guard.isClean()) << guard.describe();
}
