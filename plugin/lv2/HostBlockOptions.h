#pragma once

#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <optional>

/** The block sizes an LV2 host announces through the options feature.

    Hosts send the same option with different integer types: most as a 4-byte atom:Int,
    Audacity as an 8-byte atom:Long. Any of the atom number types is read, in any order;
    an option of another type, with a size that does not fit its type, or with a value
    below one, counts as not given. */
struct HostBlockOptions
{
    std::optional<int64_t> maxBlockLength, nominalBlockLength;

    /** `options` may be null (the host gave no options). */
    static HostBlockOptions read (const LV2_Options_Option* options, const LV2_URID_Map& map);

    /** The block length to prepare the processor for: the host's maximum, else its nominal
        length, else a default; never more than `largestPrepared`, since longer run() calls
        are processed in pieces anyway. */
    uint32_t lengthToPrepare() const noexcept;

    static constexpr uint32_t defaultLength = 4096;
    static constexpr uint32_t largestPrepared = 8192;
};
