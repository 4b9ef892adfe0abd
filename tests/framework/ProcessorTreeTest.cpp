/*
 * Checks how blocks, preparation and messages travel down a tree of ProcessorBase nodes, and how
 * ProcessorServer feeds its registered nodes. Recording nodes write to one shared journal, so a
 * single comparison covers both which nodes were reached and in what order. The server tests post
 * messages first and then run a block, because the queue is emptied inside processBlock. Parameter
 * changes take another way: they go through the server's parameterManager to the first registered
 * node, with the value looked up at that moment.
 */
#include <framework/ProcessorServer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/** A node that records what reaches it in a shared journal. */
class RecordingNode : public mt::ProcessorBase
{
public:
    // The journal is held by reference and must outlive the node. The label is separate from the
    // name a node is attached under, so a journal entry shows which object ran.
    RecordingNode (std::string nameInJournal, std::vector<std::string>& journalToWrite)
        : label (std::move (nameInJournal)), journal (journalToWrite) {}

    // Overrides the node's own work only. The walk over the children stays in the base class's
    // processBlock, which is what these tests exercise.
    void processLocal (juce::AudioBuffer<float>&, juce::MidiBuffer&, int modelTag) override
    {
        journal.push_back (label + ":process:" + std::to_string (modelTag));
    }

    // The base call stores the rate, block size and channel count and passes the call on to the
    // children. Writing the entry before it puts a parent ahead of its children in the journal.
    void prepareToPlay (juce::dsp::ProcessSpec spec) override
    {
        journal.push_back (label + ":prepare");
        mt::ProcessorBase::prepareToPlay (spec);
    }

    // Records the hop count as it stands on arrival: 1 at the first node of the path, 2 at its
    // child.
    void routeLocalMessage (mt::Message& message) override
    {
        journal.push_back (label + ":message:" + std::to_string (message.hopIndex));
    }

    std::string label;
    std::vector<std::string>& journal;
};

// Each test gets a new fixture, so flags changed in one test do not reach the next.
struct TreeFixture : public ::testing::Test
{
    // Declared before the nodes because they keep a reference to it.
    std::vector<std::string> journal;
    RecordingNode parent { "parent", journal };
    RecordingNode childOne { "one", journal };
    RecordingNode childTwo { "two", journal };
    juce::AudioBuffer<float> buffer { 2, 8 };
    juce::MidiBuffer midi;

    void SetUp() override
    {
        parent.addChild ("one", &childOne);
        parent.addChild ("two", &childTwo);
    }
};
} // namespace

TEST_F (TreeFixture, LocalProcessingRunsBeforeOrAfterChildrenInAttachOrder)
{
    parent.processBlock (buffer, midi, 3);
    EXPECT_EQ (journal, (std::vector<std::string> { "parent:process:3", "one:process:3", "two:process:3" }));

    journal.clear();
    // Only the parent's place changes; the children keep their attach order, and the tag reaches
    // every node unchanged.
    parent.localFirst = false;
    parent.processBlock (buffer, midi, 4);
    EXPECT_EQ (journal, (std::vector<std::string> { "one:process:4", "two:process:4", "parent:process:4" }));
}

TEST_F (TreeFixture, DisabledChildrenAreNotRunButStillPrepared)
{
    parent.childrenEnabled = false;
    parent.processBlock (buffer, midi, 1);
    EXPECT_EQ (journal, (std::vector<std::string> { "parent:process:1" }));

    journal.clear();
    // Children are still disabled here. Preparing them all the same means they have valid settings
    // if they are enabled later.
    parent.prepareToPlay ({ 48000.7, 256, 1 });
    EXPECT_EQ (journal, (std::vector<std::string> { "parent:prepare", "one:prepare", "two:prepare" }));
    EXPECT_EQ (childTwo.nodeSampleRate, 48000) << "the rate is truncated, not rounded";
    EXPECT_EQ (childTwo.blockSize, 256);
    EXPECT_EQ (childTwo.numChannels, 1);
}

TEST_F (TreeFixture, DisabledLocalProcessingSkipsOwnWorkAndMessages)
{
    parent.localEnabled = false;
    parent.processBlock (buffer, midi, 2);
    EXPECT_EQ (journal, (std::vector<std::string> { "one:process:2", "two:process:2" }));

    journal.clear();
    mt::Message message;
    // The parent uses up the first path entry even though its own handling is off, so the child
    // still sees hop 2, not 1.
    message.path = { "parent", "one" };
    parent.routeMessage (message);
    EXPECT_EQ (journal, (std::vector<std::string> { "one:message:2" }));
}

TEST_F (TreeFixture, AttachingUnderATakenNameKeepsTheFirstChild)
{
    // The second attach is ignored, not treated as a replacement: both the order list and the map
    // entry stay as they were.
    RecordingNode intruder { "intruder", journal };
    parent.addChild ("one", &intruder);

    EXPECT_EQ (parent.childOrder, (std::vector<std::string> { "one", "two" }));
    EXPECT_EQ (parent.children.at ("one"), &childOne);
}

TEST (ProcessorServer, RegistersEachNameOnceAndRunsNodesInRegistrationOrder)
{
    std::vector<std::string> journal;
    RecordingNode first { "first", journal }, second { "second", journal }, duplicate { "duplicate", journal };

    mt::ProcessorServer server;
    server.addProcessor ("dsp", &first);
    server.addProcessor ("eq", &second);
    // The name is taken, so this node is neither prepared nor run, and no "duplicate" entry may
    // appear in the journal.
    server.addProcessor ("dsp", &duplicate);

    EXPECT_EQ (server.nodeOrder, (std::vector<std::string> { "dsp", "eq" }));
    EXPECT_EQ (first.nodeName, "dsp");

    juce::AudioBuffer<float> buffer (2, 4);
    juce::MidiBuffer midi;
    server.prepareToPlay ({ 44100.0, 4, 2 });
    server.processBlock (buffer, midi, 6);

    EXPECT_EQ (journal, (std::vector<std::string> { "first:prepare", "second:prepare", "first:process:6", "second:process:6" }));
}

TEST (ProcessorServer, RoutesDeliveredMessagesDownThePathAndDropsTheRest)
{
    std::vector<std::string> journal;
    RecordingNode dsp { "dsp", journal }, child { "child", journal };
    dsp.addChild ("child", &child);

    mt::ProcessorServer server;
    server.addProcessor ("dsp", &dsp);

    // Expects every post to be accepted, even one that can reach no node: messages are sorted out
    // when they are taken from the queue, not when they are posted.
    auto post = [&server] (std::vector<std::string> path, bool deliver, int kind)
    {
        mt::Message message;
        message.path = std::move (path);
        message.deliver = deliver;
        message.kind = kind;
        EXPECT_TRUE (server.postMessage (message));
    };

    post ({ "dsp", "child", "gain" }, true, 1); // reaches dsp (hop 1), then child (hop 2)
    post ({ "dsp", "nobody" }, true, 2);       // reaches dsp only
    post ({ "elsewhere" }, true, 3);           // no such node
    post ({}, true, 4);                        // no path
    post ({ "dsp" }, false, 5);                // not for delivery

    juce::AudioBuffer<float> buffer (2, 4);
    juce::MidiBuffer midi;
    // One block empties the whole queue before any node processes audio, so all message entries
    // come ahead of the process entries.
    server.processBlock (buffer, midi, 1);

    // The first message yields two entries and ends at child, which has no child named "gain". The
    // second yields one, and the other three leave no trace.
    EXPECT_EQ (journal, (std::vector<std::string> { "dsp:message:1", "child:message:2", "dsp:message:1", "dsp:process:1", "child:process:1" }));
    EXPECT_EQ (server.currentMessage.kind, 5) << "the last message taken replaces currentMessage even when dropped";
    EXPECT_EQ (server.messageQueue.size(), 0u);
}

TEST (ProcessorServer, QueueHoldsFifteenMessagesAndRefusesMore)
{
    mt::ProcessorServer server;

    for (int i = 0; i < 15; ++i)
    {
        mt::Message message;
        message.intValue = i;
        ASSERT_TRUE (server.postMessage (message)) << i;
    }

    // A refused message must stay intact so that its sender can try again, which is why the text
    // is checked after the failed post.
    mt::Message overflow;
    overflow.text = "kept by the producer";
    EXPECT_FALSE (server.postMessage (overflow));
    EXPECT_EQ (overflow.text, "kept by the producer");

    mt::Message taken;
    // Messages come out in the order they went in, 0 to 14. The refused one never entered, so the
    // queue is empty after these fifteen.
    for (int i = 0; i < 15; ++i)
    {
        ASSERT_TRUE (server.messageQueue.pop (taken));
        EXPECT_EQ (taken.intValue, i);
    }
    EXPECT_FALSE (server.messageQueue.pop (taken));
}

TEST (ProcessorServer, ParameterChangesReachTheFirstNodeWithTheCurrentValue)
{
    struct ParameterNode : mt::ProcessorBase
    {
        void parameterChanged (const juce::String& id, float value) override { received.add (id + "=" + juce::String (value)); }
        juce::StringArray received;
    };

    mt::ProcessorServer server;
    // Calls go through the listener interface that a parameter state uses to report its changes.
    auto& dispatch = static_cast<juce::AudioProcessorValueTreeState::Listener&> (server.parameterManager);

    dispatch.parameterChanged ("ignored", 1.0f); // no node yet: nothing to reach

    ParameterNode first, second;
    server.addProcessor ("dsp", &first);
    server.addProcessor ("other", &second);

    // The 3 passed in is not forwarded. With no parameterState to look the id up in, the node
    // receives 0.
    dispatch.parameterChanged ("dsp/modelselect", 3.0f);
    EXPECT_EQ (first.received, juce::StringArray ("dsp/modelselect=0")) << "without a parameter state the value is 0";
    EXPECT_TRUE (second.received.isEmpty());
}

TEST (ProcessorServer, ParameterChangesCarryTheParameterStatesCurrentValue)
{
    struct ParameterNode : mt::ProcessorBase
    {
        void parameterChanged (const juce::String& id, float value) override { received.add (id + "=" + juce::String (value)); }
        juce::StringArray received;
    };

    // A parameter state can only be built on an AudioProcessor, so this one fills in the required
    // methods with the least that compiles.
    struct Owner : juce::AudioProcessor
    {
        const juce::String getName() const override { return "owner"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    } owner; // outlives the server, which owns the parameter state

    mt::ProcessorServer server;
    ParameterNode node;
    server.addProcessor ("dsp", &node);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "dsp/modelselect", 1 }, "Model", 1.0f, 6.0f, 1.0f));
    server.parameterManager.parameterState = std::make_unique<juce::AudioProcessorValueTreeState> (owner, nullptr, "STATE", std::move (layout));

    auto* parameter = server.parameterManager.parameterState->getParameter ("dsp/modelselect");
    // The setter takes a normalised value: 4 in the range 1 to 6 becomes (4 - 1) / 5 = 0.6.
    // Setting it adds no entry at the node; the two direct calls below account for everything
    // received.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (4.0f));

    // The value passed along by the state is ignored: the server reads the current one.
    auto& dispatch = static_cast<juce::AudioProcessorValueTreeState::Listener&> (server.parameterManager);
    dispatch.parameterChanged ("dsp/modelselect", 2.0f);
    // An id the state does not know still reaches the node, with the value 0 in place of the 5
    // passed in.
    dispatch.parameterChanged ("unknown", 5.0f);

    EXPECT_EQ (node.received, juce::StringArray ({ "dsp/modelselect=4", "unknown=0" }));
}
