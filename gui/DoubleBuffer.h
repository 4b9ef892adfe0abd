#pragma once

#include <algorithm>
#include <vector>

/** One channel of audio history: a ring of S samples stored twice in a row.

    Ring position k lives at index k and again at index k + S, so any S or fewer
    consecutive samples ending at a ring position can be read as one contiguous
    run, whatever the write position.

    One thread writes (the audio thread) while another may read a window. The
    sample copies are relaxed atomic accesses: a reader that is overtaken by the
    writer may see newer samples in the oldest part of its window (tolerated, the
    result only drives a display), but it never reads a value being written. On
    the usual processors these compile to plain loads and stores. Ordering between
    the writer's samples and the reader comes from the position the writer
    publishes after a block (see AudioUIBackgroundTask).
*/
class DoubleBuffer
{
public:
    /** Makes a silent ring of the given size with the write index at 0 (allocates). */
    void allocate (int ringSize)
    {
        samples.assign (static_cast<size_t> (2 * std::max (0, ringSize)), 0.0f);
        writeIndex = 0;
    }

    /** Zeroes the history and moves the write index back to 0. */
    void clear()
    {
        std::fill (samples.begin(), samples.end(), 0.0f);
        writeIndex = 0;
    }

    /** The ring size S. */
    int size() const noexcept { return static_cast<int> (samples.size() / 2); }

    /** Where the next sample goes, in [0, S). */
    int getWriteIndex() const noexcept { return writeIndex; }

    /** The stored value at a storage index in [0, 2S): ring position index mod S. */
    float storedSample (int storageIndex) const noexcept { return loadRelaxed (samples[static_cast<size_t> (storageIndex)]); }

    /** Appends samples after the write index. More than S samples are written in
        ring-sized pieces, so only the last S of them remain. No allocation. */
    [[gnu::hot]] void write (const float* source, int numSamples) noexcept
    {
        const auto ringSize = size();

        if (ringSize == 0)
            return;

        while (numSamples > 0)
        {
            const auto pieceLength = std::min (numSamples, ringSize);
            writePiece (source, pieceLength, ringSize);
            source += pieceLength;
            numSamples -= pieceLength;
        }
    }

    /** Copies the `length` samples that end just before ring position `endPosition`,
        oldest first. Needs length <= S and endPosition in [0, S). */
    void readWindow (float* destination, int endPosition, int length) const noexcept
    {
        const auto ringSize = size();
        auto start = (endPosition - length) % ringSize;

        if (start < 0)
            start += ringSize;

        // start < S and length <= S, so the run stays inside the mirrored storage.
        const auto* run = samples.data() + start;

        for (int i = 0; i < length; ++i)
            __atomic_load (run + i, destination + i, __ATOMIC_RELAXED);
    }

private:
    void writePiece (const float* source, int numSamples, int ringSize) noexcept
    {
        auto* front = samples.data();
        auto* mirror = front + ringSize;
        const auto untilEnd = ringSize - writeIndex;

        if (numSamples > untilEnd)
        {
            storeRelaxed (front + writeIndex, source, untilEnd);
            storeRelaxed (mirror + writeIndex, source, untilEnd);
            storeRelaxed (front, source + untilEnd, numSamples - untilEnd);
            storeRelaxed (mirror, source + untilEnd, numSamples - untilEnd);
        }
        else
        {
            // A piece that ends exactly at the end of the ring is not split.
            storeRelaxed (front + writeIndex, source, numSamples);
            storeRelaxed (mirror + writeIndex, source, numSamples);
        }

        // A piece is at most S long, so one subtraction wraps the index (no division).
        writeIndex += numSamples;

        if (writeIndex >= ringSize)
            writeIndex -= ringSize;
    }

    static float loadRelaxed (const float& sample) noexcept
    {
        float value;
        __atomic_load (&sample, &value, __ATOMIC_RELAXED);
        return value;
    }

    static void storeRelaxed (float* destination, const float* source, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // A local copy: clang's __atomic_store takes a pointer to non-const.
            float value = source[i];
            __atomic_store (destination + i, &value, __ATOMIC_RELAXED);
        }
    }

    std::vector<float> samples;
    int writeIndex = 0;
};
