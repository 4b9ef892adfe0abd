/*
 * Runs each render case through a new plug-in instance and writes the output as raw floats, one
 * file per case. render() sends the case's settings with the first block, feeds the test signal
 * block by block and collects both channels in one buffer. renderAll() loads the module once for
 * all cases and reports on each file.
 */
#include "CheckReport.h"
#include "Commands.h"
#include "HostedPlugin.h"
#include "RenderCases.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace vst3check
{
namespace
{
struct Ids
{
    Steinberg::Vst::ParamID preDrive, postGain, mix, driveType;
};

std::vector<float> render (PluginModule& module, const RenderCase& renderCase)
{
    HostedPlugin plugin (module, renderSampleRate, maxRenderBlockSize);
    // Filled by position, so the lookups must keep the order of the fields in Ids.
    const Ids ids { plugin.parameterId ("PreAmp"), plugin.parameterId ("Post Gain"),
                    plugin.parameterId ("Mix"), plugin.parameterId ("Drive Switch") };

    const auto left = testSignal (0, renderLength);
    const auto right = testSignal (1, renderLength);
    // The channels lie one after the other: left in the first 24000 floats, right in the next
    // 24000.
    std::vector<float> output (2 * static_cast<std::size_t> (renderLength));
    ParameterChanges changes;
    changes.set (ids.driveType, normalisedDriveType (renderCase.driveType));
    changes.set (ids.mix, normalisedMix (renderCase.mix));

    bool changed = false;
    for (int start = 0; start < renderLength; start += renderCase.blockSize)
    {
        // Changes fall on a block boundary, at the first start of 12000 or later: sample 12032
        // with blocks of 256, and 12028 with blocks of 97. The flag keeps them from being sent
        // again.
        if (renderCase.changesMidStream && ! changed && start >= renderLength / 2)
        {
            changes.set (ids.driveType, normalisedDriveType (5));
            changes.set (ids.mix, normalisedMix (40.0));
            changes.set (ids.preDrive, normalisedPreDrive (-20.0));
            changes.set (ids.postGain, normalisedPostGain (3.0));
            changed = true;
        }
        // The last block may be shorter: blocks of 512 leave 448 samples at the end.
        const int count = std::min (renderCase.blockSize, renderLength - start);
        const float* in[] = { left.data() + start, right.data() + start };
        float* out[] = { output.data() + start, output.data() + renderLength + start };
        plugin.process (in, out, count, changes.empty() ? nullptr : &changes);
        // Without this, every later block would repeat the same changes.
        changes.clear();
    }
    return output;
}
} // namespace

int renderAll (const std::string& bundle, const std::string& folder)
{
    PluginModule module (moduleInBundle (bundle));
    CheckReport report;
    for (const auto& renderCase : renderCases())
    {
        const auto output = render (module, renderCase);
        const auto path = folder + "/" + renderCase.name + ".f32";
        // The file has no header and keeps the machine's byte order. The folder must exist,
        // because ofstream does not create it.
        std::ofstream file (path, std::ios::binary);
        file.write (reinterpret_cast<const char*> (output.data()), static_cast<std::streamsize> (output.size() * sizeof (float)));
        report.expect (static_cast<bool> (file), "rendered " + renderCase.name);
    }
    return report.exitCode();
}
} // namespace vst3check
