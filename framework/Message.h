#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mt
{

/** A message for a node of the processing tree, addressed by a path of node names.

    The server routes it only when `deliver` is set; each node it passes raises
    `hopIndex` by one, so a node reads the segment meant for it at `path[hopIndex]`.
*/
struct Message
{
    int kind = 0;
    std::vector<std::string> path;
    int intValue = 5;
    bool boolValue = false;
    std::int64_t numberValue = 0;
    std::string text;
    int hopIndex = 0;
    bool deliver = false;
};

} // namespace mt
