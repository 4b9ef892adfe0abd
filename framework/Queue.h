#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <utility>

namespace mt
{

/** A wait-free single-producer, single-consumer FIFO with a fixed number of slots.

    One slot always stays free to tell a full queue from an empty one, so a queue of
    N slots holds N - 1 items. Items move in and out by swapping with the slot, so
    neither side allocates or frees memory held by the item on the other side's
    behalf: the consumer (the audio thread) gets the item's buffers, and the
    producer gets back whatever the consumer's variable held before.
*/
template <typename Item, std::size_t NumSlots>
class Queue
{
    static_assert (NumSlots >= 2, "a queue needs at least two slots");

public:
    static constexpr std::size_t capacity = NumSlots - 1;

    /** Producer side. Returns false, leaving `item` untouched, when the queue is full. */
    bool push (Item& item)
    {
        const auto write = writePosition.load (std::memory_order_relaxed);
        const auto next = (write + 1) % NumSlots;

        if (next == readPosition.load (std::memory_order_acquire))
            return false;

        using std::swap;
        swap (slots[write], item);
        writePosition.store (next, std::memory_order_release);
        return true;
    }

    /** Consumer side. Returns false when there is nothing to take. */
    bool pop (Item& destination)
    {
        const auto read = readPosition.load (std::memory_order_relaxed);

        if (read == writePosition.load (std::memory_order_acquire))
            return false;

        using std::swap;
        swap (destination, slots[read]);
        readPosition.store ((read + 1) % NumSlots, std::memory_order_release);
        return true;
    }

    std::size_t size() const
    {
        const auto write = writePosition.load (std::memory_order_acquire);
        const auto read = readPosition.load (std::memory_order_acquire);
        return (write + NumSlots - read) % NumSlots;
    }

private:
    std::array<Item, NumSlots> slots {};
    std::atomic<std::size_t> writePosition { 0 };
    std::atomic<std::size_t> readPosition { 0 };
};

} // namespace mt
