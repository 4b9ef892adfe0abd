#pragma once

#include <plugin/PluginProcessor.h>
#include <presets/PresetFileDialog.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#if JUCE_LINUX
namespace juce
{
// The library's own step of its Linux message loop; the test binary has modal loops off,
// so the public dispatch-loop call is not compiled in.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace juce
{
// Readable failure messages for the values these tests compare.
inline void PrintTo (const File& file, std::ostream* os) { *os << file.getFullPathName(); }
inline void PrintTo (const StringArray& strings, std::ostream* os) { *os << "{ " << strings.joinIntoString (", ") << " }"; }
} // namespace juce

/** Helpers for the preset tests: private folders, a scripted file dialog, the message loop. */
namespace preset_testing
{
/** The names of a folder's entries, sorted. */
inline juce::StringArray entriesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    names.sort (false);
    return names;
}

/** A fresh folder that is deleted with everything in it at the end of the test. Its name is
    unique across processes: CTest runs tests side by side, and a name that is merely free
    when asked for can be taken by another test before it is created. */
class TemporaryFolder
{
public:
    TemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("korva-preset-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    const juce::File& get() const { return folder; }

private:
    juce::File folder;
};

/** Removes the factory library that the first instance installs beside the default preset,
    for tests that build their own menu from scratch. Returns true when nothing of it is left. */
inline bool removeFactoryLibrary (const juce::File& presetDirectory)
{
    const auto library = presetDirectory.getChildFile ("Factory");
    return library.deleteRecursively() && ! library.exists();
}

/** Delivers every message already posted (asynchronous announcements among them). */
inline void pumpMessages()
{
#if JUCE_LINUX
    for (int round = 0; round < 1000; ++round)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
#else
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
#endif
}

/** A file dialog that records what it was asked and answers only when the test says so. */
class ScriptedFileDialog : public PresetFileDialog
{
public:
    struct Shown
    {
        PresetFileDialogRequest request;
        ResultCallback onResult;
    };

    void show (const PresetFileDialogRequest& request, ResultCallback onResult) override
    {
        shown.push_back ({ request, std::move (onResult) });
    }

    bool isOpen() const { return ! shown.empty() && shown.back().onResult != nullptr; }

    /** Answers the last dialog with a file; an empty file is a cancel. */
    void answer (const juce::File& chosen)
    {
        ASSERT_TRUE (isOpen());
        auto callback = std::exchange (shown.back().onResult, nullptr);
        callback (chosen);
    }

    struct Question
    {
        juce::File file;
        AnswerCallback onAnswer;
    };

    void confirmOverwrite (const juce::File& existingFile, AnswerCallback onAnswer) override
    {
        questions.push_back ({ existingFile, std::move (onAnswer) });
    }

    bool isAsking() const { return ! questions.empty() && questions.back().onAnswer != nullptr; }

    /** Answers the last overwrite question. */
    void answerQuestion (bool replace)
    {
        ASSERT_TRUE (isAsking());
        auto callback = std::exchange (questions.back().onAnswer, nullptr);
        callback (replace);
    }

    std::vector<Shown> shown;
    std::vector<Question> questions;
};

inline juce::MemoryBlock stateBlob (juce::AudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

inline juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

inline float parameterValue (VeltoAudioProcessor& processor, const char* id)
{
    return processor.valueTreeState->getRawParameterValue (id)->load();
}

/** Sets a parameter as a knob would and lets the parameter state copy it into its tree, as
    its timer does. */
inline void turnKnob (VeltoAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.valueTreeState->getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    processor.valueTreeState->copyState();
}

/** Sets a parameter as host automation does, with no message loop after it: the
    parameter state's timer gets no chance to copy the value into its tree. */
inline void automate (VeltoAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.valueTreeState->getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline juce::ValueTree& stateTree (VeltoAudioProcessor& processor)
{
    return processor.valueTreeState->state;
}

inline juce::String presetName (VeltoAudioProcessor& processor)
{
    return stateTree (processor).getProperty ("Current_Selected_Preset").toString();
}

inline juce::var modifiedFlag (VeltoAudioProcessor& processor)
{
    return stateTree (processor).getProperty ("Preset_Has_Been_Modified");
}

/** The five parameter values, for comparing whole states. */
inline std::vector<float> parameterValues (VeltoAudioProcessor& processor)
{
    std::vector<float> values;

    for (const auto* id : { "predrive", "postgain", "mix", "drivetype", "poweR power" })
        values.push_back (parameterValue (processor, id));

    return values;
}
} // namespace preset_testing
