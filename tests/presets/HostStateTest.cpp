/*
 * Checks what the processor saves for the host and how it restores that state, including damaged
 * or foreign data. Valid cases take a blob from one processor and load it into the same or another
 * one. The others serialise hand-made trees or pass raw bytes to setStateInformation. Values are
 * usually moved off their defaults first, so that a default seen afterwards is the work of the
 * restore and not a leftover. The rules tested are that unreadable data changes nothing, while a
 * readable tree replaces the state and unusable values in it fall back to defaults.
 */
#include "PresetTestSupport.h"

#include <presets/StateTreeReader.h>

#include <cmath>
#include <limits>

using namespace preset_testing;

namespace
{
// Compared as a whole with the result of parameterValues, so the entries must stay in the order
// that function uses.
const std::vector<float> defaultValues { -36.0f, 0.0f, 100.0f, 1.0f, 1.0f };

/** Moves every parameter away from its default and renames the state. */
void makeNonDefault (VeltoAudioProcessor& processor)
{
    // Each value here must differ from its default, for instance -20 against -36, or a restore
    // that skipped the parameter would go unnoticed.
    turnKnob (processor, "predrive", -20.0f);
    turnKnob (processor, "postgain", 6.0f);
    turnKnob (processor, "mix", 25.0f);
    turnKnob (processor, "drivetype", 4.0f);
    turnKnob (processor, "poweR power", 0.0f);
    stateTree (processor).setProperty ("Current_Selected_Preset", "Elsewhere", nullptr);
}

juce::MemoryBlock blobOf (const juce::ValueTree& tree)
{
    // Writes the tree in JUCE's binary form without going through a processor, so tests can build
    // states that a processor would not save itself.
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return stream.getMemoryBlock();
}

juce::ValueTree paramChild (const juce::String& id, const juce::var& value)
{
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", id, nullptr);

    // A void value leaves the property out altogether, which is how a test makes a child without a
    // value.
    if (! value.isVoid())
        child.setProperty ("value", value, nullptr);

    return child;
}
} // namespace

TEST (HostState, StateSavedAfterConstructionRestoresDefaultsAndTheDefaultName)
{
    VeltoAudioProcessor original;
    const auto blob = stateBlob (original);

    VeltoAudioProcessor restored;
    // Without this the restored processor would already hold the defaults and the checks would
    // pass even if nothing were loaded.
    makeNonDefault (restored);
    restored.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    EXPECT_EQ (parameterValues (restored), defaultValues);
    EXPECT_EQ (presetName (restored), "Default");
    EXPECT_EQ (modifiedFlag (restored), juce::var (false));
}

TEST (HostState, RestoringBringsBackTheSavedMixAndPresetName)
{
    VeltoAudioProcessor processor;
    turnKnob (processor, "mix", 30.0f);
    stateTree (processor).setProperty ("Current_Selected_Preset", "Live Set", nullptr);
    const auto saved = stateBlob (processor);

    // Both the value and the name are changed after the save, so the restore has to undo each of
    // them.
    turnKnob (processor, "mix", 50.0f);
    stateTree (processor).setProperty ("Current_Selected_Preset", "Changed", nullptr);
    processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    EXPECT_FLOAT_EQ (parameterValue (processor, "mix"), 30.0f);
    EXPECT_EQ (presetName (processor), "Live Set");

    // A second processor has nothing to fall back on, which shows that the blob alone carries the
    // value and the name.
    VeltoAudioProcessor fresh;
    fresh.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_FLOAT_EQ (parameterValue (fresh, "mix"), 30.0f);
    EXPECT_EQ (presetName (fresh), "Live Set");
}

TEST (HostState, AChangeMadeJustBeforeTheSaveIsInTheBlob)
{
    // No message loop runs here, so the parameter state's timer never copies values into
    // its tree: only the save itself can bring them in.
    VeltoAudioProcessor processor;
    automate (processor, "mix", 42.5f);
    automate (processor, "drivetype", 5.0f);
    const auto saved = stateBlob (processor);

    VeltoAudioProcessor fresh;
    fresh.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_FLOAT_EQ (parameterValue (fresh, "mix"), 42.5f);
    EXPECT_FLOAT_EQ (parameterValue (fresh, "drivetype"), 5.0f);
}

TEST (HostState, BlobReplacesTheDestinationsEarlierContent)
{
    VeltoAudioProcessor processor;
    const auto expected = stateBlob (processor);

    // The block is ten times too large and filled with a pattern. If the save appended, or wrote
    // only over the beginning, size or content would differ from the expected blob.
    juce::MemoryBlock destination (expected.getSize() * 10);
    destination.fillWith (0xab);
    processor.getStateInformation (destination);

    EXPECT_EQ (destination, expected);
    // The tree read back is a separate object, so it is compared by content and not by identity.
    EXPECT_TRUE (readStateTree (destination.getData(), destination.getSize()).isEquivalentTo (stateTree (processor)));
}

TEST (HostState, BlobsWithoutATreeChangeNothing)
{
    // A serialised tree begins with its type name as zero-terminated text, so a leading zero means
    // an empty type and therefore no tree. The last case passes just that first byte.
    const char leadingZero[] = { 0, 5, 'm', 'i', 'x', 0 };
    const char text[] = "KORVA";

    struct Case
    {
        const char* name;
        const void* data;
        int size;
    };

    const Case cases[] = {
        { "size zero", text, 0 },
        { "negative size", text, -4 },
        { "null data", nullptr, 64 },
        { "empty tree type", leadingZero, static_cast<int> (sizeof (leadingZero)) },
        { "single zero byte", leadingZero, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VeltoAudioProcessor processor;
        makeNonDefault (processor);
        const auto valuesBefore = parameterValues (processor);
        // This is a second handle to the same tree, not a copy. Comparing handles with == detects
        // a replaced tree even if its content is equal, while the copy below detects a change made
        // in place.
        const auto treeBefore = stateTree (processor);
        const auto contentBefore = treeBefore.createCopy();

        processor.setStateInformation (c.data, c.size);

        EXPECT_EQ (stateTree (processor), treeBefore) << "the state tree was replaced";
        EXPECT_TRUE (stateTree (processor).isEquivalentTo (contentBefore));
        EXPECT_EQ (parameterValues (processor), valuesBefore);
    }
}

TEST (HostState, TreeWithoutParamChildrenKeepsValuesAndGainsAChildPerParameter)
{
    VeltoAudioProcessor processor;
    makeNonDefault (processor);
    const auto valuesBefore = parameterValues (processor);

    // The tree has a name but no children, so the restore must take over the name and has no
    // values to apply.
    juce::ValueTree bare ("KORVA");
    bare.setProperty ("Current_Selected_Preset", "Bare", nullptr);
    const auto blob = blobOf (bare);
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    // A parameter that had no child keeps its current value here; that differs from a child
    // present without a value, which gives the default.
    EXPECT_EQ (parameterValues (processor), valuesBefore);
    EXPECT_EQ (presetName (processor), "Bare");

    const auto& state = stateTree (processor);
    // The loaded tree had no children, so all five were added while restoring, one for each
    // parameter.
    ASSERT_EQ (state.getNumChildren(), 5);

    for (const auto* id : { "predrive", "postgain", "mix", "drivetype", "poweR power" })
    {
        const auto child = state.getChildWithProperty ("id", id);
        ASSERT_TRUE (child.isValid()) << id;
        EXPECT_TRUE (child.hasType ("PARAM"));
    }
}

TEST (HostState, ParamChildWithoutValueGivesTheDefaultAndOthersTakeTheirValues)
{
    VeltoAudioProcessor processor;
    // Moved to 40 so that the 100 expected below shows a reset to the default and not a value that
    // was kept.
    turnKnob (processor, "mix", 40.0f);

    juce::ValueTree tree ("KORVA");
    tree.appendChild (paramChild ("mix", {}), nullptr);
    tree.appendChild (paramChild ("postgain", -3.0), nullptr);
    // A child with an unknown id must not disturb its neighbours or stop the load.
    tree.appendChild (paramChild ("unknown", 7.0), nullptr);
    const auto blob = blobOf (tree);
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    EXPECT_FLOAT_EQ (parameterValue (processor, "mix"), 100.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, "postgain"), -3.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, "predrive"), -36.0f);
}

TEST (HostState, TreeOfAnyTypeIsAccepted)
{
    VeltoAudioProcessor processor;

    juce::ValueTree foreign ("SomethingElse");
    foreign.appendChild (paramChild ("drivetype", 5.0), nullptr);
    const auto blob = blobOf (foreign);
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    // The type in the blob is taken over as it is, so code working on the state must not rely on a
    // fixed root type.
    EXPECT_TRUE (stateTree (processor).hasType ("SomethingElse"));
    EXPECT_FLOAT_EQ (parameterValue (processor, "drivetype"), 5.0f);
}

TEST (HostState, HostileCountsInABlobDoNotBecomeHugeValues)
{
    // A tree "X" whose one property claims an array of 16 million elements in a 14-byte blob.
    const unsigned char hostile[] = { 'X', 0, 1, 1, 'p', 0, 1, 2, 7, 4, 0, 0, 0, 1 };

    VeltoAudioProcessor processor;
    processor.setStateInformation (hostile, static_cast<int> (sizeof (hostile)));

    // The property may be dropped or kept as an array. Either way its element count must not
    // exceed the number of bytes supplied; a void value has size 0.
    const auto property = stateTree (processor).getProperty ("p");
    ASSERT_TRUE (property.isArray() || property.isVoid());
    EXPECT_LE (property.size(), static_cast<int> (sizeof (hostile)));
}

TEST (HostState, ValuesThatAreNoNumberGiveTheDefaultNeverANaN)
{
    VeltoAudioProcessor processor;
    // Both parameters leave their defaults first, so the defaults expected later must come from
    // handling NaN and infinity.
    turnKnob (processor, "mix", 40.0f);
    turnKnob (processor, "predrive", -20.0f);

    juce::ValueTree tree ("KORVA");
    tree.appendChild (paramChild ("mix", std::numeric_limits<double>::quiet_NaN()), nullptr);
    tree.appendChild (paramChild ("predrive", std::numeric_limits<double>::infinity()), nullptr);
    tree.appendChild (paramChild ("postgain", "loud"), nullptr);
    const auto blob = blobOf (tree);
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    EXPECT_FLOAT_EQ (parameterValue (processor, "mix"), 100.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, "predrive"), -36.0f);
    // For text without a number this test requires only a finite result, not a particular one.
    EXPECT_TRUE (std::isfinite (parameterValue (processor, "postgain")));
}

TEST (HostState, AValueStoredAsTextIsTheNumberItStartsWith)
{
    // Text is read as JUCE reads numbers, but not by JUCE's reader: its exponent overflowed
    // (undefined behaviour) on the absurd one below.
    struct Case { const char* id; const char* text; float expected; };
    // Leading space is skipped and reading stops at the first character that cannot belong to the
    // number, so "+6dB" gives 6.
    const Case cases[] = { { "predrive", " -20.5", -20.5f },
                           { "postgain", "+6dB", 6.0f },
                           { "drivetype", "4", 4.0f },
                           { "mix", "1e4444444444444444444", 100.0f }, // no number a double holds: the default
                           { "poweR power", "off", 1.0f } };           // no number at all: the default

    VeltoAudioProcessor processor;
    juce::ValueTree tree ("KORVA");
    for (const auto& c : cases)
        tree.appendChild (paramChild (c.id, juce::String (c.text)), nullptr);
    const auto blob = blobOf (tree);
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (parameterValue (processor, c.id), c.expected) << c.id << " stored as \"" << c.text << '"';
}

TEST (HostState, AnIdOrPresetNameStoredAsNaNIsIgnored)
{
    // Found by fuzzing: the parameter state turns every child's "id" into text, and a NaN
    // there was undefined behaviour.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    VeltoAudioProcessor processor;

    juce::ValueTree tree ("KORVA");
    tree.setProperty ("Current_Selected_Preset", nan, nullptr);
    // Built by hand because paramChild takes its id as text and so could not store a NaN there.
    juce::ValueTree stray ("PARAM");
    stray.setProperty ("id", nan, nullptr);
    stray.setProperty ("value", 4.0, nullptr);
    tree.appendChild (stray, nullptr);
    tree.appendChild (paramChild ("drivetype", 3.0), nullptr);
    const auto blob = blobOf (tree);
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    // The child after the stray one still takes effect, and the stray's value 4 does not replace
    // the 3.
    EXPECT_FLOAT_EQ (parameterValue (processor, "drivetype"), 3.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, "mix"), 100.0f);

    const auto restored = stateTree (processor);
    // Text without a number and a missing property both convert to 0, so this fails only if the
    // NaN itself is still stored.
    EXPECT_FALSE (std::isnan (static_cast<double> (restored.getProperty ("Current_Selected_Preset"))));
    for (const auto& child : restored)
        EXPECT_FALSE (std::isnan (static_cast<double> (child.getProperty ("id"))));
}
