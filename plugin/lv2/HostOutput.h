#pragma once

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>

/** The atom sequence JUCE's client writes its events into: a buffer of ours, so the
    client never writes into a host's buffer of unknown size.

    Its words are left unwritten until the client writes there: `prepared` writes the
    header and the client writes the sequence it reports, so nothing is read before it is
    written. An instance that never runs the client (no events from the host) keeps none
    of its pages resident. */
class ScratchSequence
{
public:
    /** Empty, its size announcing its capacity as a host's output buffer does. */
    LV2_Atom_Sequence* prepared() noexcept;

    LV2_Atom_Sequence* get() noexcept { return reinterpret_cast<LV2_Atom_Sequence*> (words.data()); }

private:
    std::array<uint64_t, 2048> words; // not zeroed, see above
};

/** The client's events a host is to hear, appended to the host's output sequence.

    The client reports every parameter change as a patch:Set of a patch property; the
    parameters are control ports, and hosts warn about properties the plug-in does not
    declare, so those messages stay here. The rest (state changes, MIDI) goes out, with
    frame times moved by the piece's offset, as far as the host's buffer holds it: an
    event that does not fit is dropped, and nothing is ever written past the capacity the
    host announced. */
class HostOutput
{
public:
    explicit HostOutput (const LV2_URID_Map& map);

    /** At the start of run(): the host's buffer (null when unconnected), its atom size
        announcing the capacity of the sequence's body. */
    void begin (LV2_Atom_Sequence* hostSequence) noexcept;

    void append (const LV2_Atom_Sequence& written, uint32_t offset) noexcept;

private:
    const LV2_URID sequenceType, objectType, patchSet;
    LV2_Atom_Sequence* sequence = nullptr;
    uint32_t capacity = 0;
};
