/*
 * Opens the plug-in's editor in a real window several times over and checks each round from
 * outside, through the window tree and the pixels shown. A round creates a view, attaches it to a
 * new host window, lets messages run, reads the picture back, then removes the view and looks for
 * leftovers. The rounds share one hosted plug-in, so later ones also test reopening after a close.
 * Painting and closing depend on the message loop, which runs only inside pumpMessages.
 */
#include "CheckReport.h"
#include "Commands.h"
#include "HostedPlugin.h"
#include "RenderCases.h"

#include <pluginterfaces/gui/iplugview.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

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
        // The null window takes messages for all windows of this thread, the editor's own
        // included. The queue is emptied before the clock is looked at again.
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
        Sleep (5);
    }
}

/** What the window shows, read back from the screen. */
struct Picture
{
    // The defaults describe a blank window, so a round whose editor is never read back fails the
    // drawing check.
    std::size_t colours = 0;
    double largestShare = 1.0; // of the area, taken by its most frequent colour
};

/** The editor's front-panel picture has thousands of colours and no colour covers much of
    it; a window left blank, or only the red that the editor fills in when its picture cannot
    be decoded, has one colour over most of its area. */
Picture readBack (HWND window, int width, int height)
{
    Picture picture;
    // This is the context of the window's client area, so the copy below starts at the editor's
    // top left corner.
    auto* screen = GetDC (window);
    auto* memory = CreateCompatibleDC (screen);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run from the top down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    auto* bitmap = CreateDIBSection (memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr && width > 0 && height > 0)
    {
        auto* previous = SelectObject (memory, bitmap);
        BitBlt (memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
        // GDI may batch its calls; the copy has to be finished before the pixels are read directly
        // from memory.
        GdiFlush();
        const auto* pixels = static_cast<const std::uint32_t*> (bits);
        // At 32 bits a pixel the rows have no padding, so the picture is one run of width * height
        // values.
        const auto count = static_cast<std::size_t> (width) * static_cast<std::size_t> (height);
        std::map<std::uint32_t, std::size_t> histogram;
        // The top byte of each pixel carries no colour and is masked off, or equal colours could
        // count as different.
        for (std::size_t i = 0; i < count; ++i)
            ++histogram[pixels[i] & 0xFFFFFFu];
        std::size_t largest = 0;
        for (const auto& entry : histogram)
            largest = std::max (largest, entry.second);
        picture.colours = histogram.size();
        picture.largestShare = static_cast<double> (largest) / static_cast<double> (count);
        // A bitmap cannot be deleted while it is selected into a context. `bits` belongs to the
        // bitmap and must not be read after this.
        SelectObject (memory, previous);
        DeleteObject (bitmap);
    }
    DeleteDC (memory);
    ReleaseDC (window, screen);
    return picture;
}

// Registering the same class again in one process fails and leaves the first registration in
// force, so the name returned is usable either way.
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
    // Declared after the module and therefore destroyed before it.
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
        // The order of the conditions matters: attached() is called only with a supported platform
        // type and an existing window.
        const bool attached = supported && window != nullptr
                              && view->attached (window, Steinberg::kPlatformTypeHWND) == Steinberg::kResultOk;
        pumpMessages (250);

        // The editor puts a window of its own into the host's.
        auto* editorWindow = window != nullptr ? GetWindow (window, GW_CHILD) : nullptr;
        RECT editorArea {};
        if (editorWindow != nullptr)
            GetClientRect (editorWindow, &editorArea);
        // A client rectangle starts at 0, 0, so its right and bottom are the width and height to
        // compare with the view's.
        const bool shown = editorWindow != nullptr && IsWindowVisible (editorWindow)
                           && editorArea.right == size.getWidth() && editorArea.bottom == size.getHeight();
        const auto picture = shown ? readBack (editorWindow, editorArea.right, editorArea.bottom) : Picture {};
        // A blank window has 1 colour with a share of 1.0 and fails on both counts.
        const bool drawn = picture.colours >= 256 && picture.largestShare < 0.5;

        // The view has to let go of the host window while that still exists, and before its last
        // use here, the release.
        const bool removed = attached && view->removed() == Steinberg::kResultOk;
        view->release();
        pumpMessages (50);
        // Looked up before DestroyWindow, which would take a forgotten child window down with its
        // parent and hide it.
        const bool gone = window != nullptr && GetWindow (window, GW_CHILD) == nullptr;
        if (window != nullptr)
            DestroyWindow (window);

        // One check covers the whole round; the detail names the steps that failed. The share is
        // cut to whole percent, so 0.129 prints as 12 %.
        report.expect (attached && shown && drawn && removed && gone, round,
                       std::to_string (size.getWidth()) + " x " + std::to_string (size.getHeight()) + ", "
                           + std::to_string (picture.colours) + " colours, the commonest on "
                           + std::to_string (static_cast<int> (picture.largestShare * 100.0)) + " %"
                           + (attached ? "" : ", not attached") + (shown ? "" : ", no editor window of that size")
                           + (removed ? "" : ", not removed") + (gone ? "" : ", window left behind"));
    }
    return report.exitCode();
}
} // namespace vst3check
