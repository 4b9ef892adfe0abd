/*
 * Filters and copies events from a scratch sequence into the host's output buffer during one run.
 * The scratch buffer is prepared before each client run, while begin opens the host's sequence
 * once, before anything is appended. From then on the host atom's size field is the write
 * position, and the remembered capacity is the limit.
 */
#include "HostOutput.h"

#include <lv2/patch/patch.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/util.h>
#pragma GCC diagnostic pop

#include <cstring>

LV2_Atom_Sequence* ScratchSequence::prepared() noexcept
{
    // The client reads the capacity from the size, as from a host's output buffer.
    auto* sequence = get();
    sequence->atom.size = static_cast<uint32_t> (words.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
    // No URID is 0, so append ignores the buffer if the client leaves the header untouched.
    sequence->atom.type = 0;
    return sequence;
}

HostOutput::HostOutput (const LV2_URID_Map& map)
    : sequenceType (map.map (map.handle, LV2_ATOM__Sequence)),
      objectType (map.map (map.handle, LV2_ATOM__Object)),
      patchSet (map.map (map.handle, LV2_PATCH__Set))
{
}

void HostOutput::begin (LV2_Atom_Sequence* hostSequence) noexcept
{
    sequence = hostSequence;

    if (sequence == nullptr)
        return;

    // Read before the header is rewritten, because the same field then holds the used size.
    capacity = sequence->atom.size;

    // Too small for even an empty sequence's body: the header alone says "no events",
    // and nothing is appended.
    if (capacity < sizeof (LV2_Atom_Sequence_Body))
    {
        sequence->atom = { 0, sequenceType };
        sequence = nullptr;
        return;
    }

    sequence->atom = { sizeof (LV2_Atom_Sequence_Body), sequenceType };
    sequence->body = { 0, 0 };
}

void HostOutput::append (const LV2_Atom_Sequence& written, uint32_t offset) noexcept
{
    if (sequence == nullptr || written.atom.type != sequenceType)
        return;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses" // the iteration macro declares its variable in parentheses
    LV2_ATOM_SEQUENCE_FOREACH (&written, event)
    {
        if (event->body.type == objectType && reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype == patchSet)
            continue;

        const auto size = static_cast<uint32_t> (sizeof (LV2_Atom_Event) + lv2_atom_pad_size (event->body.size));

        // Both sizes count from the start of the body. With capacity 32, an empty sequence uses 8
        // and a 3-byte event takes 16 + 8 = 24, so one fits exactly. The first that does not fit
        // ends the copying, so later, smaller events are dropped too.
        if (sequence->atom.size + size > capacity)
            return;

        auto* copy = lv2_atom_sequence_end (&sequence->body, sequence->atom.size);
        // Only the real bytes are copied; the padding is counted in the size but left unwritten.
        std::memcpy (copy, event, sizeof (LV2_Atom_Event) + event->body.size);
        copy->time.frames += offset;
        sequence->atom.size += size;
    }
#pragma GCC diagnostic pop
}
