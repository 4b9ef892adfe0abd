#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Reads a state tree (host state or preset file) written with juce::ValueTree::writeToStream.

    Gives the same tree as juce::ValueTree::readFromData for any well-formed data and for data
    that is merely cut short, except that a number stored as NaN reads as +infinity (the
    library's conversion of a NaN to text, which it makes of ids and when comparing values,
    is undefined behaviour). Damaged data cannot make it loop, allocate or recurse beyond what
    the data's own size allows: reading stops where a count or length claims more bytes than
    remain, where nesting goes deeper than any state this plug-in writes, or where a name or
    text is not valid UTF-8 (the library would read it as other text, and the tree would not
    read back the same after being saved), and the tree
    holds whatever was read before that point. Returns an invalid tree when the data is empty
    or its first string (the tree type) is empty. */
juce::ValueTree readStateTree (const void* data, size_t sizeInBytes);

namespace state_tree_reader_detail
{
/** The number of leading bytes that are safe to hand to the library's reader. */
size_t safePrefixLength (const void* data, size_t sizeInBytes);

/** Nesting of trees and arrays deeper than this is cut off. */
constexpr int maxNestingDepth = 32;
} // namespace state_tree_reader_detail
