#include "plugin/lv2/ControlPortSync.h"
#include "plugin/lv2/Lv2Ports.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace
{
/** A processor with its five control ports, as an LV2 host connects them, and an open
    editor's writes as the host receives them. */
class ControlPorts : public ::testing::Test, private juce::AudioProcessorParameter::Listener
{
protected:
    void SetUp() override
    {
        for (const auto& port : lv2ControlPorts)
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.valueTreeState->getParameter (port.parameterId));
            ASSERT_NE (parameter, nullptr) << port.parameterId;
            parameters.push_back (parameter);
            ports[parameters.size() - 1] = parameter->convertFrom0to1 (parameter->getDefaultValue());
            connected[parameters.size() - 1] = &ports[parameters.size() - 1];
            parameter->addListener (this);
        }

        sync = std::make_unique<ControlPortSync> (parameters);
    }

    void TearDown() override
    {
        for (auto* parameter : parameters)
            parameter->removeListener (this);
    }

    static constexpr size_t mix = 2, driveType = 3, power = 4;

    float value (size_t port) const { return parameters[port]->convertFrom0to1 (parameters[port]->getValue()); }

    /** The editor's knob: what the slider attachment does. */
    void turn (size_t port, float plainValue)
    {
        editorTurning = true;
        parameters[port]->setValueNotifyingHost (parameters[port]->convertTo0to1 (plainValue));
        editorTurning = false;
    }

    void run() { sync->takeHostValues (connected.data()); }

    /** One tick of the editor's writer; the host keeps what it was sent, to deliver later. */
    std::vector<std::pair<size_t, float>> tick()
    {
        std::vector<std::pair<size_t, float>> writes;
        sync->sendEditorValues ([&writes] (size_t port, float written) { writes.emplace_back (port, written); });
        return writes;
    }

    VeltoAudioProcessor processor;
    std::vector<juce::RangedAudioParameter*> parameters;
    std::array<float, 5> ports {};
    std::array<const float*, 5> connected {};
    std::unique_ptr<ControlPortSync> sync;

    /** Changes the parameters took that did not come from the editor. */
    std::vector<std::pair<int, float>> hostChanges;

private:
    void parameterValueChanged (int index, float normalised) override
    {
        if (! editorTurning)
            hostChanges.emplace_back (index, normalised);
    }

    void parameterGestureChanged (int, bool) override {}

    bool editorTurning = false;
};

TEST_F (ControlPorts, AChangedPortReachesItsParameterOnceAsALegalValue)
{
    struct Case
    {
        size_t port;
        float written, taken;
    };
    const Case cases[] = {
        { 0, -20.0f, -20.0f },     // predrive
        { 1, 30.0f, 24.0f },       // post gain, above its range
        { mix, 50.04f, 50.0f },    // onto the 0.1 steps
        { driveType, 3.7f, 4.0f }, // an integer position
        { power, 0.3f, 0.0f },     // a switch
    };

    for (const auto& change : cases)
    {
        SCOPED_TRACE (lv2ControlPorts[change.port].symbol);
        hostChanges.clear();
        ports[change.port] = change.written;
        run();
        run();
        EXPECT_FLOAT_EQ (value (change.port), change.taken);
        EXPECT_EQ (hostChanges.size(), 1u);
    }

    EXPECT_TRUE (tick().empty()) << "the editor sent the host's own values back";
}

TEST_F (ControlPorts, PortsThatCannotBeReadChangeNothing)
{
    ports[mix] = std::numeric_limits<float>::quiet_NaN();
    ports[driveType] = std::numeric_limits<float>::infinity();
    connected[0] = nullptr;
    run();

    EXPECT_TRUE (hostChanges.empty());
    EXPECT_FLOAT_EQ (value (mix), 100.0f);
    EXPECT_FLOAT_EQ (value (driveType), 1.0f);
}

TEST_F (ControlPorts, AStateRestoredBehindUnchangedPortsIsKept)
{
    // A session saved before the control ports existed: the host restores the state and
    // leaves the ports at their defaults.
    turn (mix, 40.0f);
    run();
    EXPECT_FLOAT_EQ (value (mix), 40.0f);

    // Once an editor opens, the host is told.
    EXPECT_EQ (tick(), (std::vector<std::pair<size_t, float>> { { mix, 40.0f } }));
}

TEST_F (ControlPorts, TheEditorsWritesComingBackLateDoNotThrowTheKnobBack)
{
    turn (mix, 60.0f);
    EXPECT_EQ (tick(), (std::vector<std::pair<size_t, float>> { { mix, 60.0f } }));
    turn (mix, 70.0f);
    EXPECT_EQ (tick(), (std::vector<std::pair<size_t, float>> { { mix, 70.0f } }));

    // The host delivers the first write, then the second.
    ports[mix] = 60.0f;
    run();
    EXPECT_FLOAT_EQ (value (mix), 70.0f);
    EXPECT_TRUE (tick().empty());
    ports[mix] = 70.0f;
    run();
    EXPECT_FLOAT_EQ (value (mix), 70.0f);
    EXPECT_TRUE (tick().empty());
    EXPECT_TRUE (hostChanges.empty());

    // Answered: the host's own changes count again.
    ports[mix] = 20.0f;
    run();
    EXPECT_FLOAT_EQ (value (mix), 20.0f);
    EXPECT_TRUE (tick().empty());
}

TEST_F (ControlPorts, AWriteTheHostNeverAnswersIsRepeated)
{
    turn (0, -30.0f);
    ASSERT_EQ (tick().size(), 1u);

    for (int call = 0; call < ControlPortSync::callsToAwaitWrite; ++call)
        ASSERT_TRUE (tick().empty()) << call;

    EXPECT_EQ (tick(), (std::vector<std::pair<size_t, float>> { { 0, -30.0f } }));

    // Meanwhile the host's automation was not taken; once the port shows the write it is.
    ports[0] = -30.0f;
    run();
    ports[0] = -25.0f;
    run();
    EXPECT_FLOAT_EQ (value (0), -25.0f);
}

TEST_F (ControlPorts, ANewWriteIsAwaitedForItsOwnFullTime)
{
    // The host leaves a write unanswered for most of its wait, then the user moves on.
    turn (mix, 60.0f);
    ASSERT_EQ (tick().size(), 1u);

    for (int call = 0; call + 1 < ControlPortSync::callsToAwaitWrite; ++call)
        ASSERT_TRUE (tick().empty()) << call;

    turn (mix, 70.0f);
    EXPECT_EQ (tick(), (std::vector<std::pair<size_t, float>> { { mix, 70.0f } }));

    // The new write waits as long as the first did, however long that one had waited.
    for (int call = 0; call < ControlPortSync::callsToAwaitWrite; ++call)
    {
        ASSERT_TRUE (tick().empty()) << call;

        // The host answers the first write only now: not a change of the host's.
        if (call == ControlPortSync::callsToAwaitWrite / 2)
        {
            ports[mix] = 60.0f;
            run();
        }
    }

    EXPECT_FLOAT_EQ (value (mix), 70.0f);
    EXPECT_TRUE (hostChanges.empty());
    EXPECT_EQ (tick(), (std::vector<std::pair<size_t, float>> { { mix, 70.0f } }));
}

TEST_F (ControlPorts, ChangingBackToTheHostsValueIsNotLost)
{
    // The port holds 100; the editor goes to 50 and back to 100 before the host answers.
    turn (mix, 50.0f);
    ASSERT_EQ (tick().size(), 1u);
    turn (mix, 100.0f);
    EXPECT_EQ (tick(), (std::vector<std::pair<size_t, float>> { { mix, 100.0f } }));

    ports[mix] = 50.0f;
    run();
    ports[mix] = 100.0f;
    run();
    EXPECT_FLOAT_EQ (value (mix), 100.0f);
    EXPECT_TRUE (tick().empty());
}
} // namespace
