#include <presets/FactoryPresetFiles.h>
#include <tools/presets/FactoryPresetTable.h>
#include <tools/presets/FactoryPresetWriter.h>

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

// The plug-in embeds the files in resources/presets; they must be exactly what the table
// gives through the plug-in's own save today. A table edited without running
// `korva-presets --write`, or a change to what a save writes, fails here.
TEST (FactoryPresetDesign, TheEmbeddedPresetsAreWhatTheTableWritesToday)
{
    const juce::TemporaryFile folder;
    const auto& table = factoryPresetTable();
    const auto written = writeFactoryPresets (table, folder.getFile());
    ASSERT_EQ (written.size(), static_cast<int> (table.size()));
    ASSERT_EQ (numFactoryPresetFiles, table.size()) << "run korva-presets --write";

    for (size_t i = 0; i < numFactoryPresetFiles; ++i)
    {
        const auto& embedded = factoryPresetFiles[i];
        const auto file = folder.getFile().getChildFile (embedded.relativePath);
        SCOPED_TRACE (embedded.relativePath);
        ASSERT_TRUE (written.contains (file)) << "no design writes this file: run korva-presets --write";

        juce::MemoryBlock content;
        ASSERT_TRUE (file.loadFileAsData (content));
        EXPECT_TRUE (content == juce::MemoryBlock (embedded.data, embedded.size)) << "run korva-presets --write";
    }

    folder.getFile().deleteRecursively();
}
