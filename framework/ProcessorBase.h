#pragma once

#include "Message.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <map>
#include <string>
#include <vector>

namespace mt
{

/** A node of the processing tree: its own processing plus named children.

    Children are not owned; whoever builds the tree keeps every node alive for as
    long as the tree can reach it. Derived nodes override only the hooks they need.
*/
class ProcessorBase
{
public:
    ProcessorBase() = default;
    virtual ~ProcessorBase() = default;

    ProcessorBase (const ProcessorBase&) = delete;
    ProcessorBase& operator= (const ProcessorBase&) = delete;

    /** The node's own handling of a message addressed to it. */
    virtual void routeLocalMessage (Message&) {}

    /** The node's own reaction to a parameter change. */
    virtual void parameterChanged (const juce::String& /*parameterId*/, float /*value*/) {}

    /** Lets a node learn the IDs of the parameters it serves. */
    virtual void initParams (std::vector<std::string> /*parameterIds*/) {}

    /** Records the stream's settings and prepares every child. */
    virtual void prepareToPlay (juce::dsp::ProcessSpec spec);

    /** The node's own in-place processing of a block. */
    virtual void processLocal (juce::AudioBuffer<float>&, juce::MidiBuffer&, int /*modelTag*/) {}

    /** Runs the node's own processing and its children's, in the configured order. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int modelTag);

    /** Passes a message to this node and on to the child named by its next path segment. */
    void routeMessage (Message& message);

    /** Attaches a child under a name; a name that is taken keeps its first child. */
    void addChild (const std::string& name, ProcessorBase* child);

    std::vector<std::string> childOrder;
    std::map<std::string, ProcessorBase*> children;
    bool localEnabled = true;
    bool childrenEnabled = true;
    bool localFirst = true;
    std::string nodeName;
    int blockSize = 512;
    int nodeSampleRate = 44100;
    int numChannels = 2;

private:
    void processChildren (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int modelTag);

    // The children in childOrder's order, so that a block runs them without looking names up.
    std::vector<ProcessorBase*> childrenInOrder;
};

/** Names a node and lists it under that name, keeping a map and its order in step; a
    name that is taken keeps its first node. Shared by children and top-level nodes. */
void registerNamedNode (std::map<std::string, ProcessorBase*>& nodes, std::vector<std::string>& order,
                        const std::string& name, ProcessorBase* node);

/** The nodes of a map in the order given by their names. */
std::vector<ProcessorBase*> nodesInOrderOf (const std::map<std::string, ProcessorBase*>& nodes,
                                            const std::vector<std::string>& order);

} // namespace mt
