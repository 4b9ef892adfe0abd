/*
 * Builds the front panel and connects it to the processor: knobs are tied to parameters through
 * attachments, and the preset buttons act on the preset box and the processor's preset manager.
 * The constructor creates the controls, reads the stored scale and sets the window size last. That
 * and any later size change lead to resized(), which stores the new scale and places the controls.
 * Painting stretches one panel picture over the window behind them.
 */
#include "PluginEditor.h"

#include "EditorLayout.h"
#include "Parameters.h"
#include "PresetBarActions.h"

#include <BinaryData.h>

VeltoAudioProcessorEditor::VeltoAudioProcessorEditor (VeltoAudioProcessor& owner)
    : AudioProcessorEditor (&owner),
      panelPicture (LazyFilmStrip::forPicture (BinaryData::background_png, BinaryData::background_pngSize)),
      audioProcessor (owner),
      presetBox (*owner.presetManager),
      meter (owner.meterTask)
{
    // The knobs must exist before the attachments below, which take them by reference, and before
    // setSize(), whose call to resized() uses all four pointers.
    driveSlider = makeKnob ("PreDrive", driveLook);
    postGainSlider = makeKnob ("PostGain", smallLook);
    mixSlider = makeKnob ("Mix", smallLook);
    driveTypeSlider = makeKnob ("DriveType", driveTypeLook);

    // The small knobs show their value in a bubble while dragged.
    postGainSlider->setPopupDisplayEnabled (true, false, this, 2000);
    postGainSlider->setTextValueSuffix (" dB");
    mixSlider->setPopupDisplayEnabled (true, false, this, 2000);
    mixSlider->setTextValueSuffix (" %");

    setUpPresetBar();

    auto& parameters = *audioProcessor.valueTreeState;
    using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    // The parameter supplies the slider's range and current value, so the ID must be one that
    // createParameterLayout() registers. The attachments are declared after the sliders and are
    // therefore destroyed before them.
    driveAttachment = std::make_unique<Attachment> (parameters, ParameterIds::preDrive, *driveSlider);
    postGainAttachment = std::make_unique<Attachment> (parameters, ParameterIds::postGain, *postGainSlider);
    mixAttachment = std::make_unique<Attachment> (parameters, ParameterIds::mix, *mixSlider);
    driveTypeAttachment = std::make_unique<Attachment> (parameters, ParameterIds::driveType, *driveTypeSlider);

    addAndMakeVisible (meter);

    getConstrainer()->setFixedAspectRatio (static_cast<double> (EditorLayout::referenceWidth) / EditorLayout::referenceHeight);
    // Both limits keep about the same shape as the fixed ratio: 510 / 200 is 2.55 and 2043 / 800
    // is about 2.554.
    getConstrainer()->setSizeLimits (510, 200, EditorLayout::referenceWidth, EditorLayout::referenceHeight);

    // Read before setSize(), because resized() overwrites the stored value.
    auto scale = settings.readScale (EditorLayout::defaultScale);

    // A damaged file may hold a scale that is no size at all; any real one is kept as it is.
    if (! (std::isfinite (scale) && scale > 0.0 && scale <= 16.0))
        scale = EditorLayout::defaultScale;

    setResizable (true, true);
    // The casts drop the fraction: a scale of 0.5 gives 1021 by 400, from 1021.5 by 400.
    setSize (static_cast<int> (EditorLayout::referenceWidth * scale), static_cast<int> (EditorLayout::referenceHeight * scale));
}

VeltoAudioProcessorEditor::~VeltoAudioProcessorEditor()
{
    for (auto* slider : { driveSlider.get(), postGainSlider.get(), mixSlider.get(), driveTypeSlider.get() })
        slider->setLookAndFeel (nullptr);

    // presetLook is declared after presetBox and so is destroyed first; detaching it here keeps
    // the box from outliving a look it still uses.
    presetBox.setLookAndFeel (nullptr);
}

// The editor's child list does not own the slider, so the caller must keep the returned pointer.
// The slider does not own the look either, which has to stay alive until it is detached.
std::unique_ptr<juce::Slider> VeltoAudioProcessorEditor::makeKnob (const juce::String& name, juce::LookAndFeel& look)
{
    auto slider = std::make_unique<juce::Slider> (name);
    addAndMakeVisible (*slider);
    slider->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 100, 100);
    slider->setLookAndFeel (&look);
    return slider;
}

void VeltoAudioProcessorEditor::setUpPresetBar()
{
    addAndMakeVisible (presetBox);
    presetBox.setLookAndFeel (&presetLook);

    // The button callbacks hold this reference, so the processor and its manager must outlive the
    // editor.
    auto& manager = *audioProcessor.presetManager;

    setUpButton (saveButton, BinaryData::saveButton_png, BinaryData::saveButton_pngSize,
                 [this, &manager]
                 {
                     // The dialog answers later; the editor may be closed by then.
                     manager.savePresetInternal (&presetBox, juce::File(),
                                                 [editor = juce::Component::SafePointer<VeltoAudioProcessorEditor> (this)]
                                                 {
                                                     if (editor != nullptr)
                                                         editor->presetBox.refreshMenu();
                                                 });
                 });
    setUpButton (deleteButton, BinaryData::deleteButton_png, BinaryData::deleteButton_pngSize,
                 [this, &manager] { PresetBarActions::deleteSelectedPreset (presetBox, manager); });
    setUpButton (previousButton, BinaryData::previousButton_png, BinaryData::previousButton_pngSize,
                 [this] { PresetBarActions::selectPreviousPreset (presetBox); });
    setUpButton (nextButton, BinaryData::nextButton_png, BinaryData::nextButton_pngSize,
                 [this] { PresetBarActions::selectNextPreset (presetBox); });
}

void VeltoAudioProcessorEditor::setUpButton (OstrelSimpleButton& button, const void* imageData, int imageSize,
                                             std::function<void()> onClick)
{
    // The cache finds an image by the address of its data, so several open editors can share one
    // decoded picture.
    button.buttonImage = juce::ImageCache::getFromMemory (imageData, imageSize);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.onClick = std::move (onClick);
    addAndMakeVisible (button);
}

void VeltoAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::red); // shows only if the panel picture cannot be decoded
    background = panelPicture->withRowsDecoded (0, EditorLayout::referenceHeight);
    // Width and height are stretched separately, while the controls scale by width alone; the two
    // line up only while the window keeps the reference shape.
    g.drawImage (background, 0, 0, getWidth(), getHeight(), 0, 0, EditorLayout::referenceWidth, EditorLayout::referenceHeight);
}

void VeltoAudioProcessorEditor::resized()
{
    // A window 1021 wide gives a scale of about 0.4998.
    const auto scale = static_cast<float> (getWidth()) / static_cast<float> (EditorLayout::referenceWidth);

    // Dragging the window edge comes through here repeatedly; the settings file's save delay keeps
    // each step from being a disk write.
    settings.storeScale (static_cast<double> (scale));

    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] = {
        { driveSlider.get(), EditorLayout::driveKnob },
        { driveTypeSlider.get(), EditorLayout::driveTypeKnob },
        { postGainSlider.get(), EditorLayout::postGainKnob },
        { mixSlider.get(), EditorLayout::mixKnob },
        { &meter, EditorLayout::meter },
        { &presetBox, EditorLayout::presetSelector },
        { &saveButton, EditorLayout::saveButton },
        { &deleteButton, EditorLayout::deleteButton },
        { &previousButton, EditorLayout::previousButton },
        { &nextButton, EditorLayout::nextButton },
    };

    // Every control keeps its reference bounds; one transform places and scales it.
    for (const auto& [control, bounds] : layout)
    {
        // The transform works from the editor's top left corner, so it scales positions as well as
        // sizes: at 0.5 the drive knob's 320, 239, 330, 287 appears at 160, 119.5 with a size of
        // 165 by 143.5.
        control->setTransform (juce::AffineTransform::scale (scale));
        control->setBounds (bounds);
    }
}
