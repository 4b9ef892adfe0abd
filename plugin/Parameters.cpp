#include "Parameters.h"

namespace
{
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name,
                                                      float minimum, float maximum, float step,
                                                      float defaultValue, const char* label)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name,
                                                        juce::NormalisableRange<float> { minimum, maximum, step },
                                                        defaultValue,
                                                        juce::AudioParameterFloatAttributes().withLabel (label));
}

/** The power switch. JUCE's switch keeps whatever value a host sets, 0.3 as well as 1, and
    reports it back unchanged, while its state and the signal chain see the value rounded:
    a host that set 0.3 and then restored the saved state found 0, not its 0.3. This one
    holds exactly 0 or 1, so what the host sets, reads and restores agree. */
class PowerSwitchParameter final : public juce::AudioParameterBool
{
public:
    PowerSwitchParameter()
        : juce::AudioParameterBool (juce::ParameterID { ParameterIds::power, 0 }, "Main Power", true,
                                    juce::AudioParameterBoolAttributes().withLabel ("poweR Power"))
    {
    }

    bool get() const noexcept { return position.load() >= 0.5f; }

private:
    float getValue() const override { return position.load(); }

    void setValue (float newValue) override
    {
        position.store (newValue >= 0.5f ? 1.0f : 0.0f);
        valueChanged (get());
    }

    std::atomic<float> position { 1.0f };
};

/** The six-position drive-type switch. JUCE's float parameter counts as continuous, and its
    VST3 client reports steps for discrete parameters only, so VST3 hosts showed a 0..1
    control with no steps. This one says it is discrete with six steps; its range, values,
    text and state are the float's, so saved states and automation read the same. */
class DriveTypeParameter final : public juce::AudioParameterFloat
{
public:
    static constexpr int positions = 6;

    DriveTypeParameter()
        : juce::AudioParameterFloat (juce::ParameterID { ParameterIds::driveType, 0 }, "Drive Switch",
                                     juce::NormalisableRange<float> { 1.0f, static_cast<float> (positions), 1.0f }, 1.0f,
                                     juce::AudioParameterFloatAttributes().withLabel ("DriveType"))
    {
    }

    bool isDiscrete() const override { return true; }
    int getNumSteps() const override { return positions; }
};
} // namespace

void setPlainParameterValue (juce::AudioProcessorValueTreeState& parameters, const char* id, float plainValue)
{
    auto* parameter = parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloat (ParameterIds::preDrive, "PreAmp", -48.0f, -15.0f, 0.001f, -36.0f, "PreDrive"));
    layout.add (makeFloat (ParameterIds::postGain, "Post Gain", -24.0f, 24.0f, 0.1f, 0.0f, "PostGain"));
    layout.add (makeFloat (ParameterIds::mix, "Mix", 0.0f, 100.0f, 0.1f, 100.0f, "Mix"));
    layout.add (std::make_unique<DriveTypeParameter>());
    layout.add (std::make_unique<PowerSwitchParameter>());
    return layout;
}
