#pragma once

#include <string_view>

namespace mt
{

/** The text of embedded model file `number` (1 to 6), up to its terminating NUL. */
std::string_view embeddedModelText (int number);

} // namespace mt
