#pragma once

#include "AliasingMeasurement.h"

#include <string>

/** Draws the spectra of two measurements, one panel each over the same axes, with the
    largest aliased component marked, and writes a PNG. Returns false when it cannot. */
bool plotAliasing (const AliasingSetup& setup, const AliasingResult& top, const AliasingResult& bottom, const std::string& path);
