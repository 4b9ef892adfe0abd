# Sourced by the Wine checks. Wine's error channel is on in every run of the Windows check
# host, so a missing import, an unhandled exception or a damaged heap shows; the only lines
# allowed are Wine's own about what a virtual display lacks: no Vulkan, and no WinRT view
# settings (JUCE asks them whether a tablet is in use).
wine_own_errors='^[0-9a-f]+:err:(vulkan:wine_vk_init Failed to load libvulkan|combase:RoGetActivationFactory Failed to find library for L"Windows\.UI\.ViewManagement\.UIViewSettings")'
