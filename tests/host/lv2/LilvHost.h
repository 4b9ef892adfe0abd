#pragma once

#include "../RealtimeGuard.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/** A small LV2 host on lilv, as jalv or a DAW would be: it loads one bundle, maps URIs,
    gives the features such hosts give (URID map and unmap, options with the block and
    sequence sizes and the sample rate, bounded block length) and drives an instance's
    atom ports. Single-threaded: everything runs on the test's thread. */
class LilvHost
{
public:
    explicit LilvHost (const std::string& bundlePath);
    ~LilvHost();

    LilvWorld* world() const { return lilvWorld; }
    const LilvPlugin* plugin() const { return lilvPlugin; }
    const LV2_Feature* const* features() const { return featureList.data(); }

    LV2_URID_Map* mapFeature() { return &mapFeatureData; }
    LV2_URID map (const std::string& uri);
    std::string unmap (LV2_URID urid) const;

    /** A URI node that the host frees with itself. */
    const LilvNode* uri (const std::string& text);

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

    int32_t maxBlock = blockLength, minBlock = 1, nominalBlock = blockLength, sequenceSize = 0;
    float sampleRate = 48000.0f;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureStorage;
    std::vector<const LV2_Feature*> featureList;
};

/** An instance of the host's plug-in with its ports connected: silent audio in and out, the
    control ports at their defaults and the two atom sequences. */
class LilvTestInstance
{
public:
    /** `outputCapacity`: bytes the host offers the plug-in's output sequence per block. */
    LilvTestInstance (LilvHost& host, double sampleRate, uint32_t outputCapacity);
    ~LilvTestInstance();

    bool isValid() const { return instance != nullptr; }
    LilvInstance* get() const { return instance; }

    /** Queue a message for the next block. Without a property a patch:Get asks for all;
        `subject` empty leaves the subject out (the plug-in itself). */
    void sendGet (const std::string& propertyUri = {}, const std::string& subjectUri = {});
    void sendSet (const std::string& propertyUri, float value);

    struct Block
    {
        /** Every patch:Set the plug-in sent, in order: property URI and value. */
        std::vector<std::pair<std::string, float>> replies;

        /** With a guard: what the plug-in did in run() that an audio callback must not. */
        std::size_t realtimeViolations = 0;
        std::string realtimeReport;
    };

    /** Runs one block with the queued messages; with `guardRules`, under a realtime guard. */
    Block runBlock (const RealtimeRules* guardRules = nullptr);

    LilvTestInstance (const LilvTestInstance&) = delete;
    LilvTestInstance& operator= (const LilvTestInstance&) = delete;

private:
    LilvHost& host;
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    std::vector<uint64_t> inputBuffer, outputBuffer;
    uint32_t outputCapacity;
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame inputFrame {};
};
