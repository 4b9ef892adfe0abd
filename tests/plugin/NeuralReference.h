#pragma once

#include "ReferenceChain.h"

#include <korva/nn/BlockEvaluator.h>
#include <korva/nn/ModelParser.h>
#include <support/SourcePaths.h>

#include <array>
#include <fstream>
#include <memory>
#include <sstream>

/** The six shipped networks, read from the model files, as the reference chain's neural
    stage: drive type s runs file gatesRel{4,5,3,6,2,1}[s - 1] on channels 0 and 1, one
    instance per channel; other channels come out silent. */
class NeuralReference
{
public:
    NeuralReference()
    {
        constexpr int fileForDriveType[] = { 4, 5, 3, 6, 2, 1 };

        for (size_t slot = 0; slot < 6; ++slot)
        {
            const auto document = readModel (fileForDriveType[slot]);
            for (size_t channel = 0; channel < 2; ++channel)
                networks[slot][channel] = std::make_unique<korva::nn::BlockEvaluator> (korva::nn::parseModel (document, false));
        }
    }

    void install (ReferenceChain& chain)
    {
        chain.neuralStage = [this] (int channel, int driveType, float sample)
        {
            if (channel >= 2)
                return 0.0f;
            float out = sample;
            networks[static_cast<size_t> (driveType - 1)][static_cast<size_t> (channel)]->process (&out, &out, 1);
            return out;
        };
    }

    /** The gain a small signal around 0 sees through a drive type's network: the root
        mean square of the slopes just below and just above 0, by one-sided differences. */
    double smallSignalGain (int driveType)
    {
        constexpr float step = 1.0e-6f; // well inside the pieces next to 0
        auto& network = *networks[static_cast<size_t> (driveType - 1)][0];
        float below = -step, zero = 0.0f, above = step;
        network.process (&below, &below, 1);
        network.process (&zero, &zero, 1);
        network.process (&above, &above, 1);
        const auto slopeBelow = (static_cast<double> (zero) - below) / step;
        const auto slopeAbove = (static_cast<double> (above) - zero) / step;
        return std::sqrt (0.5 * (slopeBelow * slopeBelow + slopeAbove * slopeAbove));
    }

private:
    static nlohmann::json readModel (int number)
    {
        std::ifstream file (korva::testing::sourcePath ("resources/models/gatesRel" + std::to_string (number) + ".json"), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        auto content = text.str();
        content = content.substr (0, content.find ('\0'));
        return nlohmann::json::parse (content);
    }

    std::array<std::array<std::unique_ptr<korva::nn::BlockEvaluator>, 2>, 6> networks;
};
