/*
 * Compares the levels of two signals on a background thread and shows their ratio in decibels as
 * one frame of a film strip. Each analysis pass runs both channels of the window through level
 * followers and stores the result in the atomic gainReductionDb. On the GUI side a timer only
 * triggers repaints; paint reads that value, smooths it, and picks and draws the frame. The meter
 * starts and withdraws the analysis, so the task must outlive it.
 */
#include "GainReductionMeter.h"

#include "LazyFilmStrip.h"

#include <BinaryData.h>

#include <cmath>

//==============================================================================
GainReductionMeter::BackgroundTask::BackgroundTask (const juce::String& taskName)
    : AudioUIBackgroundTask (taskName)
{
}

GainReductionMeter::BackgroundTask::~BackgroundTask()
{
    // Normally the meter has withdrawn already; leaving here, while the analysis still
    // exists, means a pass can never run on a half-destroyed task.
    detach();
}

void GainReductionMeter::BackgroundTask::prepareTask (double newSampleRate, int /*samplesPerBlock*/,
                                                      int& windowLength, int& intervalMs)
{
    sampleRate = newSampleRate;
    // Dividing this by a time in milliseconds gives the exponent of a one-pole coefficient. At
    // 48000 Hz it is about -0.131, so a time of 1 ms would give exp(-0.131), about 0.877 per
    // sample.
    timeScale = -2000.0 * juce::MathConstants<double>::pi / sampleRate;

    // Follower states, input then output, both starting from silence. In rms mode they hold mean
    // squares, not amplitudes.
    levels.assign (2, 0.0f);

    attackMs = attackTimeMs;
    releaseMs = releaseTimeMs;
    attackCoeff = static_cast<float> (std::exp (timeScale / attackMs));
    releaseCoeff = static_cast<float> (std::exp (timeScale / releaseMs));

    detectorMode = rms;

    // The most recent 20 ms, looked at every 4 ms.
    windowLength = static_cast<int> (sampleRate / 50.0);
    // Being non-negative, this keeps prepareStream from substituting the ring's duration.
    intervalMs = analysisIntervalMs;
}

float GainReductionMeter::BackgroundTask::detectorInput (float sample) const noexcept
{
    return detectorMode == rms ? sample * sample : std::abs (sample);
}

float GainReductionMeter::BackgroundTask::detectorLevel (float state) const noexcept
{
    return detectorMode == rms ? std::sqrt (state) : state;
}

void GainReductionMeter::BackgroundTask::runTask (const juce::AudioBuffer<float>& window)
{
    const auto numSamples = window.getNumSamples();

    // Without both channels there is nothing to compare, so the meter is sent back to 0 dB rather
    // than left at its last reading.
    if (numSamples <= 0 || window.getNumChannels() < 2 || levels.size() < 2)
    {
        gainReductionDb.exchange (0.0f);
        return;
    }

    const auto* input = window.getReadPointer (0);
    const auto* output = window.getReadPointer (1);
    auto inputState = levels[0];
    auto outputState = levels[1];

    // One-pole follower per point: the faster constant while the level rises.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto in = detectorInput (input[i]);
        // Moves the state towards the new value, keeping the coefficient's share of the distance:
        // from 0 towards 1 with 0.9 gives 0.1.
        inputState = (inputState - in) * (in > inputState ? attackCoeff : releaseCoeff) + in;

        const auto out = detectorInput (output[i]);
        outputState = (outputState - out) * (out > outputState ? attackCoeff : releaseCoeff) + out;
    }

    // Kept for the next pass, so the followers do not restart from silence with each window.
    levels[0] = inputState;
    levels[1] = outputState;

    const auto inputLevel = detectorLevel (inputState);
    auto result = 0.0;

    // A silent input reads as no reduction.
    if (inputLevel != 0.0f)
    {
        // An output at exactly input times referenceRatio reads 0 dB; half of that reads about -6
        // dB.
        const auto ratio = static_cast<double> (detectorLevel (outputState)) / (static_cast<double> (inputLevel) * referenceRatio);
        // A silent output would make the logarithm minus infinity, so it goes straight to the
        // floor. Positive results are not limited here; frameIndexForDb shows them as frame 0.
        result = ratio > 0.0 ? juce::jmax (20.0 * std::log10 (ratio), floorDb) : floorDb;
    }

    gainReductionDb.exchange (static_cast<float> (result));
}

//==============================================================================
int GainReductionMeter::frameIndexForDb (float gainReductionDb) noexcept
{
    // 0 dB gives position 1 and frame 0; -fullScaleDb or lower gives position 0, hence numFrames,
    // which the last line pulls back to the final frame.
    const auto position = juce::jmax (0.0f, gainReductionDb + fullScaleDb) / fullScaleDb;
    const auto frame = static_cast<int> ((1.0f - juce::jmin (1.0f, position)) * static_cast<float> (numFrames));
    return juce::jmin (frame, numFrames - 1);
}

juce::Rectangle<int> GainReductionMeter::sourceAreaForFrame (int frameIndex, int stripHeight) noexcept
{
    // Frames are stacked upwards: frame 0 is the bottom one, and higher indices move towards the
    // top of the picture.
    return { 0, (stripHeight - frameHeight) - frameHeight * frameIndex, sourceWidth, frameHeight };
}

GainReductionMeter::GainReductionMeter (BackgroundTask& taskToShow)
    : GainReductionMeter (taskToShow, juce::Image())
{
    embeddedStrip = LazyFilmStrip::forPicture (BinaryData::meterStrip_png, BinaryData::meterStrip_pngSize);
    strip = embeddedStrip->image();
}

GainReductionMeter::GainReductionMeter (BackgroundTask& taskToShow, juce::Image filmStrip)
    : task (taskToShow), strip (std::move (filmStrip))
{
    // The ramp is counted in paints, since paint takes one step per call.
    displayDb.reset (smoothingSteps);
    displayDb.setCurrentAndTargetValue (0.0f);

    task.setShouldBeRunning (true);
    startTimer (repaintIntervalMs);
}

GainReductionMeter::~GainReductionMeter()
{
    // Withdraw first, so that no analysis pass can run on a task whose processor is about to go.
    task.setShouldBeRunning (false);
    stopTimer();
}

void GainReductionMeter::timerCallback()
{
    repaint();
}

void GainReductionMeter::paint (juce::Graphics& g)
{
    displayDb.setTargetValue (task.gainReductionDb.load());
    displayedDb = displayDb.getNextValue();

    g.setOpacity (1.0f);

    // A missing picture leaves the source area outside an empty image: nothing is drawn.
    const auto source = sourceAreaForFrame (frameIndexForDb (displayedDb), strip.getHeight());
    // A strip passed in by the caller skips this and is drawn as it is.
    if (embeddedStrip != nullptr)
        strip = embeddedStrip->withRowsDecoded (source.getY(), source.getHeight());

    g.drawImage (strip, 0, 0, frameWidth, frameHeight, source.getX(), source.getY(), source.getWidth(), source.getHeight());
}
