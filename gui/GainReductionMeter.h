#pragma once

#include "AudioUIBackgroundTask.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

class LazyFilmStrip;

/** The needle meter of the editor: how far the level leaving the neural stage lies
    below the level entering the compressor, drawn as one frame of a film strip.

    The analysis half (BackgroundTask) is owned and fed by the processor; the
    component asks it to run while the component exists.
*/
class GainReductionMeter : public juce::Component, public juce::Timer
{
public:
    /** Two level detectors over the two meter feeds (0 = compressor input, 1 = output
        of the neural stage) and the gain reduction between them, in dB. */
    class BackgroundTask : public AudioUIBackgroundTask<background_task_detail::TimeSliceBackgroundTask>
    {
    public:
        explicit BackgroundTask (const juce::String& taskName);
        ~BackgroundTask() override;

        /** Equal levels at both meter points read 20 log10 (1 / 2.7), about -8.63 dB. */
        static constexpr double referenceRatio = 2.7;
        static constexpr double floorDb = -100.0;
        static constexpr float attackTimeMs = 100.0f;
        static constexpr float releaseTimeMs = 1100.0f;
        static constexpr int analysisIntervalMs = 4;

        /** The latest reading in dB: 0 with no reduction, at least -100. */
        std::atomic<float> gainReductionDb { 0.0f };

        float getAttackCoefficient() const noexcept { return attackCoeff; }
        float getReleaseCoefficient() const noexcept { return releaseCoeff; }

    protected:
        void prepareTask (double sampleRate, int samplesPerBlock, int& windowLength, int& intervalMs) override;
        void runTask (const juce::AudioBuffer<float>& window) override;

    private:
        enum DetectorMode
        {
            peak = 0,
            rms = 1
        };

        float detectorInput (float sample) const noexcept;
        float detectorLevel (float state) const noexcept;

        std::vector<float> levels;
        double sampleRate = 0.0;
        double timeScale = 0.0;
        float attackMs = 0.0f;
        float releaseMs = 0.0f;
        float attackCoeff = 0.0f;
        float releaseCoeff = 0.0f;
        int detectorMode = peak;
    };

    static constexpr int frameWidth = 539;
    static constexpr int frameHeight = 261;
    static constexpr int numFrames = 77;
    /** Only the frame's left columns are drawn, stretched to the full width. */
    static constexpr int sourceWidth = 531;
    static constexpr float fullScaleDb = 30.0f;
    static constexpr int smoothingSteps = 20;
    static constexpr int repaintIntervalMs = 20;

    /** The frame for a reading: 0 (bottom of the strip) for 0 dB or more, 76 (top) for -30 dB or less. */
    static int frameIndexForDb (float gainReductionDb) noexcept;

    /** Where frame k lies in a strip of the given height; frames are counted from the bottom. */
    static juce::Rectangle<int> sourceAreaForFrame (int frameIndex, int stripHeight) noexcept;

    /** A meter drawing the plug-in's own film strip. */
    explicit GainReductionMeter (BackgroundTask& task);

    /** A meter drawing the given strip (77 frames of 539 x 261 stacked vertically). */
    GainReductionMeter (BackgroundTask& task, juce::Image filmStrip);

    ~GainReductionMeter() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** The smoothed value the last paint drew. */
    float getDisplayedDb() const noexcept { return displayedDb; }

private:
    BackgroundTask& task;
    juce::SmoothedValue<float> displayDb;
    std::shared_ptr<LazyFilmStrip> embeddedStrip; // the plug-in's strip, decoded frame by frame; null for a given one
    juce::Image strip;
    float displayedDb = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainReductionMeter)
};
