/*
 * Draws the plug-in editor into an image and saves it as a PNG from the command line. The command
 * reads its arguments into local values, checks them, passes them on as EditorPictureSettings, and
 * touches the output file only once the picture exists. Drawing builds a processor on a temporary
 * folder, applies the parameter values and the meter reading to it, and then paints an editor
 * attached to it.
 */
#include "SnapshotCommand.h"

#include <korva/Version.h>
#include <plugin/EditorSettings.h>
#include <plugin/Parameters.h>
#include <plugin/PluginEditor.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
const char* usage = "usage: korva-snapshot OUTPUT.png [--scale S] [--predrive DB] [--postgain DB] [--mix PERCENT]\n"
                    "                      [--drivetype N] [--gain-reduction DB]\n"
                    "Renders the editor at the given scale (0.25 to 1, default 0.5) with the given parameter values.\n"
                    "  --help     show this text\n"
                    "  --version  show the version\n";

// Accepts decimal or exponent notation, with spaces around it; the character filter turns away
// text such as "6dB" or "nan".
bool parseNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return false;
    value = trimmed.getDoubleValue();
    return std::isfinite (value);
}
} // namespace

juce::Image renderEditorPicture (const EditorPictureSettings& settings)
{
    // A picture must not touch the user's editor settings or preset folder.
    const EditorSettings::ScopedSandbox sandbox ("korva-snapshot");
    // Declaration order matters: the editor refers to the processor, and the processor is given
    // the sandbox's folder, so they are destroyed in reverse with the sandbox last.
    VeltoAudioProcessor processor (sandbox.documents());

    for (const auto& [id, value] : settings.parameterValues)
        setPlainParameterValue (*processor.valueTreeState, id, static_cast<float> (value));

    // The reduction is given as a positive number and stored as a negative one: 6 becomes -6.
    processor.meterTask.gainReductionDb = static_cast<float> (-settings.gainReductionDb);

    VeltoAudioProcessorEditor editor (processor);
    // The casts drop fractions: the default scale of 0.5 gives 1021 x 400, from 1021.5 x 400.
    editor.setSize (static_cast<int> (2043 * settings.scale), static_cast<int> (800 * settings.scale));

    // The meter's needle moves to a new reading over 20 paints.
    juce::Image snapshot;
    // This is one paint more than the needle's movement takes; each image replaces the one before,
    // so the last is returned.
    for (int paint = 0; paint < 21; ++paint)
        snapshot = editor.createComponentSnapshot (editor.getLocalBounds());

    return snapshot;
}

int runSnapshotCommand (const juce::StringArray& arguments, const juce::File& workingDirectory,
                        std::ostream& out, std::ostream& err)
{
    juce::File output;
    double scale = 0.5, gainReduction = 0.0;
    std::vector<std::pair<const char*, double>> parameterValues;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (argument == "--help" || argument == "--version")
        {
            out << (argument == "--help" ? juce::String (usage) : "korva-snapshot " + juce::String (korva::version) + "\n");
            return 0;
        }

        if (! argument.startsWith ("--"))
        {
            output = workingDirectory.getChildFile (argument);
            continue;
        }

        // Options from here on take a number, which is consumed together with the option, so a
        // value such as -6 is not taken for a file name.
        double value = 0.0;
        if (i + 1 >= arguments.size() || ! parseNumber (arguments[i + 1], value))
        {
            err << "korva-snapshot: " << argument << " needs a number\n" << usage;
            return 2;
        }
        ++i;

        if (argument == "--scale") scale = value;
        else if (argument == "--gain-reduction") gainReduction = value;
        else if (argument == "--predrive") parameterValues.emplace_back (ParameterIds::preDrive, value);
        else if (argument == "--postgain") parameterValues.emplace_back (ParameterIds::postGain, value);
        else if (argument == "--mix") parameterValues.emplace_back (ParameterIds::mix, value);
        else if (argument == "--drivetype") parameterValues.emplace_back (ParameterIds::driveType, value);
        else
        {
            err << "korva-snapshot: unknown option '" << argument << "'\n" << usage;
            return 2;
        }
    }

    // An `output` still equal to a default File means that no file name was given.
    if (output == juce::File() || scale < 0.25 || scale > 1.0)
    {
        err << usage;
        return 2;
    }

    EditorPictureSettings settings;
    settings.scale = scale;
    settings.gainReductionDb = gainReduction;
    settings.parameterValues = parameterValues;
    const auto snapshot = renderEditorPicture (settings);

    // FileOutputStream appends to an existing file, so the old one has to go first, or the new PNG
    // would land behind its bytes.
    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (snapshot, stream))
    {
        err << "korva-snapshot: cannot write '" << output.getFullPathName() << "'\n";
        return 1;
    }

    out << "wrote " << output.getFullPathName() << " (" << snapshot.getWidth() << " x " << snapshot.getHeight() << ")\n";
    return 0;
}
