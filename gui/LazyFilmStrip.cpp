/*
 * Hands out film strips through a registry keyed by the address of the embedded bytes, so
 * components that ask for the same data draw from one strip. Making a strip only reads its layout
 * and reserves an image; pixels are filled in when withRowsDecoded is asked for rows. If the
 * layout can't be read or a segment fails, decodeWhole drops the layout, and from then on
 * withRowsDecoded just returns the whole picture. The registry's timer sweeps out strips that only
 * the registry still refers to.
 */
#include "LazyFilmStrip.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <map>

namespace
{
/** The process's strips, each kept until nobody has held it for LazyFilmStrip::keepMilliseconds. */
class StripRegistry : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    ~StripRegistry() override { clearSingletonInstance(); }

    std::shared_ptr<LazyFilmStrip> get (const void* data, int size)
    {
        // The address alone is the key: the size counts only on the request that makes the strip.
        auto& entry = strips[data];
        if (entry.strip == nullptr)
            entry.strip = std::make_shared<LazyFilmStrip> (data, size);

        entry.lastHeld = juce::Time::getMillisecondCounter();
        if (! isTimerRunning())
            startTimer (1000);
        return entry.strip;
    }

    void releaseUnused (juce::uint32 unheldFor)
    {
        const auto now = juce::Time::getMillisecondCounter();

        for (auto it = strips.begin(); it != strips.end();)
        {
            // The registry's own pointer accounts for one use, so a count above 1 means somebody
            // else holds the strip.
            const auto held = it->second.strip.use_count() > 1;
            if (held)
                it->second.lastHeld = now;

            // Unsigned subtraction survives the counter's wrap: with lastHeld ten below 2^32 and
            // now at 5, the difference is 15 ms.
            if (! held && now - it->second.lastHeld >= unheldFor)
                it = strips.erase (it);
            else
                ++it;
        }

        if (strips.empty())
            stopTimer();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (StripRegistry)

private:
    struct Entry
    {
        std::shared_ptr<LazyFilmStrip> strip;
        juce::uint32 lastHeld = 0;
    };

    void timerCallback() override { releaseUnused (LazyFilmStrip::keepMilliseconds); }

    std::map<const void*, Entry> strips;
};

JUCE_IMPLEMENT_SINGLETON (StripRegistry)
} // namespace

std::shared_ptr<LazyFilmStrip> LazyFilmStrip::forPicture (const void* data, int size)
{
    return StripRegistry::getInstance()->get (data, size);
}

void LazyFilmStrip::releaseUnused()
{
    if (auto* registry = StripRegistry::getInstanceWithoutCreating())
        registry->releaseUnused (0);
}

LazyFilmStrip::LazyFilmStrip (const void* pictureData, int pictureSize)
    : data (pictureData), size (pictureSize),
      layout (SegmentedPng::readLayout (pictureData, static_cast<size_t> (juce::jmax (0, pictureSize))))
{
    if (! layout.has_value())
    {
        decodeWhole();
        return;
    }

    // Not cleared: a page of the picture becomes resident only when a frame on it is decoded.
    picture = juce::Image (layout->hasAlpha ? juce::Image::ARGB : juce::Image::RGB, layout->width, layout->height, false);
    decoded.assign (static_cast<size_t> (layout->segmentCount()), false);
}

void LazyFilmStrip::decodeWhole()
{
    layout.reset();
    decoded.clear();
    picture = juce::ImageCache::getFromMemory (data, size);
}

const juce::Image& LazyFilmStrip::withRowsDecoded (int top, int height)
{
    if (! layout.has_value() || height <= 0)
        return picture;

    // With 261 rows per segment, top 261 and height 261 give first = 1 and last = 521 / 261 = 1,
    // so just one segment is decoded.
    const auto first = juce::jlimit (0, layout->segmentCount() - 1, top / layout->rowsPerSegment);
    const auto last = juce::jlimit (0, layout->segmentCount() - 1, (top + height - 1) / layout->rowsPerSegment);

    for (auto segment = first; segment <= last; ++segment)
    {
        if (decoded[static_cast<size_t> (segment)])
            continue;

        if (! SegmentedPng::decodeSegment (*layout, segment, picture))
        {
            // A damaged frame: JUCE's decoder has the last word on the whole picture.
            decodeWhole();
            return picture;
        }

        // Set only after a successful decode, so a flag that is true vouches for the segment's
        // pixels.
        decoded[static_cast<size_t> (segment)] = true;
    }

    return picture;
}

int LazyFilmStrip::decodedFrameCount() const noexcept
{
    return static_cast<int> (std::count (decoded.begin(), decoded.end(), true));
}
