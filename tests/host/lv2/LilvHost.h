#pragma once

#include "../RealtimeGuard.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/** A small LV2 host on lilv, as jalv or a DAW would be: it loads one bundle and maps URIs.
    Single-threaded: everything runs on the test's thread. */
class LilvHost
{
public:
    explicit LilvHost (const std::string& bundlePath);
    ~LilvHost();

    LilvWorld* world() const { return lilvWorld; }
    const LilvPlugin* plugin() const { return lilvPlugin; }

    LV2_URID_Map* mapFeature() { return &mapFeatureData; }
    LV2_URID map (const std::string& uri);
    std::string unmap (LV2_URID urid) const;

    /** A URI node that the host frees with itself. */
    const LilvNode* uri (const std::string& text);

    /** What hosts give: jalv and Ardour a URID map, the block length as a 4-byte integer
        option and bounded block length; Audacity an 8-byte integer; GStreamer only the URID
        map; lv2apply nothing at all. */
    enum class BlockLengthOffer
    {
        int32Options,
        int64Options,
        uridMapOnly,
        noFeatures
    };

    /** The features to instantiate with, null-terminated; they live as long as the host. */
    const LV2_Feature* const* features (BlockLengthOffer offer = BlockLengthOffer::int32Options);

    static constexpr uint32_t blockLength = 512;

    LilvHost (const LilvHost&) = delete;
    LilvHost& operator= (const LilvHost&) = delete;

private:
    LilvWorld* lilvWorld = nullptr;
    const LilvPlugin* lilvPlugin = nullptr;
    std::vector<LilvNode*> nodes;

    std::map<std::string, LV2_URID> uridByUri;
    std::vector<std::string> uriByUrid;
    LV2_URID_Map mapFeatureData {};
    LV2_URID_Unmap unmapFeatureData {};

    int32_t maxBlock = blockLength, minBlock = 1, nominalBlock = blockLength, sequenceSize = 8192;
    int64_t maxBlockLong = blockLength, nominalBlockLong = blockLength;
    float sampleRate = 48000.0f;
    std::vector<LV2_Options_Option> int32Options, int64Options;
    std::vector<LV2_Feature> featureStorage;
    std::map<BlockLengthOffer, std::vector<const LV2_Feature*>> featureLists;
};

/** An instance of the host's plug-in with its ports connected as a host connects them:
    audio in and out, the control ports at their defaults, the atom sequences. */
class LilvTestInstance
{
public:
    struct Setup
    {
        double sampleRate = 48000.0;
        LilvHost::BlockLengthOffer offer = LilvHost::BlockLengthOffer::int32Options;

        /** Left unconnected when false, as PipeWire's filter-chain leaves the atom output. */
        bool connectAtomPorts = true, connectDesignatedPorts = true, connectParameterPorts = true;

        /** Every run's input sequence carries `notesEachRun` MIDI note-ons, as from a
            keyboard routed to the plug-in; otherwise it is empty, as in most hosts' audio
            tracks. */
        bool sendMidiEachRun = false;
        uint32_t notesEachRun = 1;

        /** The capacity the host announces for the output sequence's body: its buffer
            holds that and no more, followed by a guard the plug-in must leave alone. */
        uint32_t atomOutputCapacity = 8192 - sizeof (LV2_Atom);
    };

    LilvTestInstance (LilvHost& host, const Setup& setup);
    explicit LilvTestInstance (LilvHost& host) : LilvTestInstance (host, Setup {}) {}
    ~LilvTestInstance();

    bool isValid() const { return instance != nullptr; }
    LilvInstance* get() const { return instance; }

    /** The host's value of a control port, by symbol; setting it is what a host's generic
        control or automation does. */
    float& control (const std::string& symbol);
    uint32_t portIndex (const std::string& symbol) const;

    /** Runs `input` (per channel) through the plug-in in run() calls of `runLength`
        samples and returns the output; with `guardRules`, every call under a realtime
        guard, whose findings add up in `realtimeViolations` / `realtimeReport`. */
    std::vector<std::vector<float>> process (const std::vector<std::vector<float>>& input, uint32_t runLength,
                                             const RealtimeRules* guardRules = nullptr);

    /** The same with each call's length taken in turn from `runLengths` (repeated). */
    std::vector<std::vector<float>> process (const std::vector<std::vector<float>>& input, const std::vector<uint32_t>& runLengths,
                                             const RealtimeRules* guardRules = nullptr);

    std::size_t realtimeViolations = 0;
    std::string realtimeReport;

    /** The types of the events the plug-in wrote in `process` (objects by their object
        type), as URIs; the output must be a well-formed sequence. */
    std::vector<std::string> outputEvents;

    /** The runs in `process` after which the guard past the output sequence's capacity
        had changed: the plug-in wrote past the host's buffer. */
    std::size_t outputOverruns = 0;

    /** The state as a host saves it: the plug-in's state and, unless told otherwise (as a
        session of a host that keeps none), the control ports' values. */
    LilvState* saveState (bool withPortValues = true);

    /** Restores a saved state or preset: the plug-in's state and the port values in it. */
    void restoreState (const LilvState* state);

    static constexpr uint32_t largestRun = 16384;
    static constexpr uint32_t outputGuardBytes = 64;

    LilvTestInstance (const LilvTestInstance&) = delete;
    LilvTestInstance& operator= (const LilvTestInstance&) = delete;

private:
    LilvHost& host;
    Setup setup;
    LilvInstance* instance = nullptr;
    std::vector<uint32_t> audioInputs, audioOutputs;
    std::vector<std::vector<float>> inputBuffers, outputBuffers;
    std::map<std::string, uint32_t> controlIndices;
    std::vector<float> controls;
    std::vector<uint64_t> atomInput, atomOutput;
    LV2_URID floatType = 0;
    bool withPortValuesInState = true;
};
