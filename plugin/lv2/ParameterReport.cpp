/*
 * Keeps one entry and one request flag per parameter, paired by index, and turns raised flags into
 * patch:Set events. The constructor and requestAll raise all flags, while readRequests raises
 * those the host's patch:Get events ask for. writeReplies clears a flag as it appends the reply,
 * so repeated requests before a run merge into one. In a run, readRequests has to come before
 * writeReplies for a request to be answered in that same run.
 */
#include "ParameterReport.h"

#include "PropertyIri.h"

#include <lv2/patch/patch.h>

Lv2ParameterReport::Lv2ParameterReport (const LV2_URID_Map& map,
                                        const juce::String& pluginUri,
                                        const juce::Array<juce::AudioProcessorParameter*>& parameters)
    : requested (new std::atomic<bool>[(size_t)parameters.size()])
{
    // Every URID is resolved in the constructor, so the audio-thread methods compare integers and
    // never call the host's map function.
    const auto mapUri = [&map] (const char* uri)
    { return map.map (map.handle, uri); };

    for (auto* parameter : parameters)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        // A parameter without an ID of its own goes by its index, written as text.
        const auto id = withId != nullptr ? withId->getParameterID() : juce::String (parameter->getParameterIndex());
        entries.push_back ({ parameter,
                             dynamic_cast<juce::RangedAudioParameter*> (parameter),
                             mapUri (lv2PropertyUri (pluginUri, id).toRawUTF8()) });
    }

    for (size_t i = 0; i < entries.size(); ++i)
        requested[i] = true;

    lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (&map));
    pluginUrid = mapUri (pluginUri.toRawUTF8());
    atomSequence = mapUri (LV2_ATOM__Sequence);
    atomObject = mapUri (LV2_ATOM__Object);
    atomBlank = mapUri (LV2_ATOM__Blank);
    atomUrid = mapUri (LV2_ATOM__URID);
    patchGet = mapUri (LV2_PATCH__Get);
    patchSet = mapUri (LV2_PATCH__Set);
    patchSubject = mapUri (LV2_PATCH__subject);
    patchProperty = mapUri (LV2_PATCH__property);
    patchValue = mapUri (LV2_PATCH__value);
}

void Lv2ParameterReport::requestAll() noexcept
{
    for (size_t i = 0; i < entries.size(); ++i)
        requested[i] = true;
}

void Lv2ParameterReport::readRequests (const LV2_Atom_Sequence* input) noexcept
{
    if (input == nullptr || input->atom.type != atomSequence)
        return;

    for (auto* event = lv2_atom_sequence_begin (&input->body);
         ! lv2_atom_sequence_is_end (&input->body, input->atom.size, event);
         event = lv2_atom_sequence_next (event))
    {
        // Blank is the older atom type for objects and has the same layout, so both can be read as
        // LV2_Atom_Object.
        if (event->body.type != atomObject && event->body.type != atomBlank)
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

        if (object->body.otype != patchGet)
            continue;

        // lv2_atom_object_get leaves a pointer untouched when its key is absent, so null here
        // comes to mean "not given".
        const LV2_Atom* subject = nullptr;
        const LV2_Atom* property = nullptr;
        lv2_atom_object_get (object, patchSubject, &subject, patchProperty, &property, 0);

        if (isAddressedToPlugin (subject))
            request (property);
    }
}

void Lv2ParameterReport::writeReplies (LV2_Atom_Sequence* output, uint32_t capacity) noexcept
{
    // Only a sequence the wrapper wrote, and that fits the host's buffer, can be extended.
    if (output == nullptr || output->atom.type != atomSequence
        || lv2_atom_total_size (&output->atom) > capacity)
        return;

    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (output), capacity);
    // Setting the buffer puts the offset back to 0; moving it past the existing events makes the
    // forge append instead of overwriting them.
    forge.offset = lv2_atom_total_size (&output->atom);

    // Replies go after the wrapper's own events: a sequence must stay in time order.
    const auto time = lastEventTime (*output);
    LV2_Atom_Forge_Frame sequenceFrame;
    // With the existing sequence header as the open frame, each write below also adds its bytes to
    // that atom's size.
    lv2_atom_forge_push (&forge, &sequenceFrame, reinterpret_cast<LV2_Atom_Forge_Ref> (output));

    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Checked before the flag is cleared, so a reply without room stays requested. A reply
        // takes 72 bytes: with 100 left one is written, and the 28 remaining end the loop. The
        // capacity check at the top keeps the subtraction from wrapping.
        if (forge.size - forge.offset < replySize)
            break;

        // The flag is cleared before the value is read, so a request arriving in between raises it
        // again and is served in a later run.
        if (! requested[i].exchange (false))
            continue;

        const auto& entry = entries[i];
        LV2_Atom_Forge_Frame objectFrame;
        lv2_atom_forge_frame_time (&forge, time);
        lv2_atom_forge_object (&forge, &objectFrame, 0, patchSet);
        lv2_atom_forge_key (&forge, patchProperty);
        lv2_atom_forge_urid (&forge, entry.property);
        lv2_atom_forge_key (&forge, patchValue);
        lv2_atom_forge_float (&forge, currentPlainValue (entry));
        lv2_atom_forge_pop (&forge, &objectFrame);
    }

    lv2_atom_forge_pop (&forge, &sequenceFrame);
}

float Lv2ParameterReport::currentPlainValue (const Entry& entry) const noexcept
{
    // The same value the wrapper sends when a parameter changes.
    if (entry.ranged != nullptr)
        return entry.ranged->convertFrom0to1 (entry.ranged->getValue());

    // Without a range to convert with, the normalised value goes out as it is.
    return entry.parameter->getValue();
}

bool Lv2ParameterReport::isAddressedToPlugin (const LV2_Atom* subject) const noexcept
{
    // A message without a subject counts as meant for the plug-in.
    return subject == nullptr
           || (subject->type == atomUrid && reinterpret_cast<const LV2_Atom_URID*> (subject)->body == pluginUrid);
}

void Lv2ParameterReport::request (const LV2_Atom* property) noexcept
{
    if (property == nullptr)
    {
        requestAll();
        return;
    }

    if (property->type != atomUrid)
        return;

    const auto urid = reinterpret_cast<const LV2_Atom_URID*> (property)->body;

    // A property that matches no entry raises no flag, so it gets no reply.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].property == urid)
            requested[i] = true;
}

int64_t Lv2ParameterReport::lastEventTime (const LV2_Atom_Sequence& sequence) noexcept
{
    // An empty sequence gives 0; events at frames 0 and 64 give 64, and the replies share that
    // time.
    int64_t last = 0;

    for (auto* event = lv2_atom_sequence_begin (&sequence.body);
         ! lv2_atom_sequence_is_end (&sequence.body, sequence.atom.size, event);
         event = lv2_atom_sequence_next (event))
        last = std::max (last, event->time.frames);

    return last;
}
