/*
 * Maps a model number to JSON text built into the binary and returns a view of it without copying.
 */
#include "ModelResources.h"

#include <BinaryData.h>

#include <cstring>
#include <stdexcept>

namespace mt
{

std::string_view embeddedModelText (int number)
{
    const char* data = nullptr;
    int size = 0;

    switch (number)
    {
        case 1: data = BinaryData::gatesRel1_json; size = BinaryData::gatesRel1_jsonSize; break;
        case 2: data = BinaryData::gatesRel2_json; size = BinaryData::gatesRel2_jsonSize; break;
        case 3: data = BinaryData::gatesRel3_json; size = BinaryData::gatesRel3_jsonSize; break;
        case 4: data = BinaryData::gatesRel4_json; size = BinaryData::gatesRel4_jsonSize; break;
        case 5: data = BinaryData::gatesRel5_json; size = BinaryData::gatesRel5_jsonSize; break;
        case 6: data = BinaryData::gatesRel6_json; size = BinaryData::gatesRel6_jsonSize; break;
        // Thrown before the data is touched, so the search below never starts from a null pointer.
        default: throw std::out_of_range ("no embedded model " + std::to_string (number));
    }

    // The text ends at its terminating NUL, or at the end of the resource if it has none.
    const auto* end = static_cast<const char*> (std::memchr (data, '\0', static_cast<size_t> (size)));
    // For a resource of 10 bytes with a NUL at offset 7 the view is 7 characters long; without a
    // NUL it covers all 10.
    return { data, end != nullptr ? static_cast<size_t> (end - data) : static_cast<size_t> (size) };
}

} // namespace mt
