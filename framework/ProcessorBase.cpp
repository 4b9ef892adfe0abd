/*
 * Passes stream settings, audio blocks and messages down a tree of nodes, depth first. Adding a
 * child updates three members together: the map for lookup by name, the name list for order, and
 * the pointer list that blocks walk. That walk takes no lock, so children must be attached before
 * blocks start.
 */
#include "ProcessorBase.h"

namespace mt
{

void ProcessorBase::prepareToPlay (juce::dsp::ProcessSpec spec)
{
    blockSize = static_cast<int> (spec.maximumBlockSize);
    nodeSampleRate = static_cast<int> (spec.sampleRate);
    numChannels = static_cast<int> (spec.numChannels);

    // Children are prepared even when disabled, so enabling them later is safe.
    for (const auto& name : childOrder)
        children.at (name)->prepareToPlay (spec);
}

[[gnu::hot]] void ProcessorBase::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int modelTag)
{
    // Both stages work on the same buffer, so whichever runs second receives the first one's
    // output.
    if (localFirst)
    {
        if (localEnabled)
            processLocal (buffer, midi, modelTag);

        if (childrenEnabled)
            processChildren (buffer, midi, modelTag);
    }
    else
    {
        if (childrenEnabled)
            processChildren (buffer, midi, modelTag);

        if (localEnabled)
            processLocal (buffer, midi, modelTag);
    }
}

[[gnu::hot]] void ProcessorBase::processChildren (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int modelTag)
{
    for (auto* child : childrenInOrder)
        child->processBlock (buffer, midi, modelTag);
}

void ProcessorBase::routeMessage (Message& message)
{
    // Raised before the local hook, which therefore sees the index of the next segment. With path
    // {a, b} and a start at 0, node a raises it to 1 and finds b; node b raises it to 2, past the
    // end, and routing stops.
    ++message.hopIndex;

    if (localEnabled)
        routeLocalMessage (message);

    if (message.hopIndex < 0 || static_cast<std::size_t> (message.hopIndex) >= message.path.size())
        return;

    const auto child = children.find (message.path[static_cast<std::size_t> (message.hopIndex)]);

    if (child != children.end())
        child->second->routeMessage (message);
}

void ProcessorBase::addChild (const std::string& name, ProcessorBase* child)
{
    registerNamedNode (children, childOrder, name, child);
    childrenInOrder = nodesInOrderOf (children, childOrder);
}

void registerNamedNode (std::map<std::string, ProcessorBase*>& nodes, std::vector<std::string>& order,
                        const std::string& name, ProcessorBase* node)
{
    // Set before the duplicate check, so a node that is turned away still takes the name.
    node->nodeName = name;

    if (nodes.count (name) != 0)
        return;

    nodes.emplace (name, node);
    order.push_back (name);
}

std::vector<ProcessorBase*> nodesInOrderOf (const std::map<std::string, ProcessorBase*>& nodes,
                                            const std::vector<std::string>& order)
{
    std::vector<ProcessorBase*> ordered;
    ordered.reserve (order.size());

    for (const auto& name : order)
        ordered.push_back (nodes.at (name));

    return ordered;
}

} // namespace mt
