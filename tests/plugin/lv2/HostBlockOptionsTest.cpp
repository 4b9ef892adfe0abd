/*
 * Checks which block length HostBlockOptions chooses from the options an LV2 host passes. Each
 * case packs its values into raw bytes, preparedFor() maps the URIs and builds the terminated
 * array, and the result of reading it is compared with the expected length. Unusable values must
 * lead to the default length, not to an error.
 */
#include "plugin/lv2/HostBlockOptions.h"

#include "TestUridMap.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
struct Option
{
    const char* key;
    const char* type;
    std::vector<unsigned char> bytes;
};

// The declared type and T are independent, so a case can pair LV2_ATOM__Int with eight bytes to
// produce a size that contradicts its type.
template <typename T>
Option option (const char* key, const char* type, T value)
{
    std::vector<unsigned char> bytes (sizeof (T));
    std::memcpy (bytes.data(), &value, sizeof (T));
    return { key, type, bytes };
}

/** The length prepared for a host that sends these options, terminated as hosts do. */
uint32_t preparedFor (const std::vector<Option>& given)
{
    TestUridMap map;
    std::vector<LV2_Options_Option> options;

    // Only the address of the bytes is stored, so the given options must outlive the read; the
    // caller's vector does.
    for (const auto& o : given)
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, map (o.key), static_cast<uint32_t> (o.bytes.size()), map (o.type), o.bytes.data() });

    // The zero key and null value mark the end. No count is passed to read(), so it depends on
    // this entry.
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
    return HostBlockOptions::read (options.data(), map.feature()).lengthToPrepare();
}

TEST (HostBlockOptions, BlockLengthsOfEveryNumberTypeInAnyOrder)
{
    const auto maxLength = LV2_BUF_SIZE__maxBlockLength;
    const auto nominal = LV2_BUF_SIZE__nominalBlockLength;
    const auto sampleRate = "http://lv2plug.in/ns/ext/parameters#sampleRate";

    struct Case
    {
        const char* what;
        std::vector<Option> options;
        uint32_t prepared;
    };
    // The maximum wins over the nominal length even when it comes later: 256, then 2048, prepares
    // 2048. The value 1 << 40 has to be limited before it is narrowed, since its low 32 bits are
    // all zero and would look like the zero case, giving the default instead of largestPrepared.
    const Case cases[] = {
        { "a 4-byte integer (Ardour, jalv)", { option (maxLength, LV2_ATOM__Int, int32_t { 1024 }) }, 1024 },
        { "an 8-byte integer (Audacity)", { option (maxLength, LV2_ATOM__Long, int64_t { 512 }) }, 512 },
        { "after other options", { option (sampleRate, LV2_ATOM__Float, 48000.0f), option (nominal, LV2_ATOM__Int, int32_t { 256 }), option (maxLength, LV2_ATOM__Long, int64_t { 2048 }) }, 2048 },
        { "a float", { option (maxLength, LV2_ATOM__Float, 300.0f) }, 300 },
        { "a double", { option (maxLength, LV2_ATOM__Double, 96.0) }, 96 },
        { "only the nominal length", { option (nominal, LV2_ATOM__Int, int32_t { 128 }) }, 128 },
        { "none", {}, HostBlockOptions::defaultLength },
        { "more than is prepared for", { option (maxLength, LV2_ATOM__Long, int64_t { 1 } << 40) }, HostBlockOptions::largestPrepared },
        { "zero", { option (maxLength, LV2_ATOM__Int, int32_t { 0 }) }, HostBlockOptions::defaultLength },
        { "negative", { option (maxLength, LV2_ATOM__Long, int64_t { -64 }) }, HostBlockOptions::defaultLength },
        { "not a number", { option (maxLength, LV2_ATOM__Double, std::nan ("")) }, HostBlockOptions::defaultLength },
        { "a size that does not fit the type", { option (maxLength, LV2_ATOM__Int, int64_t { 1024 }) }, HostBlockOptions::defaultLength },
        { "of another type", { option (maxLength, LV2_ATOM__String, int32_t { 1024 }) }, HostBlockOptions::defaultLength },
    };

    for (const auto& c : cases)
        EXPECT_EQ (preparedFor (c.options), c.prepared) << c.what;
}

TEST (HostBlockOptions, NoOptionsAtAll)
{
    TestUridMap map;
    // A null array, unlike the empty one above, has no terminator to read.
    EXPECT_EQ (HostBlockOptions::read (nullptr, map.feature()).lengthToPrepare(), HostBlockOptions::defaultLength);
}
} // namespace
