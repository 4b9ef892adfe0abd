#pragma once

#include "FileRender.h"

#include <ostream>

/** What the report says about the settings of a run, besides each file's figures. */
struct ReportContext
{
    const RenderOptions& options;
    juce::String preset; // the preset's path in the preset folder, empty when none was asked for
};

/** The single-file form's report: a few lines of levels and what was written. */
void printDetailedReport (std::ostream& out, const RenderJob& job, const RenderResult& result, const ReportContext& context);

/** One line for a file of a batch. */
juce::String batchReportLine (const RenderJob& job, const RenderResult& result);

/** The warning for a file that ended before the length its header announced; empty when it did not. */
juce::String shortInputWarning (const RenderResult& result);

/** One JSON object, on one line, for a rendered file, or for one that failed (error given). */
juce::String jsonReport (const RenderJob& job, const RenderResult* result, const juce::String& error, const ReportContext& context);

/** One JSON object for a failure of the whole command (a wrong command line, an output folder
    that cannot be made): {"ok": false, "error": ...}. */
juce::String jsonFailure (const juce::String& error);
