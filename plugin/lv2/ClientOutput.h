#pragma once

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>

/** The atom sequence JUCE's LV2 client writes its events into. */
class ScratchSequence
{
public:
    LV2_Atom_Sequence* prepared() noexcept
    {
        // The client reads the capacity from the size, as from a host's output buffer.
        auto* sequence = get();
        sequence->atom.size = static_cast<uint32_t> (words.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
        sequence->atom.type = 0;
        return sequence;
    }

    LV2_Atom_Sequence* get() noexcept { return reinterpret_cast<LV2_Atom_Sequence*> (words.data()); }

private:
    std::array<uint64_t, 2048> words {};
};

/** The client's events a host is to hear, appended to the host's output sequence.

    The client reports every parameter change as a patch:Set of a patch property; the
    parameters are control ports now, and hosts warn about properties the plug-in does not
    declare, so those messages stay here. The rest (state changes, MIDI) goes out, as far
    as the host's buffer holds it. */
class HostOutput
{
public:
    explicit HostOutput (const LV2_URID_Map& map);

    /** At the start of run(): the host's buffer, its size announcing its capacity. */
    void begin (LV2_Atom_Sequence* hostSequence) noexcept;

    void append (const LV2_Atom_Sequence& written) noexcept;

private:
    const LV2_URID sequenceType, objectType, patchSet;
    LV2_Atom_Sequence* sequence = nullptr;
    uint32_t capacity = 0;
};
