#pragma once

#include <juce_core/juce_core.h>

/** A new file written through a file descriptor of our own, so that every byte's fate is
    known: each write, the final flush, fsync and close are checked, and the first failure is
    kept with its errno ("no space left on device"). JUCE's and libsndfile's writers both write
    through it; neither of them reports a failure in the writes they make while closing. */
class CheckedFileStream : public juce::OutputStream
{
public:
    /** Creates `file`, which must not exist yet; failed() says whether that worked. */
    explicit CheckedFileStream (const juce::File& file);
    ~CheckedFileStream() override;

    bool failed() const { return failure != 0; }
    /** Why the file could not be written ("no space left on device"); empty while it could. */
    juce::String failureReason() const;

    /** Writes what is buffered, then fsync and close; false (and failureReason()) when any of
        them failed. The stream takes no more bytes afterwards. */
    bool finish();

    /** Reads `size` bytes at `position` of what was written (libsndfile reads its own header back). */
    juce::int64 readAt (juce::int64 position, void* destination, juce::int64 size);
    juce::int64 length();

    void flush() override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    bool write (const void* data, size_t numBytes) override;

private:
    bool writeBuffered();
    void fail (int error);

    int descriptor = -1;
    int failure = 0;
    juce::int64 position = 0;      // where the next byte goes
    juce::int64 bufferStart = 0;   // the file position of buffer[0]
    juce::int64 greatestEnd = 0;   // the file's length, counting what is buffered
    juce::HeapBlock<char> buffer;
    size_t buffered = 0;

    JUCE_DECLARE_NON_COPYABLE (CheckedFileStream)
};

/** A stream that writes to a CheckedFileStream it does not own: JUCE's writers delete the
    stream they are given, while the file must outlive them to be checked when they close. */
class BorrowedOutputStream : public juce::OutputStream
{
public:
    explicit BorrowedOutputStream (juce::OutputStream& target) : destination (target) {}
    void flush() override { destination.flush(); }
    bool setPosition (juce::int64 newPosition) override { return destination.setPosition (newPosition); }
    juce::int64 getPosition() override { return destination.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return destination.write (data, numBytes); }

private:
    juce::OutputStream& destination;
};

/** errno as part of a sentence: "no space left on device". */
juce::String describeSystemError (int error);
