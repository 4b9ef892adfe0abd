/*
 * Loads a plug-in library, runs its entry function and fetches its factory, on Windows through the
 * Win32 loader and elsewhere through dlopen. moduleInBundle() turns a bundle folder into the path
 * of the binary inside it, which the constructor then loads. The destructor releases the factory,
 * calls the exit function and unloads the library, so nothing obtained from the module may be used
 * after that.
 */
#include "PluginModule.h"

#include <stdexcept>

#if defined(_WIN32)
  #include <windows.h>
  #include <knownfolders.h>
  #include <shlobj.h>
#else
  #include <dlfcn.h>
#endif

namespace vst3check
{
namespace
{
using GetFactory = Steinberg::IPluginFactory* (*)();

#if defined(_WIN32)
/** Where hosts look for VST3 plug-ins: <Common Files>\VST3, found as hosts find it. */
std::string standardVst3Folder()
{
    PWSTR commonFiles = nullptr;
    if (FAILED (SHGetKnownFolderPath (FOLDERID_ProgramFilesCommon, 0, nullptr, &commonFiles)))
        throw std::runtime_error ("the Common Files folder is unknown");
    // The first call only measures, and with -1 the count includes the terminator: a 29-character
    // ASCII path gives 30, hence the minus one. The ANSI code page matches LoadLibraryA, which
    // receives the path later.
    const int length = WideCharToMultiByte (CP_ACP, 0, commonFiles, -1, nullptr, 0, nullptr, nullptr);
    std::string path (static_cast<size_t> (length > 0 ? length - 1 : 0), '\0');
    if (length > 0)
        WideCharToMultiByte (CP_ACP, 0, commonFiles, -1, path.data(), length, nullptr, nullptr);
    // SHGetKnownFolderPath allocates the string and leaves it to the caller to free.
    CoTaskMemFree (commonFiles);
    return path + "\\VST3";
}
#endif

std::string lastLoadError()
{
#if defined(_WIN32)
    return "Windows error " + std::to_string (GetLastError());
#else
    // dlerror() clears the message as it returns it, and gives null when no error is pending.
    const char* message = dlerror();
    return message != nullptr ? message : "unknown error";
#endif
}
} // namespace

std::string moduleInBundle (const std::string& bundlePath)
{
#if defined(_WIN32)
    // The special name is known on Windows alone; on other platforms it would be taken as an
    // ordinary folder name.
    if (bundlePath == installedBundle)
        return standardVst3Folder() + "\\KORVA.vst3\\Contents\\x86_64-win\\KORVA.vst3";
    return bundlePath + "/Contents/x86_64-win/KORVA.vst3";
#elif defined(__aarch64__)
    return bundlePath + "/Contents/aarch64-linux/KORVA.so";
#else
    return bundlePath + "/Contents/x86_64-linux/KORVA.so";
#endif
}

PluginModule::PluginModule (const std::string& modulePath)
{
#if defined(_WIN32)
    handle = LoadLibraryA (modulePath.c_str());
#else
    // RTLD_NOW resolves the library's function references at once, so a missing one fails here and
    // not in the middle of a check. RTLD_LOCAL keeps its symbols out of the lookup for libraries
    // loaded later.
    handle = dlopen (modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    if (handle == nullptr)
        throw std::runtime_error ("cannot load " + modulePath + ": " + lastLoadError());

#if defined(_WIN32)
    using InitDll = bool (*)();
    auto* entry = reinterpret_cast<InitDll> (symbol ("InitDll"));
    if (entry == nullptr || ! entry())
        throw std::runtime_error ("InitDll is missing or failed");
#else
    using ModuleEntry = bool (*) (void*);
    // On Linux the entry function takes the library's own handle as its argument.
    auto* entry = reinterpret_cast<ModuleEntry> (symbol ("ModuleEntry"));
    if (entry == nullptr || ! entry (handle))
        throw std::runtime_error ("ModuleEntry is missing or failed");
#endif

    // Asked for after the entry function has succeeded, since the module may need its set-up to
    // build the factory. The reference returned is held until the destructor.
    auto* getFactory = reinterpret_cast<GetFactory> (symbol ("GetPluginFactory"));
    if (getFactory == nullptr || (pluginFactory = getFactory()) == nullptr)
        throw std::runtime_error ("GetPluginFactory is missing or returned no factory");
}

PluginModule::~PluginModule()
{
    if (pluginFactory != nullptr)
        pluginFactory->release();

#if defined(_WIN32)
    // An exit function is optional here: if the symbol is absent, the library is simply unloaded.
    if (auto* exit = reinterpret_cast<bool (*)()> (symbol ("ExitDll")))
        exit();
    FreeLibrary (static_cast<HMODULE> (handle));
#else
    if (auto* exit = reinterpret_cast<bool (*)()> (symbol ("ModuleExit")))
        exit();
    dlclose (handle);
#endif
}

void* PluginModule::symbol (const char* name) const
{
#if defined(_WIN32)
    return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (handle), name));
#else
    return dlsym (handle, name);
#endif
}
} // namespace vst3check
