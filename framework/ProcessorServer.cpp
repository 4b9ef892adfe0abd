/*
 * Delivers queued messages and then runs the top-level nodes in registration order on one shared
 * buffer, so messages reach their nodes before the block's audio does. Parameter changes go only
 * to the node registered first.
 */
#include "ProcessorServer.h"

namespace mt
{

void ProcessorServer::addProcessor (const std::string& name, ProcessorBase* node)
{
    registerNamedNode (nodes, nodeOrder, name, node);
    nodesInOrder = nodesInOrderOf (nodes, nodeOrder);
}

void ProcessorServer::prepareToPlay (juce::dsp::ProcessSpec spec)
{
    for (const auto& name : nodeOrder)
        nodes.at (name)->prepareToPlay (spec);
}

[[gnu::hot]] void ProcessorServer::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int modelTag)
{
    // Popping swaps, so the previous message's buffers go back into the slot instead of being
    // freed here.
    while (messageQueue.pop (currentMessage))
    {
        if (! currentMessage.deliver || currentMessage.path.empty())
            continue;

        const auto node = nodes.find (currentMessage.path.front());

        if (node != nodes.end())
            node->second->routeMessage (currentMessage);
    }

    for (auto* node : nodesInOrder)
        node->processBlock (buffer, midi, modelTag);
}

void ProcessorServer::parameterChanged (const juce::String& parameterId)
{
    if (nodeOrder.empty())
        return;

    // Stays 0 when there is no parameter state or it does not know the ID.
    float value = 0.0f;

    if (parameterManager.parameterState != nullptr)
        if (auto* raw = parameterManager.parameterState->getRawParameterValue (parameterId))
            value = raw->load();

    nodes.at (nodeOrder.front())->parameterChanged (parameterId, value);
}

} // namespace mt
