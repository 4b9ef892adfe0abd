#pragma once

#include "Message.h"
#include "ParameterManager.h"
#include "ProcessorBase.h"
#include "Queue.h"

#include <map>
#include <string>
#include <vector>

namespace mt
{

/** The root of the processing tree: keeps the top-level nodes by name, prepares and
    runs them, and routes queued messages down the tree.

    Nodes are not owned. The tree is built before audio starts and never changed
    afterwards, so the audio thread walks it without locks.
*/
class ProcessorServer : private ParameterManager::Listener
{
public:
    static constexpr std::size_t queueSlots = 16;

    ProcessorServer() = default;
    ~ProcessorServer() override = default;

    /** Registers a top-level node; a name that is taken keeps its first node. */
    void addProcessor (const std::string& name, ProcessorBase* node);

    void prepareToPlay (juce::dsp::ProcessSpec spec);

    /** Audio thread: delivers pending messages, then runs every top-level node in order. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int modelTag);

    /** Any single non-audio thread: queues a message for the next block. The message's
        contents move into the queue; returns false, leaving it as it was, when full. */
    bool postMessage (Message& message) { return messageQueue.push (message); }

    ParameterManager parameterManager { this };
    std::map<std::string, ProcessorBase*> nodes;
    std::vector<std::string> nodeOrder;
    Message currentMessage;
    Queue<Message, queueSlots> messageQueue;

private:
    void parameterChanged (const juce::String& parameterId) override;

    // The nodes in nodeOrder's order, so that a block runs them without looking names up.
    std::vector<ProcessorBase*> nodesInOrder;
};

} // namespace mt
