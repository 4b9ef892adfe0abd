#pragma once

#include "EditorSettingsFiles.h"
#include "PluginProcessor.h"

#include <gui/FilmStripKnobLook.h>
#include <gui/GainReductionMeter.h>
#include <gui/OstrelSimpleButton.h>
#include <gui/PresetLookAndFeel.h>
#include <presets/PresetBox.h>

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in's window: a hardware front panel drawn at a reference size of 2043 × 800
    and scaled as a whole, with four film-strip knobs, the gain-reduction meter and the
    preset bar. Its scale is remembered, for all instances, in a small settings file. */
class VeltoAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VeltoAudioProcessorEditor (VeltoAudioProcessor&);
    ~VeltoAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The controls in the order of their layout table; exposed for tests and tools. */
    juce::Slider& driveKnob() { return *driveSlider; }
    juce::Slider& postGainKnob() { return *postGainSlider; }
    juce::Slider& driveTypeKnob() { return *driveTypeSlider; }
    juce::Slider& mixKnob() { return *mixSlider; }
    GainReductionMeter& gainReductionMeter() { return meter; }
    PresetBox& presetSelector() { return presetBox; }
    OstrelSimpleButton& saveButtonControl() { return saveButton; }
    OstrelSimpleButton& deleteButtonControl() { return deleteButton; }
    OstrelSimpleButton& previousButtonControl() { return previousButton; }
    OstrelSimpleButton& nextButtonControl() { return nextButton; }
    CustomLookAndFeel3& smallKnobLook() { return smallLook; }

private:
    std::unique_ptr<juce::Slider> makeKnob (const juce::String& name, juce::LookAndFeel& look);
    void setUpPresetBar();
    void setUpButton (OstrelSimpleButton& button, const void* imageData, int imageSize, std::function<void()> onClick);

    const std::shared_ptr<LazyFilmStrip> panelPicture; // decoded at the first paint, shared by every editor
    juce::Image background;
    VeltoAudioProcessor& audioProcessor;
    PresetBox presetBox;
    CustomLookAndFeel2b driveLook;
    CustomLookAndFeel3 smallLook;
    CustomLookAndFeel3b driveTypeLook;
    GainReductionMeter meter;
    PresetLookAndFeel presetLook;
    OstrelSimpleButton saveButton { "Save Button" };
    OstrelSimpleButton deleteButton { "Delete Button" };
    OstrelSimpleButton previousButton { "Previous Preset Button" };
    OstrelSimpleButton nextButton { "Next Preset Button" };
    std::unique_ptr<juce::Slider> driveSlider, postGainSlider, driveTypeSlider, mixSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> driveAttachment, postGainAttachment,
        driveTypeAttachment, mixAttachment;
    EditorSettingsFiles settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltoAudioProcessorEditor)
};
