/*
 * Implements the host's side of the plug-in interfaces in memory: the host's identity, a stream
 * for saved state, and queues of parameter changes. Interface requests all go through one
 * template, while the stream keeps a byte buffer with a single position shared by reading and
 * writing. Parameter changes hold one queue per parameter, found by its id, and each queue holds
 * points of sample offset and value.
 */
#include "HostObjects.h"

#include <algorithm>
#include <cstring>

namespace vst3check
{
using namespace Steinberg;

namespace
{
// Supports the given interface and FUnknown, nothing else. The caller receives a counted
// reference, or null with kNoInterface. As `self` is typed as the interface, the pointer stored is
// that interface's own, even if the object has further bases.
template <typename Interface>
tresult answer (Interface* self, const TUID iid, void** object)
{
    if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        self->addRef();
        *object = self;
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}
} // namespace

tresult PLUGIN_API HostApplication::getName (Vst::String128 name)
{
    const char* text = "KORVA test host";
    std::size_t i = 0;
    // String128 has 128 places, so at most 127 characters are copied and one is left for the zero.
    // This text has 15, which puts the zero at index 15.
    for (; text[i] != 0 && i < 127; ++i)
        name[i] = static_cast<Vst::TChar> (text[i]);
    name[i] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance (TUID, TUID, void** object)
{
    // The plug-in's component and controller find each other directly; no messages.
    *object = nullptr;
    return kNotImplemented;
}

tresult PLUGIN_API HostApplication::queryInterface (const TUID iid, void** object) { return answer<Vst::IHostApplication> (this, iid, object); }
tresult PLUGIN_API ComponentHandler::queryInterface (const TUID iid, void** object) { return answer<Vst::IComponentHandler> (this, iid, object); }
tresult PLUGIN_API MemoryStream::queryInterface (const TUID iid, void** object) { return answer<IBStream> (this, iid, object); }
tresult PLUGIN_API ParameterQueue::queryInterface (const TUID iid, void** object) { return answer<Vst::IParamValueQueue> (this, iid, object); }
tresult PLUGIN_API ParameterChanges::queryInterface (const TUID iid, void** object) { return answer<Vst::IParameterChanges> (this, iid, object); }

tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    // A seek may have gone past the end; the inner minimum keeps the unsigned subtraction from
    // wrapping around and gives 0 bytes instead.
    const auto available = bytes.size() - std::min (position, bytes.size());
    // A short read is still a success, and the count tells: with 10 bytes and position 8, a
    // request for 4 returns 2. A negative request counts as 0.
    const auto count = std::min (available, static_cast<std::size_t> (std::max (numBytes, 0)));
    if (count > 0)
        std::memcpy (buffer, bytes.data() + position, count);
    position += count;
    if (numBytesRead != nullptr)
        *numBytesRead = static_cast<int32> (count);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0)
        return kInvalidArgument;
    const auto count = static_cast<std::size_t> (numBytes);
    // Grows only when the write passes the end, so writing in the middle overwrites and keeps the
    // rest. With 4 bytes and position 6, writing 2 makes 8 bytes.
    if (bytes.size() < position + count)
        bytes.resize (position + count);
    if (count > 0)
        std::memcpy (bytes.data() + position, buffer, count);
    position += count;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    // Any mode other than the two below counts from the start.
    int64 base = 0;
    if (mode == kIBSeekCur)
        base = static_cast<int64> (position);
    else if (mode == kIBSeekEnd)
        base = static_cast<int64> (bytes.size());
    // A target before the start is refused and leaves the position as it was; one past the end is
    // accepted. From the end of 10 bytes, -4 leads to 6.
    if (base + pos < 0)
        return kInvalidArgument;
    position = static_cast<std::size_t> (base + pos);
    if (result != nullptr)
        *result = static_cast<int64> (position);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;
    *pos = static_cast<int64> (position);
    return kResultOk;
}

tresult PLUGIN_API ParameterQueue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= getPointCount())
        return kInvalidArgument;
    sampleOffset = points[static_cast<std::size_t> (index)].first;
    value = points[static_cast<std::size_t> (index)].second;
    return kResultOk;
}

// Appends without sorting, so points come back in the order they were added. The index is read
// before appending and is thus the new point's own.
tresult PLUGIN_API ParameterQueue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    index = getPointCount();
    points.emplace_back (sampleOffset, value);
    return kResultOk;
}

// Adds a point at the start of the block. A second call for the same id adds another point to the
// same queue and does not replace the first.
void ParameterChanges::set (Vst::ParamID id, Vst::ParamValue value)
{
    int32 index = 0;
    int32 pointIndex = 0;
    addParameterData (id, index)->addPoint (0, value, pointIndex);
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    if (index < 0 || index >= getParameterCount())
        return nullptr;
    // The queue stays owned by this object; the caller only borrows the pointer.
    return queues[static_cast<std::size_t> (index)].get();
}

// Returns the existing queue for a known id, so that a parameter never has two, and otherwise
// appends one. Queues are held by pointer, so those handed out earlier stay valid when the list
// grows.
Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    for (std::size_t i = 0; i < queues.size(); ++i)
    {
        if (queues[i]->getParameterId() == id)
        {
            index = static_cast<int32> (i);
            return queues[i].get();
        }
    }
    index = getParameterCount();
    queues.push_back (std::make_unique<ParameterQueue> (id));
    return queues.back().get();
}
} // namespace vst3check
