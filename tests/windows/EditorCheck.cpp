#include "CheckReport.h"
#include "Commands.h"
#include "HostedPlugin.h"
#include "RenderCases.h"

#include <pluginterfaces/gui/iplugview.h>

#include <windows.h>

#include <cstdint>
#include <set>

namespace vst3check
{
namespace
{
/** Runs the thread's message loop for a while: the editor paints and its timers fire. */
void pumpMessages (DWORD milliseconds)
{
    const auto end = GetTickCount() + milliseconds;
    while (GetTickCount() < end)
    {
        MSG message;
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
        Sleep (5);
    }
}

/** How many colours the window shows, read back from the screen: the editor's front-panel
    picture has thousands, a window left blank has one. */
std::size_t distinctColours (HWND window, int width, int height)
{
    auto* screen = GetDC (window);
    auto* memory = CreateCompatibleDC (screen);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    auto* bitmap = CreateDIBSection (memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::set<std::uint32_t> colours;
    if (bitmap != nullptr)
    {
        auto* previous = SelectObject (memory, bitmap);
        BitBlt (memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
        GdiFlush();
        const auto* pixels = static_cast<const std::uint32_t*> (bits);
        for (std::size_t i = 0; i < static_cast<std::size_t> (width) * static_cast<std::size_t> (height) && colours.size() < 4096; ++i)
            colours.insert (pixels[i] & 0xFFFFFFu);
        SelectObject (memory, previous);
        DeleteObject (bitmap);
    }
    DeleteDC (memory);
    ReleaseDC (window, screen);
    return colours.size();
}

const wchar_t* registerHostWindowClass()
{
    static const wchar_t* name = L"KorvaTestHostWindow";
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof (windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.lpszClassName = name;
    RegisterClassExW (&windowClass);
    return name;
}
} // namespace

int openEditor (const std::string& bundle, int times)
{
    PluginModule module (moduleInBundle (bundle));
    HostedPlugin plugin (module, renderSampleRate, maxRenderBlockSize);
    const auto* windowClass = registerHostWindowClass();
    CheckReport report;

    for (int i = 1; i <= times; ++i)
    {
        const auto round = "editor opening " + std::to_string (i);
        auto* view = plugin.editController().createView (Steinberg::Vst::ViewType::kEditor);
        if (! report.expect (view != nullptr, round + " creates a view"))
            continue;
        Steinberg::ViewRect size;
        view->getSize (&size);
        const bool supported = view->isPlatformTypeSupported (Steinberg::kPlatformTypeHWND) == Steinberg::kResultTrue;

        auto* window = CreateWindowExW (0, windowClass, L"KORVA", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                        0, 0, size.getWidth(), size.getHeight(), nullptr, nullptr,
                                        GetModuleHandleW (nullptr), nullptr);
        const bool attached = supported && window != nullptr
                              && view->attached (window, Steinberg::kPlatformTypeHWND) == Steinberg::kResultOk;
        pumpMessages (250);

        // The editor puts a window of its own into the host's.
        auto* editorWindow = window != nullptr ? GetWindow (window, GW_CHILD) : nullptr;
        RECT editorArea {};
        if (editorWindow != nullptr)
            GetClientRect (editorWindow, &editorArea);
        const bool shown = editorWindow != nullptr && IsWindowVisible (editorWindow)
                           && editorArea.right == size.getWidth() && editorArea.bottom == size.getHeight();
        const auto colours = shown ? distinctColours (editorWindow, editorArea.right, editorArea.bottom) : 0;
        const bool drawn = colours >= 256;

        const bool removed = attached && view->removed() == Steinberg::kResultOk;
        view->release();
        pumpMessages (50);
        const bool gone = window != nullptr && GetWindow (window, GW_CHILD) == nullptr;
        if (window != nullptr)
            DestroyWindow (window);

        report.expect (attached && shown && drawn && removed && gone, round,
                       std::to_string (size.getWidth()) + " x " + std::to_string (size.getHeight()) + ", "
                           + std::to_string (colours) + " colours"
                           + (attached ? "" : ", not attached") + (shown ? "" : ", no editor window of that size")
                           + (removed ? "" : ", not removed") + (gone ? "" : ", window left behind"));
    }
    return report.exitCode();
}
} // namespace vst3check
