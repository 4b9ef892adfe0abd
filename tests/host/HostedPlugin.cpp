#include "HostedPlugin.h"

#include <cstdlib>
#include <stdexcept>

// The build passes the locations of the bundles it made; KORVA_TEST_VST3_BUNDLE and
// KORVA_TEST_LV2_BUNDLE in the environment name other copies (an unpacked package's).
#ifndef KORVA_VST3_BUNDLE
 #error "KORVA_VST3_BUNDLE must name the built KORVA.vst3"
#endif
#ifndef KORVA_LV2_BUNDLE
 #error "KORVA_LV2_BUNDLE must name the built KORVA.lv2"
#endif

namespace host
{
namespace
{
constexpr const char* lv2Uri = "urn:vantrell:korva";

PluginHost* currentHost = nullptr;

juce::String bundleLocation (const char* environmentVariable, const char* builtBundle)
{
    if (const auto* chosen = std::getenv (environmentVariable); chosen != nullptr && *chosen != '\0')
        return juce::String::fromUTF8 (chosen);

    return builtBundle;
}
} // namespace

std::string formatName (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

PluginHost::PluginHost()
{
    formats.addDefaultFormats();
    currentHost = this;
}

PluginHost::~PluginHost() { currentHost = nullptr; }

PluginHost& PluginHost::instance()
{
    if (currentHost == nullptr)
        throw std::logic_error ("no PluginHost: main creates it");

    return *currentHost;
}

juce::AudioPluginFormat& PluginHost::formatFor (Format format)
{
    const juce::String wanted = format == Format::vst3 ? "VST3" : "LV2";

    for (auto* candidate : formats.getFormats())
        if (candidate->getName() == wanted)
            return *candidate;

    throw std::runtime_error ("this JUCE build hosts no " + wanted.toStdString() + " plug-ins");
}

juce::PluginDescription PluginHost::describe (Format format)
{
    auto& pluginFormat = formatFor (format);
    juce::String location;

    if (format == Format::vst3)
    {
        location = bundleLocation ("KORVA_TEST_VST3_BUNDLE", KORVA_VST3_BUNDLE);
    }
    else
    {
        // The LV2 host finds plug-ins by URI in the folders it has been shown; show it
        // the build's folder instead of installing the bundle.
        if (! lv2FolderScanned)
        {
            const auto bundleFolder = juce::File (bundleLocation ("KORVA_TEST_LV2_BUNDLE", KORVA_LV2_BUNDLE)).getParentDirectory();
            pluginFormat.searchPathsForPlugins (juce::FileSearchPath (bundleFolder.getFullPathName()), false);
            lv2FolderScanned = true;
        }

        location = lv2Uri;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    pluginFormat.findAllTypesForFile (found, location);

    if (found.size() != 1)
        throw std::runtime_error (formatName (format) + ": expected one plug-in in " + location.toStdString()
                                  + ", found " + std::to_string (found.size()));

    return *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::load (Format format, double sampleRate, int blockSize)
{
    const auto description = describe (format);
    juce::String error;
    auto plugin = formats.createPluginInstance (description, sampleRate, blockSize, error);

    if (plugin == nullptr)
        throw std::runtime_error (formatName (format) + ": could not create an instance: " + error.toStdString());

    return plugin;
}

juce::String hostedParameterId (Format format, const juce::String& parameterId)
{
    if (format == Format::vst3)
    {
        // The VST3 client hashes the ID and clears the top bit, as some hosts need.
        const auto hash = static_cast<juce::uint32> (parameterId.hashCode()) & 0x7fffffffu;
        return juce::String (hash);
    }

    // Each parameter is an LV2 control port, named by its symbol; the LV2 host marks a
    // control port's parameter with "sym:".
    return "sym:" + (parameterId == "poweR power" ? juce::String ("power") : parameterId);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, Format format, const juce::String& parameterId)
{
    const auto wanted = hostedParameterId (format, parameterId);

    for (auto* parameter : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == wanted)
                return parameter;

    return nullptr;
}

void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace host
