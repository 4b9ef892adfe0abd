#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wparentheses", "-Wcast-align", "-Wsign-conversion")
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/urid/urid.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <atomic>
#include <memory>
#include <vector>

/** Tells an LV2 host the current value of every parameter.

    JUCE's LV2 client publishes the parameters as patch properties but only sends a value
    when it changes, so a host never learns the values the plug-in starts with or restores,
    and its patch:Get requests go unanswered. The report sends one patch:Set per parameter
    after instantiation, after every state restore and for every patch:Get, appended to
    the output sequence that the client has just written in the same run() call.

    Only the request flags are shared between threads: `requestAll` may be called from any
    thread, the rest runs on the audio thread, without allocating or locking. */
class Lv2ParameterReport
{
public:
    /** Starts with every parameter requested, so the first run reports them all. */
    Lv2ParameterReport (const LV2_URID_Map& map,
                        const juce::String& pluginUri,
                        const juce::Array<juce::AudioProcessorParameter*>& parameters);

    /** Reports every parameter in the next run. Any thread. */
    void requestAll() noexcept;

    /** Notes the patch:Get messages addressed to the plug-in in the host's input sequence
        (without a property: all parameters). Audio thread. */
    void readRequests (const LV2_Atom_Sequence* input) noexcept;

    /** Appends a patch:Set with the current value of each requested parameter to `output`.
        `capacity` is the buffer size the host gave before run(); a reply that does not fit
        stays requested and goes out in a later run. Audio thread. */
    void writeReplies (LV2_Atom_Sequence* output, uint32_t capacity) noexcept;

    /** Bytes one reply takes in a sequence: event time, object, two properties. */
    static constexpr uint32_t replySize = sizeof (LV2_Atom_Event) + sizeof (LV2_Atom_Object_Body)
                                          + 2 * (sizeof (LV2_Atom_Property_Body) + 8);

private:
    struct Entry
    {
        juce::AudioProcessorParameter* parameter;
        juce::RangedAudioParameter* ranged;
        LV2_URID property;
    };

    float currentPlainValue (const Entry& entry) const noexcept;
    bool isAddressedToPlugin (const LV2_Atom* subject) const noexcept;
    void request (const LV2_Atom* property) noexcept;
    static int64_t lastEventTime (const LV2_Atom_Sequence& sequence) noexcept;

    std::vector<Entry> entries;
    std::unique_ptr<std::atomic<bool>[]> requested;
    LV2_Atom_Forge forge;
    LV2_URID pluginUrid, atomSequence, atomObject, atomBlank, atomUrid,
        patchGet, patchSet, patchSubject, patchProperty, patchValue;
};
