/*
 * Copies events into the host's atom sequence, except patch:Set messages; begin has to come first
 * in each run, as it empties that sequence and notes the capacity append keeps to.
 */
#include "ClientOutput.h"

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wparentheses", "-Wcast-align", "-Wsign-conversion")
#include <lv2/atom/util.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
#include <lv2/patch/patch.h>

#include <cstring>

HostOutput::HostOutput (const LV2_URID_Map& map)
    : sequenceType (map.map (map.handle, LV2_ATOM__Sequence)),
      objectType (map.map (map.handle, LV2_ATOM__Object)),
      patchSet (map.map (map.handle, LV2_PATCH__Set))
{
}

[[gnu::hot]] void HostOutput::begin (LV2_Atom_Sequence* hostSequence) noexcept
{
    sequence = hostSequence;

    if (sequence == nullptr)
        return;

    // Read before the next line overwrites the field in which the host passes its capacity.
    capacity = sequence->atom.size;
    sequence->atom = { sizeof (LV2_Atom_Sequence_Body), sequenceType };
    sequence->body = { 0, 0 };
}

// The LV2 headers' iteration macro declares its variable in parentheses.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wparentheses")
void HostOutput::append (const LV2_Atom_Sequence& written) noexcept
{
    if (sequence == nullptr || written.atom.type != sequenceType)
        return;

    LV2_ATOM_SEQUENCE_FOREACH (&written, event)
    {
        if (event->body.type == objectType && reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype == patchSet)
            continue;

        // Events start on 8-byte boundaries, so a 5-byte body takes 8 bytes besides the event
        // header.
        const auto size = static_cast<uint32_t> (sizeof (LV2_Atom_Event) + lv2_atom_pad_size (event->body.size));

        // Ends at the first event that does not fit, so a smaller later one cannot overtake it.
        if (sequence->atom.size + size > capacity)
            return;

        auto* copy = lv2_atom_sequence_end (&sequence->body, sequence->atom.size);
        std::memcpy (copy, event, sizeof (LV2_Atom_Event) + event->body.size);
        sequence->atom.size += size;
    }
}
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
