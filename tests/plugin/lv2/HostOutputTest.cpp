#include "plugin/lv2/HostOutput.h"

#include "TestUridMap.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t eventHeader = sizeof (LV2_Atom_Event);
constexpr uint32_t midiEventSize = eventHeader + 8; // three bytes, padded to eight
constexpr uint32_t objectEventSize = eventHeader + sizeof (LV2_Atom_Object_Body);

/** What the client wrote in one run: MIDI notes, with its patch:Set reports and a state
    message (another object) among them, as a sequence in a buffer like ScratchSequence. */
class ClientEvents
{
public:
    ClientEvents (TestUridMap& map, int notes) : words (1024, 0)
    {
        auto* sequence = get();
        sequence->atom = { sizeof (LV2_Atom_Sequence_Body), map (LV2_ATOM__Sequence) };
        sequence->body = { 0, 0 };

        for (int note = 0; note < notes; ++note)
        {
            if (note % 10 == 3)
                addObject (map (LV2_ATOM__Object), map (LV2_PATCH__Set), note);

            const uint8_t noteOn[] { 0x90, static_cast<uint8_t> (note), 100 };
            auto* event = end();
            event->time.frames = note;
            event->body = { sizeof (noteOn), map (LV2_MIDI__MidiEvent) };
            std::memcpy (event + 1, noteOn, sizeof (noteOn));
            sequence->atom.size += midiEventSize;
        }

        addObject (map (LV2_ATOM__Object), map (LV2_PATCH__Put), notes);
    }

    const LV2_Atom_Sequence* get() const { return reinterpret_cast<const LV2_Atom_Sequence*> (words.data()); }

private:
    LV2_Atom_Sequence* get() { return reinterpret_cast<LV2_Atom_Sequence*> (words.data()); }

    LV2_Atom_Event* end() { return reinterpret_cast<LV2_Atom_Event*> (reinterpret_cast<uint8_t*> (&get()->body) + get()->atom.size); }

    void addObject (LV2_URID objectType, LV2_URID otype, int64_t frames)
    {
        auto* event = end();
        event->time.frames = frames;
        event->body = { sizeof (LV2_Atom_Object_Body), objectType };
        reinterpret_cast<LV2_Atom_Object*> (&event->body)->body = { 0, otype };
        get()->atom.size += objectEventSize;
    }

    std::vector<uint64_t> words;
};

/** A host's output buffer: the atom header and exactly `capacity` bytes of body, then a
    guard the plug-in must leave alone (under AddressSanitizer, a write past the guard
    fails too). */
class HostBuffer
{
public:
    static constexpr uint32_t guardBytes = 64;
    static constexpr uint8_t guardValue = 0xa5;

    explicit HostBuffer (uint32_t capacityIn)
        : capacity (capacityIn), bytes (new uint64_t[(sizeof (LV2_Atom) + capacity + guardBytes + 7) / 8])
    {
        std::memset (bytes.get(), guardValue, sizeof (LV2_Atom) + capacity + guardBytes);
        get()->atom = { capacity, 0 };
    }

    LV2_Atom_Sequence* get() { return reinterpret_cast<LV2_Atom_Sequence*> (bytes.get()); }

    bool guardIntact() const
    {
        const auto* guard = reinterpret_cast<const uint8_t*> (bytes.get()) + sizeof (LV2_Atom) + capacity;

        for (uint32_t i = 0; i < guardBytes; ++i)
            if (guard[i] != guardValue)
                return false;

        return true;
    }

    const uint32_t capacity;

private:
    std::unique_ptr<uint64_t[]> bytes;
};

struct Received
{
    bool isSequence = false;
    std::vector<std::pair<int64_t, std::string>> events; // frame time, type (objects by their otype)
};

Received read (LV2_Atom_Sequence& sequence, uint32_t capacity, TestUridMap& map)
{
    Received received;
    received.isSequence = sequence.atom.type == map (LV2_ATOM__Sequence) && sequence.atom.size <= capacity;

    if (! received.isSequence || sequence.atom.size < sizeof (LV2_Atom_Sequence_Body))
        return received;

    const auto* body = reinterpret_cast<const uint8_t*> (&sequence.body);
    uint32_t offset = sizeof (LV2_Atom_Sequence_Body);

    while (offset + eventHeader <= sequence.atom.size)
    {
        const auto* event = reinterpret_cast<const LV2_Atom_Event*> (body + offset);
        const auto isObject = event->body.type == map (LV2_ATOM__Object);
        const auto type = isObject ? reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype : event->body.type;
        received.events.emplace_back (event->time.frames, type == map (LV2_PATCH__Set)   ? "patch:Set"
                                                          : type == map (LV2_PATCH__Put) ? "patch:Put"
                                                                                         : "midi");
        offset += eventHeader + ((event->body.size + 7u) & ~7u);
    }

    received.isSequence = offset == sequence.atom.size;
    return received;
}
} // namespace

TEST (HostOutput, ForwardsWhatFitsAndNeverWritesPastTheHostsCapacity)
{
    // Every capacity from none to more than the events need, in steps that land on and
    // between event boundaries; sixty notes in two pieces, as a run split at the client's
    // block length delivers them.
    TestUridMap map;
    const ClientEvents firstPiece (map, 60), secondPiece (map, 1);
    const uint32_t pieceOffset = 512;
    const uint32_t notesInFirst = 60;

    for (uint32_t capacity = 0; capacity <= 2048; capacity += capacity < 64 ? 1 : 13)
    {
        SCOPED_TRACE ("capacity " + std::to_string (capacity));
        HostBuffer buffer (capacity);
        HostOutput output (map.feature());
        output.begin (buffer.get());
        output.append (*firstPiece.get(), 0);
        output.append (*secondPiece.get(), pieceOffset);

        ASSERT_TRUE (buffer.guardIntact()) << "written past the announced capacity";
        const auto received = read (*buffer.get(), capacity, map);
        ASSERT_TRUE (received.isSequence);

        // The events go out in order, as many as fit, and none of the patch:Set reports.
        std::vector<std::pair<int64_t, std::string>> expected;

        for (uint32_t note = 0; note < notesInFirst; ++note)
            expected.emplace_back (note, "midi");

        expected.emplace_back (60, "patch:Put");
        expected.emplace_back (pieceOffset + 0, "midi");
        expected.emplace_back (pieceOffset + 1, "patch:Put");

        uint32_t room = capacity < sizeof (LV2_Atom_Sequence_Body) ? 0 : capacity - sizeof (LV2_Atom_Sequence_Body);
        size_t fitting = 0;

        while (fitting < expected.size())
        {
            const auto size = expected[fitting].second == "midi" ? midiEventSize : objectEventSize;

            if (size > room)
                break;

            room -= size;
            ++fitting;
        }

        // Once an event does not fit, no later one goes out, though a smaller one might
        // fit: the host hears a prefix of the client's events, in their order.
        expected.resize (fitting);

        EXPECT_EQ (received.events, expected);
    }
}

TEST (HostOutput, AnUnconnectedOutputOrOneOfAnotherTypeIsIgnored)
{
    TestUridMap map;
    const ClientEvents written (map, 4);
    HostOutput output (map.feature());
    output.begin (nullptr);
    output.append (*written.get(), 0); // nowhere to write: nothing happens

    HostBuffer buffer (256);
    output.begin (buffer.get());
    auto notASequence = *written.get();
    notASequence.atom.type = map (LV2_ATOM__Chunk);
    output.append (notASequence, 0);
    EXPECT_TRUE (buffer.guardIntact());
    const auto received = read (*buffer.get(), 256, map);
    EXPECT_TRUE (received.isSequence);
    EXPECT_TRUE (received.events.empty());
}
