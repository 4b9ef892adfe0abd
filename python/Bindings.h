#pragma once

#include <pybind11/pybind11.h>

/** The parts of the native module, each bound in its own file. */
void bindEffect (pybind11::module_& module);
void bindRenderCommand (pybind11::module_& module);
