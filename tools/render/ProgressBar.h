#pragma once

#include <juce_core/juce_core.h>

#include <iomanip>
#include <ostream>
#include <string>

/** One progress bar on standard error for a whole run, redrawn at each whole percent. Lines
    written to the terminal between updates go through clear() and redraw(), so the bar stays
    the last line. */
class ProgressBar
{
public:
    enum class Mode
    {
        off,
        always,        // asked for (--progress), wherever standard error goes
        longRunsOnly   // on a terminal: from the moment a run has lasted long enough to need one
    };

    ProgressBar (std::ostream& streamToUse, Mode mode)
        : stream (streamToUse), shown (mode == Mode::always), waiting (mode == Mode::longRunsOnly)
    {
    }

    void update (double fraction)
    {
        // Short runs would only flicker.
        if (waiting && juce::Time::getMillisecondCounterHiRes() - started > 1000.0)
            shown = true, waiting = false;
        if (! shown)
            return;

        // A file may hold more or less than it announced: the bar stays between 0 and 100 %.
        const auto percent = static_cast<int> (juce::jlimit (0.0, 100.0, fraction * 100.0));
        if (percent == lastPercent)
            return;

        lastPercent = percent;
        draw();
    }

    void clear()
    {
        if (shown && lastPercent >= 0)
            stream << "\r" << std::string (width + 8, ' ') << "\r" << std::flush;
    }

    void redraw()
    {
        if (shown && lastPercent >= 0)
            draw();
    }

    void finish()
    {
        if (shown && lastPercent >= 0)
            stream << "\n";
        lastPercent = -1;
    }

private:
    static constexpr int width = 30;

    void draw()
    {
        const auto filled = static_cast<size_t> (lastPercent * width / 100);
        stream << "\r[" << std::string (filled, '#') << std::string (static_cast<size_t> (width) - filled, ' ')
               << "] " << std::setw (3) << lastPercent << "%" << std::flush;
    }

    std::ostream& stream;
    bool shown, waiting;
    double started = juce::Time::getMillisecondCounterHiRes();
    int lastPercent = -1;
};
