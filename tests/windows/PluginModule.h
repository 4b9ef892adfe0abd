#pragma once

#include <pluginterfaces/base/ipluginbase.h>

#include <string>

namespace vst3check
{
/** A VST3 module loaded as a host loads it: the library's entry function first
    (InitDll on Windows, ModuleEntry on Linux), then its factory; the exit function
    on destruction. Throws std::runtime_error when any step fails. */
class PluginModule
{
public:
    explicit PluginModule (const std::string& modulePath);
    ~PluginModule();

    PluginModule (const PluginModule&) = delete;
    PluginModule& operator= (const PluginModule&) = delete;

    Steinberg::IPluginFactory& factory() { return *pluginFactory; }

private:
    void* symbol (const char* name) const;

    void* handle = nullptr;
    Steinberg::IPluginFactory* pluginFactory = nullptr;
};

/** A bundle argument that names the installed bundle: KORVA.vst3 in the standard VST3
    folder (Windows only), where a host's scan finds it. */
inline const std::string installedBundle = "installed";

/** The module file inside a bundle folder, for this platform's layout. */
std::string moduleInBundle (const std::string& bundlePath);
} // namespace vst3check
