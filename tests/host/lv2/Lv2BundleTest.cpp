// The built LV2 bundle as a generic LV2 host sees it through lilv: what its description
// tells the host, how it runs with the features and port connections real hosts give, and
// how its control ports, state and editor agree.

#include "Lv2TestSupport.h"

#include <gtest/gtest.h>

#include <lv2/instance-access/instance-access.h>
#include <lv2/patch/patch.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <set>
#include <unistd.h>

namespace
{
constexpr auto rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr auto rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

/** The five parameters as a host shows them. */
struct Expected
{
    const char* symbol;
    const char* name;
    float defaultValue, minimum, maximum;
    const char* unit;
};

const Expected expectedControls[] = {
    { "predrive", "PreAmp", -36.0f, -48.0f, -15.0f, LV2_UNITS__db },
    { "postgain", "Post Gain", 0.0f, -24.0f, 24.0f, LV2_UNITS__db },
    { "mix", "Mix", 100.0f, 0.0f, 100.0f, LV2_UNITS__pc },
    { "drivetype", "Drive Switch", 1.0f, 1.0f, 6.0f, nullptr },
    { "power", "Main Power", 1.0f, 0.0f, 1.0f, nullptr },
};

TEST_F (Lv2Bundle, DescriptionFilesThePluginAsACompressorWithAnAuthorAndNoEmptyMailbox)
{
    auto* types = lilv_plugin_get_value (host->plugin(), host->uri (rdfType));
    EXPECT_TRUE (lilv_nodes_contains (types, host->uri (LV2_CORE__CompressorPlugin)));
    lilv_nodes_free (types);

    auto* author = lilv_plugin_get_author_name (host->plugin());
    ASSERT_NE (author, nullptr);
    EXPECT_STREQ (lilv_node_as_string (author), "Vantrell");
    lilv_node_free (author);

    // An empty mailbox IRI resolves to the description file's own path in every host.
    auto* mailbox = lilv_plugin_get_author_email (host->plugin());
    EXPECT_EQ (mailbox, nullptr) << lilv_node_as_string (mailbox);
    lilv_node_free (mailbox);
}

TEST_F (Lv2Bundle, TheParametersAreControlPortsWithTheirRangesUnitsAndKinds)
{
    const auto* controlPort = host->uri (LV2_CORE__ControlPort);
    const auto* inputPort = host->uri (LV2_CORE__InputPort);

    for (const auto& expected : expectedControls)
    {
        SCOPED_TRACE (expected.symbol);
        const auto* p = port (expected.symbol);
        ASSERT_NE (p, nullptr);
        EXPECT_TRUE (lilv_port_is_a (host->plugin(), p, controlPort));
        EXPECT_TRUE (lilv_port_is_a (host->plugin(), p, inputPort));

        auto* name = lilv_port_get_name (host->plugin(), p);
        EXPECT_STREQ (lilv_node_as_string (name), expected.name);
        lilv_node_free (name);

        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range (host->plugin(), p, &defaultValue, &minimum, &maximum);
        ASSERT_TRUE (defaultValue != nullptr && minimum != nullptr && maximum != nullptr);
        EXPECT_FLOAT_EQ (lilv_node_as_float (defaultValue), expected.defaultValue);
        EXPECT_FLOAT_EQ (lilv_node_as_float (minimum), expected.minimum);
        EXPECT_FLOAT_EQ (lilv_node_as_float (maximum), expected.maximum);
        lilv_node_free (defaultValue);
        lilv_node_free (minimum);
        lilv_node_free (maximum);

        auto* unit = lilv_port_get (host->plugin(), p, host->uri (LV2_UNITS__unit));
        EXPECT_EQ (unit != nullptr ? std::string (lilv_node_as_uri (unit)) : "", expected.unit != nullptr ? expected.unit : "");
        lilv_node_free (unit);
    }

    const auto* driveType = port ("drivetype");
    EXPECT_TRUE (hasProperty (driveType, LV2_CORE__integer));
    EXPECT_TRUE (hasProperty (driveType, LV2_CORE__enumeration));
    auto* positions = lilv_port_get_scale_points (host->plugin(), driveType);
    ASSERT_NE (positions, nullptr);
    std::map<float, std::string> labels;

    LILV_FOREACH (scale_points, i, positions)
    {
        const auto* point = lilv_scale_points_get (positions, i);
        labels[lilv_node_as_float (lilv_scale_point_get_value (point))] = lilv_node_as_string (lilv_scale_point_get_label (point));
    }

    lilv_scale_points_free (positions);
    EXPECT_EQ (labels, (std::map<float, std::string> { { 1.0f, "1 (ratio 2:1)" }, { 2.0f, "2 (ratio 3:1)" }, { 3.0f, "3 (ratio 4:1)" },
                                                       { 4.0f, "4 (ratio 6:1)" }, { 5.0f, "5 (ratio 8:1)" }, { 6.0f, "6 (ratio 10:1)" } }));

    EXPECT_TRUE (hasProperty (port ("power"), LV2_CORE__toggled));

    // One truth: no patch properties beside the ports.
    auto* properties = lilv_world_find_nodes (host->world(), host->uri (pluginUri), host->uri (LV2_PATCH__writable), nullptr);
    EXPECT_EQ (lilv_nodes_size (properties), 0u);
    lilv_nodes_free (properties);
}

TEST_F (Lv2Bundle, NoFeatureIsRequiredAndEveryNonAudioPortIsOptional)
{
    auto* required = lilv_plugin_get_required_features (host->plugin());
    std::set<std::string> uris;

    LILV_FOREACH (nodes, i, required)
        uris.insert (lilv_node_as_uri (lilv_nodes_get (required, i)));

    lilv_nodes_free (required);
    EXPECT_TRUE (uris.empty());

    for (const auto* symbol : { "in", "out", "latency", "freeWheeling", "enabled" })
    {
        const auto* p = port (symbol);
        ASSERT_NE (p, nullptr) << symbol;
        EXPECT_TRUE (hasProperty (p, LV2_CORE__connectionOptional)) << symbol;
    }
}

TEST_F (Lv2Bundle, TheDefaultPresetRestoresANewInstancesStateAndPortValues)
{
    auto* presets = lilv_plugin_get_related (host->plugin(), host->uri (LV2_PRESETS__Preset));
    ASSERT_EQ (lilv_nodes_size (presets), 1u);
    const auto* presetNode = lilv_nodes_get (presets, lilv_nodes_begin (presets));
    lilv_world_load_resource (host->world(), presetNode);
    auto* preset = lilv_state_new_from_world (host->world(), host->mapFeature(), presetNode);
    lilv_nodes_free (presets);
    ASSERT_NE (preset, nullptr);
    EXPECT_STREQ (lilv_state_get_label (preset), "Default");

    LilvTestInstance changed (*host);
    ASSERT_TRUE (changed.isValid());
    changed.control ("mix") = 30.0f;
    changed.control ("drivetype") = 5.0f;
    changed.process (programme (4800), LilvHost::blockLength);

    changed.restoreState (preset);
    lilv_state_free (preset);

    for (const auto& expected : expectedControls)
        EXPECT_FLOAT_EQ (changed.control (expected.symbol), expected.defaultValue) << expected.symbol;

    // The host's ports and the plug-in agree: it sounds as a new instance does, after the
    // ramps from the old settings.
    LilvTestInstance fresh (*host);
    const auto input = programme (48000);
    const auto restored = changed.process (input, LilvHost::blockLength);
    const auto expected = fresh.process (input, LilvHost::blockLength);
    EXPECT_LT (largestDifference (restored, expected, 24000), 1.0e-4f);
}

TEST_F (Lv2Bundle, HostsThatOfferTheBlockLengthInAnyWayOrNotAtAllGetTheSameAudio)
{
    const auto input = programme();
    LilvTestInstance reference (*host);
    ASSERT_TRUE (reference.isValid());
    const auto expected = reference.process (input, LilvHost::blockLength);

    struct Case
    {
        const char* what;
        LilvHost::BlockLengthOffer offer;
        uint32_t runLength;
    };
    const Case cases[] = {
        { "an 8-byte integer option (Audacity)", LilvHost::BlockLengthOffer::int64Options, LilvHost::blockLength },
        { "no options, no bounded block length (GStreamer)", LilvHost::BlockLengthOffer::uridMapOnly, 1024 },
        { "no features at all, one sample a run (lv2apply)", LilvHost::BlockLengthOffer::noFeatures, 1 },
        { "runs longer than the announced maximum", LilvHost::BlockLengthOffer::int32Options, 5000 },
        { "no options and runs longer than the default", LilvHost::BlockLengthOffer::uridMapOnly, LilvTestInstance::largestRun },
        { "runs of one sample", LilvHost::BlockLengthOffer::int32Options, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LilvTestInstance::Setup setup;
        setup.offer = c.offer;
        LilvTestInstance instance (*host, setup);
        ASSERT_TRUE (instance.isValid());
        EXPECT_EQ (largestDifference (instance.process (input, c.runLength), expected), 0.0f);
    }
}

TEST_F (Lv2Bundle, RunsWithAndWithoutHostEventsSoundTheSameThroughAutomation)
{
    // A run with no events from the host goes straight to the processor; one with events
    // goes through JUCE's client, which reads them. The two must not be told apart.
    const auto input = programme (48000);
    LilvTestInstance::Setup withEvents;
    withEvents.sendMidiEachRun = true;
    LilvTestInstance quiet (*host), keyboard (*host, withEvents);
    ASSERT_TRUE (quiet.isValid() && keyboard.isValid());

    for (auto* instance : { &quiet, &keyboard })
        instance->control ("predrive") = -24.0f;

    auto expected = quiet.process (input, 64);
    auto received = keyboard.process (input, 64);
    EXPECT_EQ (largestDifference (received, expected), 0.0f);

    for (auto* instance : { &quiet, &keyboard })
    {
        instance->control ("drivetype") = 5.0f;
        instance->control ("mix") = 40.0f;
        instance->control ("postgain") = 3.5f;
    }

    expected = quiet.process (input, 64);
    received = keyboard.process (input, 64);
    EXPECT_EQ (largestDifference (received, expected), 0.0f);
    EXPECT_EQ (std::count (keyboard.outputEvents.begin(), keyboard.outputEvents.end(), std::string ("not a sequence")), 0);
}

TEST_F (Lv2Bundle, PortsTheHostLeavesUnconnectedAreNeverWrittenThrough)
{
    // PipeWire's filter-chain connects the audio and control ports only.
    const auto input = programme (48000);
    LilvTestInstance connected (*host);
    const auto expected = connected.process (input, LilvHost::blockLength);

    LilvTestInstance::Setup setup;
    setup.connectAtomPorts = false;
    setup.connectDesignatedPorts = false;
    LilvTestInstance filterChain (*host, setup);
    ASSERT_TRUE (filterChain.isValid());
    EXPECT_EQ (largestDifference (filterChain.process (input, LilvHost::blockLength), expected), 0.0f);

    // Nothing but audio: the parameters keep their values.
    setup.connectParameterPorts = false;
    LilvTestInstance audioOnly (*host, setup);
    ASSERT_TRUE (audioOnly.isValid());
    EXPECT_EQ (largestDifference (audioOnly.process (input, LilvHost::blockLength), expected), 0.0f);
}

TEST_F (Lv2Bundle, AudioPortsConnectedLateOrNotAtAllAreSafe)
{
    // A host may connect ports only after activation, run before connecting an audio port
    // (no LV2 host should, but nothing may be written through a null port), and connect
    // other buffers between runs.
    LilvHost::BlockLengthOffer offer = LilvHost::BlockLengthOffer::int32Options;
    auto* instance = lilv_plugin_instantiate (host->plugin(), 48000.0, host->features (offer));
    ASSERT_NE (instance, nullptr);
    lilv_instance_activate (instance);
    lilv_instance_run (instance, 256);

    std::vector<float> left (256, 0.25f), right (256, -0.25f), out1 (256, 7.0f), out2 (256, 7.0f);
    lilv_instance_connect_port (instance, 0, left.data());
    lilv_instance_connect_port (instance, 2, out1.data());
    lilv_instance_run (instance, 256);
    EXPECT_NE (out1[255], 7.0f) << "the connected output is written";

    lilv_instance_connect_port (instance, 1, right.data());
    lilv_instance_connect_port (instance, 3, out2.data());
    out1.assign (256, 7.0f);
    lilv_instance_connect_port (instance, 2, nullptr);
    lilv_instance_run (instance, 256);
    EXPECT_EQ (out1[0], 7.0f) << "a disconnected output is not written";
    EXPECT_NE (out2[255], 7.0f);

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

TEST_F (Lv2Bundle, ControlPortsSetTheParametersWithoutAllocating)
{
    LilvTestInstance instance (*host);
    ASSERT_TRUE (instance.isValid());
    const auto* guardRules = ScopedRealtimeGuard::isAvailable() ? &runRules() : nullptr;
    const auto input = programme (24000);

    // Mix 0: after the 50 ms ramps the output is the input.
    instance.control ("mix") = 0.0f;
    const auto dry = instance.process (input, LilvHost::blockLength, guardRules);
    EXPECT_LT (largestDifference (dry, input, 4800), 1.0e-6f);
    EXPECT_EQ (instance.realtimeViolations, 0u) << instance.realtimeReport;

    // Power off: the input, whatever the mix.
    instance.control ("mix") = 100.0f;
    instance.control ("power") = 0.0f;
    EXPECT_LT (largestDifference (instance.process (input, LilvHost::blockLength, guardRules), input, 4800), 1.0e-6f);

    // The drive type and levels change the sound.
    instance.control ("power") = 1.0f;
    const auto typeOne = instance.process (input, LilvHost::blockLength, guardRules);
    instance.control ("drivetype") = 6.0f;
    instance.control ("predrive") = -20.0f;
    const auto typeSix = instance.process (input, LilvHost::blockLength, guardRules);
    EXPECT_GT (largestDifference (typeOne, typeSix, 4800), 0.05f);
    EXPECT_EQ (instance.realtimeViolations, 0u) << instance.realtimeReport;

    // The changes are the host's own: no patch messages about properties the plug-in
    // does not declare (hosts warn about each), and the output stays a sequence.
    EXPECT_EQ (std::count (instance.outputEvents.begin(), instance.outputEvents.end(), std::string (LV2_PATCH__Set)), 0);
    EXPECT_EQ (std::count (instance.outputEvents.begin(), instance.outputEvents.end(), std::string ("not a sequence")), 0);
}

TEST_F (Lv2Bundle, ASavedSessionRestoresPortsAndSoundTogether)
{
    const auto input = programme (48000);

    // What a host saves: the state and the port values.
    LilvTestInstance original (*host);
    original.control ("mix") = 30.0f;
    original.control ("drivetype") = 4.0f;
    original.control ("postgain") = -3.0f;
    original.process (input, LilvHost::blockLength);
    auto* session = original.saveState();
    ASSERT_NE (session, nullptr);

    // Reopened: a new instance restored before its first block sounds as one set up with
    // those values from the start.
    LilvTestInstance reopened (*host);
    reopened.restoreState (session);
    EXPECT_FLOAT_EQ (reopened.control ("mix"), 30.0f);
    EXPECT_FLOAT_EQ (reopened.control ("drivetype"), 4.0f);

    LilvTestInstance setUp (*host);
    setUp.control ("mix") = 30.0f;
    setUp.control ("drivetype") = 4.0f;
    setUp.control ("postgain") = -3.0f;
    EXPECT_EQ (largestDifference (reopened.process (input, LilvHost::blockLength), setUp.process (input, LilvHost::blockLength)), 0.0f);
    lilv_state_free (session);
}

TEST_F (Lv2Bundle, ASessionSavedWithoutPortValuesKeepsItsState)
{
    // A session from a host (or a bundle) that kept no port values: the state alone.
    const auto input = programme (48000);
    LilvTestInstance original (*host);
    original.control ("mix") = 30.0f;
    original.process (input, LilvHost::blockLength);
    auto* stateOnly = original.saveState (false);
    ASSERT_NE (stateOnly, nullptr);

    LilvTestInstance reopened (*host);
    reopened.restoreState (stateOnly);
    lilv_state_free (stateOnly);
    EXPECT_FLOAT_EQ (reopened.control ("mix"), 100.0f) << "the host keeps its default";

    LilvTestInstance setUp (*host);
    setUp.control ("mix") = 30.0f;
    EXPECT_EQ (largestDifference (reopened.process (input, LilvHost::blockLength), setUp.process (input, LilvHost::blockLength)), 0.0f);
}

/** The editor in an X11 window, as a host embeds it, with the UI's writes to the host's
    control ports applied as a host applies them. */
class EmbeddedEditor
{
public:
    EmbeddedEditor (LilvHost& hostToUse, LilvTestInstance& instanceToUse) : host (hostToUse), instance (instanceToUse)
    {
        display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        // As GTK and Qt hosts do: X errors are reported, not fatal. JUCE asks for window-manager
        // atoms that do not exist on a display without a window manager (Xvfb).
        previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

        uis = lilv_plugin_get_uis (host.plugin());
        const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
        binaryPath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
        bundlePath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
        library = dlopen (binaryPath, RTLD_NOW);

        if (library == nullptr)
            return;

        descriptor = reinterpret_cast<const LV2UI_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2ui_descriptor"))(0);
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 400, 200, 0, 0, 0);
        XFlush (display);
        open();
    }

    ~EmbeddedEditor()
    {
        if (display == nullptr)
            return;

        close();
        XDestroyWindow (display, parent);
        XCloseDisplay (display);
        XSetErrorHandler (previousHandler);
        lilv_free (binaryPath);
        lilv_free (bundlePath);
        lilv_uis_free (uis);
    }

    bool hasDisplay() const { return display != nullptr; }
    bool isOpen() const { return handle != nullptr; }

    void open()
    {
        instanceAccess = { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance.get()) };
        parentFeature = { LV2_UI__parent, reinterpret_cast<void*> (parent) };
        idleFeature = { LV2_UI__idleInterface, nullptr };
        mapFeature = { LV2_URID__map, host.mapFeature() };
        features = { &mapFeature, &instanceAccess, &parentFeature, &idleFeature, nullptr };

        handle = descriptor->instantiate (descriptor, pluginUri, bundlePath, write, this, &widget, features.data());
        idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        XMapWindow (display, parent);
        XSync (display, False);
        runIdle();
    }

    void close()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);

        handle = nullptr;
    }

    void runIdle()
    {
        for (int i = 0; i < 20; ++i)
        {
            idle->idle (handle);
            usleep (5000);
        }
    }

    /** Turns a knob with the mouse wheel; its centre on the 2043 x 800 panel is given. */
    void turnKnob (int panelX, int panelY, int notches)
    {
        Window root;
        int left, top;
        unsigned int width, height, border, depth;
        XGetGeometry (display, reinterpret_cast<Window> (widget), &root, &left, &top, &width, &height, &border, &depth);
        const auto scale = width / 2043.0;

        XEvent wheel {};
        wheel.xbutton.type = ButtonPress;
        wheel.xbutton.display = display;
        wheel.xbutton.window = reinterpret_cast<Window> (widget);
        wheel.xbutton.root = DefaultRootWindow (display);
        wheel.xbutton.x = static_cast<int> (panelX * scale);
        wheel.xbutton.y = static_cast<int> (panelY * scale);
        wheel.xbutton.button = Button4;
        wheel.xbutton.same_screen = True;

        for (int notch = 0; notch < notches; ++notch)
        {
            wheel.xbutton.time = static_cast<Time> (1000 + 100 * notch);
            XSendEvent (display, wheel.xbutton.window, True, ButtonPressMask, &wheel);
        }

        XSync (display, False);
        runIdle();
    }

    /** Every write the UI made: port index and value. */
    std::vector<std::pair<uint32_t, float>> writes;

private:
    static void write (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        auto& self = *static_cast<EmbeddedEditor*> (controller);

        if (protocol != 0 || size != sizeof (float))
            return;

        float value;
        std::memcpy (&value, buffer, sizeof (float));
        self.writes.emplace_back (port, value);

        // The host's control follows; run() sees it with the next block.
        for (const auto& expected : expectedControls)
            if (self.instance.portIndex (expected.symbol) == port)
                self.instance.control (expected.symbol) = value;
    }

    LilvHost& host;
    LilvTestInstance& instance;
    Display* display = nullptr;
    XErrorHandler previousHandler = nullptr;
    LilvUIs* uis = nullptr;
    char *binaryPath = nullptr, *bundlePath = nullptr;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    Window parent = 0;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    LV2_Feature instanceAccess {}, parentFeature {}, idleFeature {}, mapFeature {};
    std::vector<const LV2_Feature*> features;
};

TEST_F (Lv2Bundle, TheEditorsChangesReachTheHostsControlPorts)
{
    LilvTestInstance instance (*host);
    ASSERT_TRUE (instance.isValid());
    instance.process (programme (4800), LilvHost::blockLength);

    EmbeddedEditor editor (*host, instance);

    if (! editor.hasDisplay())
        GTEST_SKIP() << "no X display (scripts/run-with-display.sh provides one)";

    ASSERT_TRUE (editor.isOpen());
    EXPECT_TRUE (editor.writes.empty()) << "the host's values and the plug-in's agree";

    // Turn the pre-drive knob up (its centre is at 485, 382).
    editor.turnKnob (485, 382, 3);
    ASSERT_FALSE (editor.writes.empty()) << "the editor's change was not written to the host";
    std::set<uint32_t> ports;

    for (const auto& [index, value] : editor.writes)
        ports.insert (index);

    EXPECT_EQ (ports, std::set<uint32_t> { instance.portIndex ("predrive") });
    const auto turnedTo = instance.control ("predrive");
    EXPECT_GT (turnedTo, -36.0f);
    EXPECT_LE (turnedTo, -15.0f);

    // The host's value comes back in run(): the knob stays where it was turned, and
    // nothing more is written.
    instance.process (programme (4800), LilvHost::blockLength);
    editor.runIdle();
    const auto written = editor.writes.size();
    editor.runIdle();
    EXPECT_EQ (editor.writes.size(), written);

    // Host automation moves the knob; the editor does not echo it back.
    instance.control ("mix") = 55.0f;
    instance.process (programme (4800), LilvHost::blockLength);
    editor.runIdle();
    EXPECT_EQ (editor.writes.size(), written);

    // Reopened, the editor finds host and plug-in agreeing.
    editor.close();
    editor.open();
    EXPECT_EQ (editor.writes.size(), written);
    EXPECT_FLOAT_EQ (instance.control ("predrive"), turnedTo);
}
} // namespace
