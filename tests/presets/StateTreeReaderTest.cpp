#include <presets/StateTreeReader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

juce::MemoryBlock blobOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return stream.getMemoryBlock();
}

juce::ValueTree read (const Bytes& bytes)
{
    return readStateTree (bytes.data(), bytes.size());
}

/** Trees, properties and array elements in a tree: what reading it built. */
int countElements (const juce::var& value)
{
    int count = 1;

    if (const auto* array = value.getArray())
        for (const auto& element : *array)
            count += countElements (element);

    return count;
}

int countElements (const juce::ValueTree& tree)
{
    int count = 1;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        count += countElements (tree.getProperty (tree.getPropertyName (i)));

    for (const auto& child : tree)
        count += countElements (child);

    return count;
}

/** What a reader may build from data of the given size: every nesting level can at most
    fill its count with empty values once the data runs out, and counts never exceed the
    bytes that remain. */
int elementBound (size_t size)
{
    return (state_tree_reader_detail::maxNestingDepth + 2) * static_cast<int> (size);
}

int depthOf (const juce::ValueTree& tree)
{
    int deepest = 0;

    for (const auto& child : tree)
        deepest = juce::jmax (deepest, depthOf (child));

    return deepest + 1;
}

juce::ValueTree treeWithEveryKindOfValue()
{
    juce::ValueTree root ("KORVA");
    root.setProperty ("Current_Selected_Preset", "Drums", nullptr);
    root.setProperty ("Preset_Has_Been_Modified", false, nullptr);
    root.setProperty ("count", 42, nullptr);
    root.setProperty ("big", static_cast<juce::int64> (1) << 40, nullptr);
    root.setProperty ("ratio", 0.25, nullptr);
    root.setProperty ("on", true, nullptr);
    root.setProperty ("blob", juce::var (juce::MemoryBlock ("\x01\x02\x03", 3)), nullptr);
    root.setProperty ("list", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.0, false } }, nullptr);

    juce::ValueTree param ("PARAM");
    param.setProperty ("id", "mix", nullptr);
    param.setProperty ("value", 50.0f, nullptr);
    param.appendChild (juce::ValueTree ("NESTED"), nullptr);
    root.appendChild (param, nullptr);
    return root;
}
} // namespace

TEST (StateTreeReader, WellFormedDataReadsAsTheLibraryReadsIt)
{
    const auto original = treeWithEveryKindOfValue();
    const auto blob = blobOf (original);

    EXPECT_EQ (state_tree_reader_detail::safePrefixLength (blob.getData(), blob.getSize()), blob.getSize());
    EXPECT_TRUE (readStateTree (blob.getData(), blob.getSize()).isEquivalentTo (original));
}

TEST (StateTreeReader, DataCutShortStillGivesWhatWasComplete)
{
    const auto original = treeWithEveryKindOfValue();
    const auto blob = blobOf (original);
    const auto* bytes = static_cast<const char*> (blob.getData());

    // Cut just before the second property's name: the type and the first property survive.
    const juce::String secondName ("Preset_Has_Been_Modified");
    const auto* secondStart = std::search (bytes, bytes + blob.getSize(), secondName.toRawUTF8(), secondName.toRawUTF8() + secondName.length());
    ASSERT_NE (secondStart, bytes + blob.getSize());
    const auto partial = readStateTree (bytes, static_cast<size_t> (secondStart - bytes));

    ASSERT_TRUE (partial.hasType ("KORVA"));
    EXPECT_EQ (partial.getNumProperties(), 1);
    EXPECT_EQ (partial.getProperty ("Current_Selected_Preset").toString(), "Drums");
    EXPECT_EQ (partial.getNumChildren(), 0);

    // Every shorter cut reads without trouble and never builds more than it was given.
    for (size_t length = 1; length < blob.getSize(); ++length)
    {
        const auto tree = readStateTree (bytes, length);
        ASSERT_TRUE (tree.isValid()) << length;
        EXPECT_LE (countElements (tree), elementBound (length)) << length;
    }
}

TEST (StateTreeReader, DamagedCountsAndLengthsStopTheReadWhereTheyStand)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        size_t expectedSafeLength;
    };

    const Case cases[] = {
        // "X", then a property count of 2^31 - 1 with nothing after it.
        { "property count", { 'X', 0, 4, 0xff, 0xff, 0xff, 0x7f }, 2 },
        // "X", no properties, then a child count of 2^31 - 1.
        { "child count", { 'X', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f }, 3 },
        // "X", one property "p" whose value claims 2^31 - 1 bytes of binary data.
        { "value length", { 'X', 0, 1, 1, 'p', 0, 4, 0xff, 0xff, 0xff, 0x7f, 8, 1, 2 }, 6 },
        // "X", one property "p": an array claiming 16 million elements.
        { "array length", { 'X', 0, 1, 1, 'p', 0, 1, 2, 7, 4, 0, 0, 0, 1 }, 9 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (state_tree_reader_detail::safePrefixLength (c.bytes.data(), c.bytes.size()), c.expectedSafeLength);

        const auto tree = read (c.bytes);
        ASSERT_TRUE (tree.hasType ("X"));
        EXPECT_EQ (tree.getNumChildren(), 0);
        EXPECT_LE (countElements (tree), static_cast<int> (c.bytes.size()));
        EXPECT_FALSE (tree.getProperty ("p").isBinaryData());
    }
}

TEST (StateTreeReader, DeepNestingIsCutOff)
{
    // 100000 trees, each the only child of the one before: enough to exhaust the stack of a
    // reader that follows it all the way down.
    Bytes bytes;

    for (int level = 0; level < 100000; ++level)
        bytes.insert (bytes.end(), { 'T', 0, 0, 1, 1 }); // type "T", no properties, one child

    bytes.insert (bytes.end(), { 'T', 0, 0, 0 });

    const auto tree = read (bytes);
    ASSERT_TRUE (tree.hasType ("T"));
    EXPECT_EQ (depthOf (tree), state_tree_reader_detail::maxNestingDepth + 1);
}

TEST (StateTreeReader, NumbersStoredAsNaNReadAsInfinity)
{
    // The library makes text of a tree's ids and of a value compared with an earlier one of
    // the same name; its conversion of a NaN is undefined. Here "ix" is renamed "id" in the
    // bytes, so the reader meets "id" twice: first as text, then as a NaN.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    juce::ValueTree tree ("KORVA");
    tree.setProperty ("Current_Selected_Preset", nan, nullptr);
    tree.setProperty ("list", juce::Array<juce::var> { 1, nan }, nullptr);
    juce::ValueTree param ("PARAM");
    param.setProperty ("id", "postgain", nullptr);
    param.setProperty ("ix", -nan, nullptr);
    param.setProperty ("value", 50.0, nullptr);
    tree.appendChild (param, nullptr);

    const auto blob = blobOf (tree);
    Bytes bytes (static_cast<const unsigned char*> (blob.getData()), static_cast<const unsigned char*> (blob.getData()) + blob.getSize());
    const Bytes ix { 'i', 'x', 0 };
    const auto name = std::search (bytes.begin(), bytes.end(), ix.begin(), ix.end());
    ASSERT_NE (name, bytes.end());
    name[1] = 'd';

    const auto read = readStateTree (bytes.data(), bytes.size());
    const auto isPositiveInfinity = [] (const juce::var& value) {
        return value.isDouble() && std::isinf (static_cast<double> (value)) && static_cast<double> (value) > 0.0;
    };

    EXPECT_TRUE (isPositiveInfinity (read.getProperty ("Current_Selected_Preset")));
    ASSERT_EQ (read.getProperty ("list").size(), 2);
    EXPECT_EQ (static_cast<int> (read.getProperty ("list")[0]), 1);
    EXPECT_TRUE (isPositiveInfinity (read.getProperty ("list")[1]));

    const auto readParam = read.getChild (0);
    EXPECT_TRUE (isPositiveInfinity (readParam.getProperty ("id")));
    EXPECT_DOUBLE_EQ (static_cast<double> (readParam.getProperty ("value")), 50.0);

    // Everything else still reads exactly as the library reads it.
    tree.setProperty ("Current_Selected_Preset", "Drums", nullptr);
    tree.setProperty ("list", juce::Array<juce::var> { 1, 2.5 }, nullptr);
    param.removeProperty ("ix", nullptr);
    const auto clean = blobOf (tree);
    EXPECT_TRUE (readStateTree (clean.getData(), clean.getSize()).isEquivalentTo (juce::ValueTree::readFromData (clean.getData(), clean.getSize())));
}

TEST (StateTreeReader, TextThatIsNotUtf8EndsTheRead)
{
    // Found by fuzzing: the library decodes such bytes into text that it writes back
    // differently (an overlong zero even empties a name), so a state saved from the tree
    // read differently again.
    constexpr unsigned char intMarker = 1, stringMarker = 5;
    const std::vector<std::pair<const char*, Bytes>> damagedTexts {
        { "overlong zero", { 0xc0, 0x80 } },
        { "lone continuation byte", { 'a', 0x80 } },
        { "sequence cut short", { 0xe2, 0x82 } },
        { "surrogate", { 0xed, 0xa0, 0x80 } },
        { "above U+10FFFF", { 0xf4, 0x90, 0x80, 0x80 } },
        { "invalid lead byte", { 0xff, 'a' } },
    };

    // Tree "T" with properties a = 1 and <damaged> = "x", then one child "C".
    const auto treeWithName = [] (const Bytes& name) {
        Bytes bytes { 'T', 0, 1, 2, 'a', 0, 1, 5, intMarker, 1, 0, 0, 0 };
        bytes.insert (bytes.end(), name.begin(), name.end());
        bytes.insert (bytes.end(), { 0, 1, 3, stringMarker, 'x', 0, 1, 1, 'C', 0, 0, 0 });
        return bytes;
    };
    // Tree "T" with the property a = <damaged text>, then one child "C".
    const auto treeWithValue = [] (const Bytes& text) {
        Bytes bytes { 'T', 0, 1, 1, 'a', 0, 1, static_cast<unsigned char> (text.size() + 2), stringMarker };
        bytes.insert (bytes.end(), text.begin(), text.end());
        bytes.insert (bytes.end(), { 0, 1, 1, 'C', 0, 0, 0 });
        return bytes;
    };
    // Tree "T" with one child whose type is the damaged text.
    const auto treeWithChildType = [] (const Bytes& type) {
        Bytes bytes { 'T', 0, 0, 1, 1 };
        bytes.insert (bytes.end(), type.begin(), type.end());
        bytes.insert (bytes.end(), { 0, 0, 0 });
        return bytes;
    };

    for (const auto& [what, text] : damagedTexts)
    {
        SCOPED_TRACE (what);

        const auto named = read (treeWithName (text));
        ASSERT_TRUE (named.hasType ("T"));
        EXPECT_EQ (named.getNumProperties(), 1);
        EXPECT_EQ (static_cast<int> (named.getProperty ("a")), 1);
        EXPECT_EQ (named.getNumChildren(), 0);

        const auto valued = read (treeWithValue (text));
        ASSERT_TRUE (valued.hasType ("T"));
        EXPECT_TRUE (valued.getProperty ("a").isVoid());
        EXPECT_EQ (valued.getNumChildren(), 0);

        const auto parent = read (treeWithChildType (text));
        ASSERT_TRUE (parent.hasType ("T"));
        EXPECT_EQ (parent.getNumChildren(), 0);
        EXPECT_FALSE (read (Bytes (text.begin(), text.end())).isValid());
    }

    // Valid text of every length of sequence reads, and survives a save and a second read.
    const juce::String international (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e"));
    juce::ValueTree tree (juce::Identifier ("T" + international));
    tree.setProperty (juce::Identifier ("n" + international), international, nullptr);
    const auto blob = blobOf (tree);
    const auto once = readStateTree (blob.getData(), blob.getSize());
    EXPECT_TRUE (once.isEquivalentTo (tree));
    const auto again = blobOf (once);
    EXPECT_TRUE (readStateTree (again.getData(), again.getSize()).isEquivalentTo (tree));
}

TEST (StateTreeReader, NoTreeWithoutATypeString)
{
    EXPECT_FALSE (readStateTree (nullptr, 10).isValid());
    EXPECT_FALSE (read ({}).isValid());
    EXPECT_FALSE (read ({ 0, 'K', 0 }).isValid());

    const auto unterminated = read ({ 'K', 'O', 'R', 'V', 'A' });
    EXPECT_TRUE (unterminated.hasType ("KORVA"));
}

TEST (StateTreeReader, RandomAndMutatedDataNeverBuildsMoreThanItHolds)
{
    const auto valid = blobOf (treeWithEveryKindOfValue());
    juce::Random random (20240611);

    for (int round = 0; round < 2000; ++round)
    {
        Bytes bytes;

        if (round % 2 == 0)
        {
            bytes.resize (static_cast<size_t> (random.nextInt ({ 1, 600 })));

            for (auto& byte : bytes)
                byte = static_cast<unsigned char> (random.nextInt (256));
        }
        else
        {
            // A real blob with a few bytes overwritten: the counts are the likely victims.
            const auto* start = static_cast<const unsigned char*> (valid.getData());
            bytes.assign (start, start + valid.getSize());

            for (int hit = 0; hit < 3; ++hit)
                bytes[static_cast<size_t> (random.nextInt (static_cast<int> (bytes.size())))] = static_cast<unsigned char> (random.nextInt (256));
        }

        const auto tree = read (bytes);

        if (tree.isValid())
        {
            ASSERT_LE (countElements (tree), elementBound (bytes.size())) << "round " << round;
            ASSERT_LE (depthOf (tree), state_tree_reader_detail::maxNestingDepth + 1) << "round " << round;
        }
    }
}
