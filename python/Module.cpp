#include "Bindings.h"
#include "SingleUserGuard.h"

#include <korva/Version.h>

#include <juce_events/juce_events.h>

namespace py = pybind11;

PYBIND11_MODULE (_native, module)
{
    // A message manager, as korva-render has. Never destroyed: Python may still hold
    // objects when the process ends, and they must not outlive it.
    static auto* const juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);

    module.doc() = "The native part of the korva package; use the package.";
    module.attr ("__version__") = korva::version;

    py::register_exception<ConcurrentUseError> (module, "ConcurrentUseError", PyExc_RuntimeError);

    bindEffect (module);
    bindRenderCommand (module);
}
