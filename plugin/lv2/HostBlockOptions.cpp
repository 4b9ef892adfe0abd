/*
 * Turns the host's option array into a block length the processor can be prepared for. The array
 * is walked once, each matching value is checked and converted to a whole number, and the results
 * stay empty where nothing usable came. The choice among them, and the limits on it, are applied
 * only when the length is asked for.
 */
#include "HostBlockOptions.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
template <typename Number>
std::optional<Number> read (const LV2_Options_Option& option)
{
    if (option.size != sizeof (Number))
        return std::nullopt;

    // Copied bytewise, since the option's untyped pointer promises no alignment for Number.
    Number value;
    std::memcpy (&value, option.value, sizeof (Number));
    return value;
}

std::optional<int64_t> readPositiveInteger (const LV2_Options_Option& option, const LV2_URID_Map& map)
{
    const auto type = [&map] (const char* uri) { return map.map (map.handle, uri); };
    std::optional<double> number;

    if (option.type == type (LV2_ATOM__Int))
        number = read<int32_t> (option);
    else if (option.type == type (LV2_ATOM__Long))
        number = read<int64_t> (option);
    else if (option.type == type (LV2_ATOM__Float))
        number = read<float> (option);
    else if (option.type == type (LV2_ATOM__Double))
        number = read<double> (option);

    // Below 2^62, so that the conversion cannot overflow.
    if (! number.has_value() || ! (*number >= 1.0 && *number < 4.6e18))
        return std::nullopt;

    return static_cast<int64_t> (std::floor (*number));
}
} // namespace

HostBlockOptions HostBlockOptions::read (const LV2_Options_Option* options, const LV2_URID_Map& map)
{
    HostBlockOptions result;

    if (options == nullptr)
        return result;

    const auto maxKey = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);
    const auto nominalKey = map.map (map.handle, LV2_BUF_SIZE__nominalBlockLength);

    // The list ends at an entry with both key 0 and a null value. If a key is repeated, the last
    // entry wins, even when it is unreadable and empties the result.
    for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
    {
        if (option->value == nullptr || option->context != LV2_OPTIONS_INSTANCE)
            continue;

        if (option->key == maxKey)
            result.maxBlockLength = readPositiveInteger (*option, map);
        else if (option->key == nominalKey)
            result.nominalBlockLength = readPositiveInteger (*option, map);
    }

    return result;
}

uint32_t HostBlockOptions::lengthToPrepare() const noexcept
{
    // A given maximum hides the nominal length: 16384 with a nominal 512 yields 8192, not 512.
    const auto length = maxBlockLength.value_or (nominalBlockLength.value_or (defaultLength));
    return static_cast<uint32_t> (std::clamp<int64_t> (length, 1, largestPrepared));
}
