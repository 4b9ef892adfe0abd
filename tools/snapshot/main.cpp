// korva-snapshot: renders the editor, without a window, into a PNG file.
#include <korva/Version.h>
#include <plugin/EditorSettings.h>
#include <plugin/Parameters.h>
#include <plugin/PluginEditor.h>

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
const char* usage = "usage: korva-snapshot OUTPUT.png [--scale S] [--predrive DB] [--postgain DB] [--mix PERCENT]\n"
                    "                      [--drivetype N] [--gain-reduction DB]\n"
                    "Renders the editor at the given scale (0.25 to 1, default 0.5) with the given parameter values.\n"
                    "  --help     show this text\n"
                    "  --version  show the version\n";

// `value` is written only after the text passes the check for emptiness and foreign characters, so
// "50%" leaves it alone and returns false.
bool parseNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return false;
    value = trimmed.getDoubleValue();
    return std::isfinite (value);
}
} // namespace

// Works in one pass: read the arguments, set up a temporary settings folder, build and paint the
// editor, write the PNG. Returns 0 on success or after --help and --version, 1 when the picture
// cannot be written, 2 for a wrong command line.
int main (int argc, char* argv[])
{
    // The editor's components need the message manager this creates; being declared first, it
    // outlives them.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::File output;
    double scale = 0.5, gainReduction = 0.0;
    std::vector<std::pair<const char*, double>> parameterValues;

    // The last one given wins for the file name, the scale and the gain reduction. Parameter
    // values are collected and later applied in order, so a repeated parameter also ends on its
    // last value.
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument == "--help" || argument == "--version")
        {
            std::cout << (argument == "--help" ? juce::String (usage) : "korva-snapshot " + juce::String (korva::version) + "\n");
            return 0;
        }

        if (! argument.startsWith ("--"))
        {
            output = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
            continue;
        }

        double value = 0.0;
        if (i + 1 >= argc || ! parseNumber (argv[i + 1], value))
        {
            std::cerr << "korva-snapshot: " << argument << " needs a number\n" << usage;
            return 2;
        }
        // Skips the number just parsed, so the loop does not read it as a file name.
        ++i;

        if (argument == "--scale") scale = value;
        else if (argument == "--gain-reduction") gainReduction = value;
        else if (argument == "--predrive") parameterValues.emplace_back (ParameterIds::preDrive, value);
        else if (argument == "--postgain") parameterValues.emplace_back (ParameterIds::postGain, value);
        else if (argument == "--mix") parameterValues.emplace_back (ParameterIds::mix, value);
        else if (argument == "--drivetype") parameterValues.emplace_back (ParameterIds::driveType, value);
        else
        {
            std::cerr << "korva-snapshot: unknown option '" << argument << "'\n" << usage;
            return 2;
        }
    }

    // Both limits are allowed: 0.25 gives a 510 x 200 picture and 1 gives 2043 x 800.
    if (output == juce::File() || scale < 0.25 || scale > 1.0)
    {
        std::cerr << usage;
        return 2;
    }

    // Keep the snapshot away from the user's editor settings.
    const auto sandbox = juce::File::createTempFile ("korva-snapshot");
    // createTempFile only picks an unused name, so the folder has to be made here. The override is
    // set before the processor and editor are built, so that it is in place when they start.
    sandbox.createDirectory();
    EditorSettings::setFolderOverride (sandbox.getFullPathName());

    {
        // On success, the end of this inner block destroys the editor, the processor and the
        // output stream before the folder is deleted below.
        VeltoAudioProcessor processor;
        for (const auto& [id, value] : parameterValues)
        {
            auto* parameter = processor.valueTreeState->getParameter (id);
            // The host-facing setter takes a position from 0 to 1, so the plain value first goes
            // through the parameter's own range.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (value)));
        }

        processor.meterTask.gainReductionDb = static_cast<float> (-gainReduction);

        VeltoAudioProcessorEditor editor (processor);
        editor.setSize (static_cast<int> (2043 * scale), static_cast<int> (800 * scale));

        // The meter's needle moves to a new reading over 20 paints.
        juce::Image snapshot;
        for (int paint = 0; paint < 21; ++paint)
            snapshot = editor.createComponentSnapshot (editor.getLocalBounds());

        // Removes an earlier picture, because the stream would otherwise open it and write at its
        // end.
        output.deleteFile();
        juce::FileOutputStream stream (output);
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (snapshot, stream))
        {
            std::cerr << "korva-snapshot: cannot write '" << output.getFullPathName() << "'\n";
            sandbox.deleteRecursively();
            return 1;
        }

        std::cout << "wrote " << output.getFullPathName() << " (" << snapshot.getWidth() << " x " << snapshot.getHeight() << ")\n";
    }

    sandbox.deleteRecursively();
    return 0;
}
