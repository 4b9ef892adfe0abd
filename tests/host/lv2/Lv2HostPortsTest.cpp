// What the bundle does with the ports a host drives besides audio and parameters: the
// enabled port that bypasses it, and the event output, whose buffer the host sizes.

#include "Lv2TestSupport.h"

#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>

namespace
{
// Copies the samples from start up to, but not including, start + length of every channel. Nothing
// is clamped, so start + length must not exceed a channel's size: of 72000 samples, slice (input,
// 48000, 24000) is the last valid slice of that length.
Audio slice (const Audio& audio, size_t start, size_t length)
{
    Audio part;

    for (const auto& channel : audio)
        part.emplace_back (channel.begin() + static_cast<long> (start), channel.begin() + static_cast<long> (start + length));

    return part;
}

float peak (const Audio& audio)
{
    float largest = 0.0f;

    for (const auto& channel : audio)
        for (auto sample : channel)
            largest = std::max (largest, std::abs (sample));

    return largest;
}

size_t countOf (const std::vector<std::string>& events, const std::string& type)
{
    return static_cast<size_t> (std::count (events.begin(), events.end(), type));
}
} // namespace

TEST_F (Lv2Bundle, TheEnabledPortBypassesExactlyAndResumesWithoutAClick)
{
    struct Case
    {
        const char* what;
        uint32_t runLength;
        bool sendMidi;
    };
    const Case cases[] = {
        { "runs of the announced length, no events", LilvHost::blockLength, false },
        { "short runs with MIDI (the client's path)", 64, true },
        { "runs longer than announced (pieces)", 5000, false },
    };

    const auto input = programme (72000);
    const size_t part = 24000; // half a second each: enabled, bypassed, enabled again

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LilvTestInstance::Setup setup;
        setup.sendMidiEachRun = c.sendMidi;
        LilvTestInstance bypassed (*host, setup), alwaysOn (*host, setup);
        ASSERT_TRUE (bypassed.isValid() && alwaysOn.isValid());

        for (auto* instance : { &bypassed, &alwaysOn })
            instance->control ("predrive") = -24.0f;

        // The reference takes all 72000 samples in one call, the other instance in three. With
        // runs of 5000 the boundaries then differ: the first part ends in a short run of 4000, so
        // the second starts at sample 24000, inside the reference's run from 20000 to 24999.
        const auto reference = alwaysOn.process (input, c.runLength);
        bypassed.process (slice (input, 0, part), c.runLength);

        bypassed.control ("enabled") = 0.0f;
        // Compared without tolerance, so the bypass may neither change a value nor delay the audio
        // by even one sample.
        const auto through = bypassed.process (slice (input, part, part), c.runLength);
        EXPECT_EQ (through, slice (input, part, part)) << "bypassed, the input passes unchanged";

        bypassed.control ("enabled") = 1.0f;
        const auto resumed = bypassed.process (slice (input, 2 * part, part), c.runLength);
        const auto expected = slice (reference, 2 * part, part);

        // Processing again at once, at the level it had: no fade-in from silence, no burst
        // from state kept across the pause, and after the compressor's release the same
        // sound as an instance that was never bypassed.
        const size_t settle = 4800;
        // 480 samples are 10 ms at the programme's 48 kHz, short enough for a fade-in or a burst
        // at the switch to show in the peak.
        const auto firstMoments = slice (resumed, 0, 480), expectedMoments = slice (expected, 0, 480);
        EXPECT_GT (largestDifference (firstMoments, slice (input, 2 * part, 480)), 0.05f) << "processed, not the input";
        // The two peak limits work as a pair: more than 10 percent above the reference means a
        // burst, more than 10 percent below it a fade-in.
        EXPECT_LT (peak (firstMoments), 1.1f * peak (expectedMoments));
        EXPECT_GT (peak (firstMoments), 0.9f * peak (expectedMoments));
        EXPECT_LT (largestDifference (resumed, expected, settle), 1.0e-3f);
    }
}

TEST_F (Lv2Bundle, NoPatchSetReachesTheHostForAnyMixOfEventsAndAutomation)
{
    // The client reports parameter changes as patch:Set messages; the parameters are the
    // host's control ports, so those reports must stay inside, whatever else the host sends.
    struct Case
    {
        const char* what;
        bool sendMidi, automate;
        LilvHost::BlockLengthOffer offer;
        uint32_t runLength;
    };
    const Case cases[] = {
        { "MIDI every run, automation", true, true, LilvHost::BlockLengthOffer::int32Options, 256 },
        { "MIDI every run, no automation", true, false, LilvHost::BlockLengthOffer::int32Options, 256 },
        { "automation alone", false, true, LilvHost::BlockLengthOffer::int32Options, 256 },
        { "MIDI and automation, runs in pieces", true, true, LilvHost::BlockLengthOffer::int32Options, 1500 },
        { "MIDI and automation, no block length offered", true, true, LilvHost::BlockLengthOffer::uridMapOnly, 1024 },
    };

    const auto input = programme (24000);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LilvTestInstance::Setup setup;
        setup.sendMidiEachRun = c.sendMidi;
        setup.offer = c.offer;
        LilvTestInstance instance (*host, setup);
        ASSERT_TRUE (instance.isValid());

        size_t runs = 0;

        // Only whole runs are played, so each process call makes one run and the counter can serve
        // below as the expected number of notes. At 256 samples this gives 93 runs and leaves 192
        // samples unused.
        for (size_t start = 0; start + c.runLength <= input.front().size(); start += c.runLength, ++runs)
        {
            if (c.automate)
            {
                // The cycles have lengths 5, 6 and 7, so all three controls change from one run to
                // the next, and a combination would repeat only after 210 runs, more than the 93
                // of the longest case.
                instance.control ("mix") = static_cast<float> (runs % 5) * 25.0f;
                instance.control ("drivetype") = static_cast<float> (1 + runs % 6);
                instance.control ("postgain") = static_cast<float> (runs % 7) - 3.0f;
            }

            instance.process (slice (input, start, c.runLength), c.runLength);
        }

        EXPECT_EQ (countOf (instance.outputEvents, LV2_PATCH__Set), 0u);
        EXPECT_EQ (countOf (instance.outputEvents, "not a sequence"), 0u);
        // An output that stays empty would also pass the check for patch:Set; the notes coming
        // back show that events do get through.
        EXPECT_EQ (countOf (instance.outputEvents, LV2_MIDI__MidiEvent), c.sendMidi ? runs : 0u) << "MIDI passes through";
    }
}

TEST_F (Lv2Bundle, TheEventOutputIsNeverWrittenPastTheCapacityTheHostAnnounces)
{
    // Sixty notes a run, echoed by the client, into buffers from none to more than they need.
    const uint32_t notes = 60, eventSize = sizeof (LV2_Atom_Event) + 8;
    const auto input = programme (4 * 5000);

    // The sequence body takes 8 bytes and each note 24, so 31 is one byte short of a single note
    // and 32 just holds it. Likewise 1447 holds 59 notes and 1448 all 60.
    for (uint32_t capacity : { 0u, 4u, 8u, 16u, 31u, 32u, 200u, 256u, 1000u, notes * eventSize + 7u, notes * eventSize + 8u, 4096u })
        for (uint32_t runLength : { LilvHost::blockLength, 5000u })
        {
            SCOPED_TRACE ("capacity " + std::to_string (capacity) + ", runs of " + std::to_string (runLength));
            LilvTestInstance::Setup setup;
            setup.sendMidiEachRun = true;
            setup.notesEachRun = notes;
            setup.atomOutputCapacity = capacity;
            LilvTestInstance instance (*host, setup);
            ASSERT_TRUE (instance.isValid());
            instance.process (input, runLength);

            const auto runs = (input.front().size() + runLength - 1) / runLength;
            // The size is tested before subtracting because the arithmetic is unsigned: 4 minus 8
            // would wrap to a huge room, and all 60 notes would be expected.
            const auto room = capacity < sizeof (LV2_Atom_Sequence_Body) ? 0u : capacity - static_cast<uint32_t> (sizeof (LV2_Atom_Sequence_Body));
            EXPECT_EQ (instance.outputOverruns, 0u);
            EXPECT_EQ (countOf (instance.outputEvents, "not a sequence"), 0u);
            // The division drops a note that fits only in part: capacity 256 leaves 248 bytes,
            // which is room for 10 notes. From 60 notes on, min caps the count.
            EXPECT_EQ (countOf (instance.outputEvents, LV2_MIDI__MidiEvent), runs * std::min (notes, room / eventSize))
                << "as many notes as the buffer holds";
        }
}
