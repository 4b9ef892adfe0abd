#pragma once

#include <string>

/** Names the function that contains a code address in any loaded object.

    The loaded plug-in keeps its JUCE symbols hidden, so dladdr() cannot name them; this
    reads the object's own symbol table (.symtab, or .dynsym when stripped) from its file
    on first use and keeps it. Message thread only: it allocates.
*/
namespace host
{
/** The demangled function name, or "" when the address lies in no known function. */
std::string functionNameAt (const void* address);

/** "object-file +0xoffset function" for a call-stack listing. */
std::string describeAddress (const void* address);
} // namespace host
