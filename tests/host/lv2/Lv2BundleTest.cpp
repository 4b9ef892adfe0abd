// The built LV2 bundle as a generic LV2 host sees it through lilv: what its description
// tells the host, and the parameter values the plug-in reports as patch:Set messages.

#include "LilvHost.h"

#include <gtest/gtest.h>

#include <lv2/instance-access/instance-access.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace
{
constexpr auto pluginUri = "urn:vantrell:korva";
constexpr auto rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr auto rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

/** The five parameters as a host shows them: label, default, range and unit. */
struct Expected
{
    const char* label;
    float defaultValue, minimum, maximum;
    const char* unit;
};

const Expected expectedParameters[] = {
    { "PreAmp", -36.0f, -48.0f, -15.0f, LV2_UNITS__db },
    { "Post Gain", 0.0f, -24.0f, 24.0f, LV2_UNITS__db },
    { "Mix", 100.0f, 0.0f, 100.0f, LV2_UNITS__pc },
    { "Drive Switch", 1.0f, 1.0f, 6.0f, nullptr },
    { "Main Power", 1.0f, 0.0f, 1.0f, nullptr },
};

using Replies = std::vector<std::pair<std::string, float>>;

// The plug-in has no control input ports of its own to save: the state is its blob.
const void* noPortValue (const char*, void*, uint32_t* size, uint32_t* type)
{
    *size = 0;
    *type = 0;
    return nullptr;
}

class Lv2Bundle : public ::testing::Test
{
protected:
    /** The build's bundle, or another copy (an unpacked package's) named in the environment. */
    static std::string bundlePath()
    {
        const auto* other = std::getenv ("KORVA_TEST_LV2_BUNDLE");
        return other != nullptr && *other != '\0' ? other : KORVA_LV2_BUNDLE;
    }

    static void SetUpTestSuite() { host = std::make_unique<LilvHost> (bundlePath()); }
    static void TearDownTestSuite() { host.reset(); }

    void SetUp() override { ASSERT_NE (host->plugin(), nullptr) << "no " << pluginUri << " in " << bundlePath(); }

    /** The property the host finds for a parameter label among the plug-in's writable ones. */
    static std::string propertyFor (const std::string& label)
    {
        auto* properties = lilv_world_find_nodes (host->world(), host->uri (pluginUri), host->uri (LV2_PATCH__writable), nullptr);
        std::string found;

        LILV_FOREACH (nodes, i, properties)
        {
            const auto* property = lilv_nodes_get (properties, i);
            auto* name = lilv_world_get (host->world(), property, host->uri (rdfsLabel), nullptr);

            if (name != nullptr && label == lilv_node_as_string (name))
                found = lilv_node_as_uri (property);

            lilv_node_free (name);
        }

        lilv_nodes_free (properties);
        return found;
    }

    static std::string nodeUri (const LilvNode* subject, const char* predicate)
    {
        auto* value = lilv_world_get (host->world(), subject, host->uri (predicate), nullptr);
        const std::string text = value != nullptr && lilv_node_is_uri (value) ? lilv_node_as_uri (value) : "";
        lilv_node_free (value);
        return text;
    }

    /** The value of each parameter label in a block's replies, and how often it came. */
    static std::map<std::string, std::vector<float>> byLabel (const Replies& replies)
    {
        std::map<std::string, std::vector<float>> values;

        for (const auto& parameter : expectedParameters)
            for (const auto& [property, value] : replies)
                if (property == propertyFor (parameter.label))
                    values[parameter.label].push_back (value);

        return values;
    }

    static std::unique_ptr<LilvHost> host;
};

std::unique_ptr<LilvHost> Lv2Bundle::host;

/** What the plug-in may do in run() on a host's audio thread: only JUCE's LV2 client
    takes the processor's callback lock around each block (uncontended here). */
const RealtimeRules& runRules()
{
    static const RealtimeRules rules {
        { "/KORVA.lv2/" },
        { { "LV2 client: the processor's callback lock", "pthread_mutex_lock", { "juce::lv2_client::LV2PluginInstance::run(" } } }
    };
    return rules;
}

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

TEST_F (Lv2Bundle, TheProgramPresetIsNamedDefault)
{
    auto* presets = lilv_plugin_get_related (host->plugin(), host->uri (LV2_PRESETS__Preset));
    ASSERT_EQ (lilv_nodes_size (presets), 1u);

    const auto* preset = lilv_nodes_get (presets, lilv_nodes_begin (presets));
    lilv_world_load_resource (host->world(), preset);
    auto* label = lilv_world_get (host->world(), preset, host->uri (rdfsLabel), nullptr);
    ASSERT_NE (label, nullptr);
    EXPECT_STREQ (lilv_node_as_string (label), "Default");

    lilv_node_free (label);
    lilv_nodes_free (presets);
}

TEST_F (Lv2Bundle, ParametersDeclareTheirRangesAndUnits)
{
    for (const auto& parameter : expectedParameters)
    {
        SCOPED_TRACE (parameter.label);
        const auto property = propertyFor (parameter.label);
        ASSERT_FALSE (property.empty());

        const auto* subject = host->uri (property);
        auto number = [&] (const char* predicate)
        {
            auto* value = lilv_world_get (host->world(), subject, host->uri (predicate), nullptr);
            const auto result = value != nullptr ? lilv_node_as_float (value) : NAN;
            lilv_node_free (value);
            return result;
        };

        EXPECT_FLOAT_EQ (number (LV2_CORE__default), parameter.defaultValue);
        EXPECT_FLOAT_EQ (number (LV2_CORE__minimum), parameter.minimum);
        EXPECT_FLOAT_EQ (number (LV2_CORE__maximum), parameter.maximum);
        EXPECT_EQ (nodeUri (subject, LV2_UNITS__unit), parameter.unit != nullptr ? parameter.unit : "");
    }
}

TEST_F (Lv2Bundle, FirstBlockReportsEveryParameterOnce)
{
    LilvTestInstance instance (*host, 48000.0, 8192);
    ASSERT_TRUE (instance.isValid());

    const auto values = byLabel (instance.runBlock().replies);

    for (const auto& parameter : expectedParameters)
    {
        SCOPED_TRACE (parameter.label);
        ASSERT_EQ (values.count (parameter.label), 1u);
        EXPECT_EQ (values.at (parameter.label), std::vector<float> { parameter.defaultValue });
    }

    // Nothing changed and nothing was asked: the next block is quiet.
    EXPECT_TRUE (instance.runBlock().replies.empty());
}

TEST_F (Lv2Bundle, PatchGetIsAnsweredInTheSameBlockWithoutAllocatingOrLocking)
{
    LilvTestInstance instance (*host, 48000.0, 8192);
    ASSERT_TRUE (instance.isValid());
    instance.runBlock();

    const auto* guardRules = ScopedRealtimeGuard::isAvailable() ? &runRules() : nullptr;

    struct Case
    {
        const char* what;
        std::string property, subject;
        std::vector<std::string> answered;
    };
    const Case cases[] = {
        { "all properties", "", "", { "PreAmp", "Post Gain", "Mix", "Drive Switch", "Main Power" } },
        { "all, addressed to the plug-in", "", pluginUri, { "PreAmp", "Post Gain", "Mix", "Drive Switch", "Main Power" } },
        { "one property", propertyFor ("Mix"), "", { "Mix" } },
        { "another subject", "", "urn:example:other", {} },
        { "a property the plug-in does not have", std::string (pluginUri) + ":volume", "", {} },
    };

    for (const auto& getCase : cases)
    {
        SCOPED_TRACE (getCase.what);
        instance.sendGet (getCase.property, getCase.subject);
        const auto block = instance.runBlock (guardRules);
        EXPECT_EQ (block.realtimeViolations, 0u) << block.realtimeReport;

        const auto values = byLabel (block.replies);
        std::vector<std::string> answered;

        for (const auto& [label, reported] : values)
        {
            answered.push_back (label);
            EXPECT_EQ (reported.size(), 1u) << label;
        }

        auto expected = getCase.answered;
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (answered, expected);
        EXPECT_EQ (block.replies.size(), expected.size());
    }
}

TEST_F (Lv2Bundle, ReportedValuesAreThoseTheParametersTook)
{
    LilvTestInstance instance (*host, 48000.0, 8192);
    ASSERT_TRUE (instance.isValid());
    instance.runBlock();

    // What the host sends is clamped and snapped by the parameter; the report says what it became.
    instance.sendSet (propertyFor ("Mix"), 42.5f);
    instance.sendSet (propertyFor ("Drive Switch"), 3.7f);
    instance.sendSet (propertyFor ("PreAmp"), -100.0f);
    instance.sendSet (propertyFor ("Main Power"), 0.0f);
    instance.runBlock();

    instance.sendGet();
    const auto values = byLabel (instance.runBlock().replies);

    const std::map<std::string, std::vector<float>> expected {
        { "PreAmp", { -48.0f } },
        { "Post Gain", { 0.0f } },
        { "Mix", { 42.5f } },
        { "Drive Switch", { 4.0f } },
        { "Main Power", { 0.0f } },
    };
    EXPECT_EQ (values, expected);
}

TEST_F (Lv2Bundle, RestoredStateAndPresetAreReportedInFull)
{
    LilvTestInstance instance (*host, 48000.0, 8192);
    ASSERT_TRUE (instance.isValid());
    instance.runBlock();

    auto* saved = lilv_state_new_from_instance (host->plugin(), instance.get(), host->mapFeature(), nullptr, nullptr, nullptr,
                                                nullptr, noPortValue, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    ASSERT_NE (saved, nullptr);

    instance.sendSet (propertyFor ("Mix"), 20.0f);
    instance.runBlock();

    // The host restores between blocks, then hears every value, not only the changed one.
    lilv_state_restore (saved, instance.get(), nullptr, nullptr, 0, host->features());
    auto values = byLabel (instance.runBlock().replies);
    ASSERT_EQ (values.size(), 5u);
    EXPECT_EQ (values["Mix"].back(), 100.0f);
    lilv_state_free (saved);

    // The bundle's preset brings back the values of a new instance.
    instance.sendSet (propertyFor ("Mix"), 20.0f);
    instance.runBlock();

    auto* preset = lilv_state_new_from_world (host->world(), host->mapFeature(), host->uri (std::string (pluginUri) + ":preset1"));
    ASSERT_NE (preset, nullptr);
    EXPECT_STREQ (lilv_state_get_label (preset), "Default");
    lilv_state_restore (preset, instance.get(), nullptr, nullptr, 0, host->features());
    values = byLabel (instance.runBlock().replies);
    ASSERT_EQ (values.size(), 5u);
    EXPECT_EQ (values["Mix"].back(), 100.0f);
    lilv_state_free (preset);
}

TEST_F (Lv2Bundle, RepliesThatDoNotFitTheOutputWaitForTheNextBlocks)
{
    // Room for the sequence header and two replies.
    LilvTestInstance instance (*host, 48000.0, 16 + 2 * 72);
    ASSERT_TRUE (instance.isValid());

    Replies all;
    std::vector<std::size_t> perBlock;

    for (int block = 0; block < 4; ++block)
    {
        const auto replies = instance.runBlock().replies;
        perBlock.push_back (replies.size());
        all.insert (all.end(), replies.begin(), replies.end());
    }

    EXPECT_EQ (perBlock, (std::vector<std::size_t> { 2, 2, 1, 0 }));
    const auto values = byLabel (all);
    ASSERT_EQ (values.size(), 5u);

    for (const auto& parameter : expectedParameters)
        EXPECT_EQ (values.at (parameter.label), std::vector<float> { parameter.defaultValue }) << parameter.label;
}

TEST_F (Lv2Bundle, EditorOpensThroughInstanceAccessAndItsChangesReachTheHost)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        GTEST_SKIP() << "no X display (scripts/run-with-display.sh provides one)";

    LilvTestInstance instance (*host, 48000.0, 8192);
    ASSERT_TRUE (instance.isValid());

    auto* uis = lilv_plugin_get_uis (host->plugin());
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    auto* binaryPath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
    auto* bundlePath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);

    auto* library = dlopen (binaryPath, RTLD_NOW);
    ASSERT_NE (library, nullptr) << dlerror();
    auto getDescriptor = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)> (dlsym (library, "lv2ui_descriptor"));
    ASSERT_NE (getDescriptor, nullptr);
    const auto* descriptor = getDescriptor (0);
    ASSERT_NE (descriptor, nullptr);

    // As GTK and Qt hosts do: X errors are reported, not fatal. JUCE asks for window-manager
    // atoms that do not exist on a display without a window manager (Xvfb).
    const auto previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*)
                                                   { return 0; });

    const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 400, 200, 0, 0, 0);
    XFlush (display);

    std::vector<LV2_Feature> uiFeatures {
        { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance.get()) },
        { LV2_UI__parent, reinterpret_cast<void*> (parent) },
        { LV2_UI__idleInterface, nullptr },
    };
    std::vector<const LV2_Feature*> features;

    for (auto* const* feature = host->features(); *feature != nullptr; ++feature)
        features.push_back (*feature);

    for (auto& feature : uiFeatures)
        features.push_back (&feature);

    features.push_back (nullptr);

    LV2UI_Widget widget = nullptr;
    auto write = [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
    auto* handle = descriptor->instantiate (descriptor, pluginUri, bundlePath, write, nullptr, &widget, features.data());
    ASSERT_NE (handle, nullptr);
    EXPECT_NE (widget, nullptr);

    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    ASSERT_NE (idle, nullptr);
    XMapWindow (display, parent);
    XSync (display, False);

    const auto runIdle = [&]
    {
        for (int i = 0; i < 20; ++i)
        {
            EXPECT_EQ (idle->idle (handle), 0);
            usleep (5000);
        }
    };
    runIdle();
    instance.runBlock();

    // Turn the pre-drive knob up with the mouse wheel. Its centre on the 2043 x 800 panel is
    // at 485, 382; the editor shows the panel at the scale it last had on this machine.
    Window root;
    int left, top;
    unsigned int width, height, border, depth;
    ASSERT_TRUE (XGetGeometry (display, reinterpret_cast<Window> (widget), &root, &left, &top, &width, &height, &border, &depth));
    const auto scale = width / 2043.0;

    XEvent wheel {};
    wheel.xbutton.type = ButtonPress;
    wheel.xbutton.display = display;
    wheel.xbutton.window = reinterpret_cast<Window> (widget);
    wheel.xbutton.root = DefaultRootWindow (display);
    wheel.xbutton.x = static_cast<int> (485 * scale);
    wheel.xbutton.y = static_cast<int> (382 * scale);
    wheel.xbutton.button = Button4;
    wheel.xbutton.same_screen = True;

    for (int notch = 0; notch < 3; ++notch)
    {
        wheel.xbutton.time = static_cast<Time> (1000 + 100 * notch);
        XSendEvent (display, wheel.xbutton.window, True, ButtonPressMask, &wheel);
    }

    XSync (display, False);
    runIdle();

    // The host hears the change from the editor in the next block, unasked.
    const auto values = byLabel (instance.runBlock().replies);
    ASSERT_EQ (values.count ("PreAmp"), 1u) << "the editor's change was not reported";
    const auto turnedTo = values.at ("PreAmp").back();
    EXPECT_GT (turnedTo, -36.0f) << "editor " << width << " x " << height;
    EXPECT_LE (turnedTo, -15.0f);

    instance.sendGet (propertyFor ("PreAmp"));
    EXPECT_EQ (byLabel (instance.runBlock().replies).at ("PreAmp"), std::vector<float> { turnedTo });

    descriptor->cleanup (handle);
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
    XSetErrorHandler (previousHandler);
    lilv_free (binaryPath);
    lilv_free (bundlePath);
    lilv_uis_free (uis);
}
} // namespace
