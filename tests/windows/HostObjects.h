#pragma once

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

/** The host side of the VST3 interfaces that the test host hands to the plug-in. They
    live on the stack or in the host's objects: the reference count is kept for the
    plug-in's sake, but never deletes. */
namespace vst3check
{
// The count starts at 1 for the owner's own reference and both calls return the new value, as
// COM-style callers expect. The macro has to stand in a public section, since the members it adds
// take the access level in force there. The atomic member also makes the classes non-copyable.
#define VST3CHECK_REFCOUNT                                                      \
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }     \
    Steinberg::uint32 PLUGIN_API release() override { return --references; }   \
    std::atomic<Steinberg::uint32> references { 1 };

class HostApplication final : public Steinberg::Vst::IHostApplication
{
public:
    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** object) override;
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    VST3CHECK_REFCOUNT
};

/** Accepts the controller's edits; the test host drives parameters itself. Keeps the
    restarts the controller asks for, as a host would act on them. */
class ComponentHandler final : public Steinberg::Vst::IComponentHandler
{
public:
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override
    {
        restartFlags |= flags;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    VST3CHECK_REFCOUNT

    /** The restart flags asked for since the last call. */
    Steinberg::int32 takeRestartFlags() { return restartFlags.exchange (0); }

private:
    std::atomic<Steinberg::int32> restartFlags { 0 };
};

/** A growable byte stream in memory: the plug-in's state goes through it. */
class MemoryStream final : public Steinberg::IBStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<std::uint8_t> contents) : bytes (std::move (contents)) {}

    // A reference into the stream, so it lasts no longer than the stream and sees later writes;
    // HostedPlugin::saveState() copies it on return.
    const std::vector<std::uint8_t>& data() const { return bytes; }
    // Needed between writing a state and reading it back: both share one position, which otherwise
    // stands behind the last byte written.
    void rewind() { position = 0; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    VST3CHECK_REFCOUNT

private:
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

/** One parameter's points within a block. */
class ParameterQueue final : public Steinberg::Vst::IParamValueQueue
{
public:
    explicit ParameterQueue (Steinberg::Vst::ParamID id) : parameterId (id) {}

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return parameterId; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32> (points.size()); }
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset, Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value, Steinberg::int32& index) override;
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    VST3CHECK_REFCOUNT

private:
    Steinberg::Vst::ParamID parameterId;
    // Each pair holds the sample offset within the block and the normalised value at that offset.
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points;
};

/** The parameter changes handed to the processor with one block. */
class ParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    // Destroys the queues, so pointers to them obtained earlier are dead afterwards. Call it
    // between blocks, not during one.
    void clear() { queues.clear(); }
    bool empty() const { return queues.empty(); }
    void set (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value);

    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32> (queues.size()); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override;
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    VST3CHECK_REFCOUNT

private:
    // Held by pointer so that a queue keeps its address when the vector grows.
    std::vector<std::unique_ptr<ParameterQueue>> queues;
};
} // namespace vst3check
