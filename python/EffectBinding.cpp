/*
 * Exposes KorvaEffect to Python as the class Korva. A call checks its arguments while holding the
 * GIL, allocates the output array, then releases the GIL and, piece by piece, converts the input
 * into that output and processes it in place. Because other Python threads run meanwhile, each
 * object carries an inUse flag, which the setters, state, reset and processing claim through
 * SingleUserGuard before touching the effect. Construction, presets and unpickling each build a
 * new object and need no guard, since no other thread can reach it yet.
 */
#include "AudioArrays.h"
#include "Bindings.h"
#include "KorvaEffect.h"
#include "SingleUserGuard.h"

#include <tools/render/AudioInput.h>

#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace py = pybind11;

namespace
{
/** One Python object: the effect and the flag that lets one thread in at a time. */
struct PythonKorva
{
    // Presets are looked up under the user's documents folder, which is passed to the processor
    // when the object is built.
    KorvaEffect effect { juce::File::getSpecialLocation (juce::File::userDocumentsDirectory) };
    // Has to live beside the effect, one per object, so that different objects never block each
    // other.
    std::atomic<bool> inUse { false };
};

using Parameter = KorvaEffect::Parameter;

// Samples per channel copied and processed at once: a few of the processor's blocks, small
// enough to stay in the cache with many channels.
constexpr py::ssize_t processingPiece = 4096;

// With decimals = 1, the stored float32 1.2000000476837158 becomes 12.000000476837158, rounds to
// 12 and divides back to 1.2, the double that Python prints as 1.2.
double roundedTo (double value, int decimals)
{
    const auto scale = std::pow (10.0, decimals);
    return std::round (value * scale) / scale;
}

/** A parameter as Python shows it: rounded to its step, which is what the float32 it holds
    stands for (-20.5, 1.2, not 1.2000000476837158). */
double shownValue (const PythonKorva& self, Parameter parameter)
{
    const auto value = static_cast<double> (self.effect.get (parameter));
    // The decimals follow the parameter steps, 0.001 for preDrive and 0.1 for postGain and mix; a
    // finer step would need more decimals here or the shown value would lose digits.
    return parameter == Parameter::preDrive ? roundedTo (value, 3) : roundedTo (value, 1);
}

void setParameter (PythonKorva& self, Parameter parameter, double value)
{
    // The GIL alone does not protect the effect, because process() gives it up while it works;
    // without the guard a setter could run in the middle of a call on another thread.
    const SingleUserGuard guard (self.inUse);
    self.effect.set (parameter, value);
}

void setDriveType (PythonKorva& self, int position)
{
    // Taking an int makes pybind11 reject a float such as 2.5 with a TypeError instead of letting
    // it be snapped to a position.
    setParameter (self, Parameter::driveType, position);
}

void checkSampleRate (double sampleRate)
{
    // Written as a negated range test so that a NaN, for which every comparison is false, is
    // refused as well.
    if (! (sampleRate >= AudioInput::minSampleRate && sampleRate <= AudioInput::maxSampleRate))
        throw py::value_error ("sample_rate must be from " + std::to_string (AudioInput::minSampleRate) + " to "
                               + std::to_string (AudioInput::maxSampleRate) + " Hz (got "
                               + py::repr (py::float_ (sampleRate)).cast<std::string>() + ")");
}

py::array process (PythonKorva& self, const py::object& audioObject, double sampleRate, bool reset)
{
    checkSampleRate (sampleRate);

    // Also converts array-likes: a list of Python floats becomes a float64 array and is accepted,
    // while a list of ints becomes an integer array that describeAudio refuses. The local variable
    // keeps the array alive while layout points into it.
    const auto audio = py::array::ensure (audioObject);
    if (! audio)
        throw py::type_error ("audio must be a numpy array of float32 or float64 samples");

    const auto layout = describeAudio (audio);
    // Taken after the argument checks and before the GIL is released, and held until the function
    // returns, so the whole call counts as one use of the object.
    const SingleUserGuard guard (self.inUse);

    // Allocated, and its data pointer fetched, while the GIL is still held; inside the block below
    // only raw pointers are used. The new array is contiguous, with the channels one after
    // another.
    auto output = layout.oneDimensional ? py::array_t<float> (layout.samples)
                                        : py::array_t<float> ({ static_cast<py::ssize_t> (layout.channels), layout.samples });
    auto* samples = output.mutable_data();
    std::optional<SamplePosition> nonFinite;

    {
        // Its destructor takes the GIL back at the end of the block, also when the effect throws,
        // so the exception reaches pybind11 with the lock held.
        const py::gil_scoped_release release;

        // Happens before the scan, so the stream is reset even if the audio is then refused.
        if (reset)
            self.effect.reset();

        // The whole input is scanned before the first piece is processed. Checking piece by piece
        // would let a bad sample near the end stop the call after the stream had already advanced.
        nonFinite = findNonFinite (layout);

        // A piece at a time, copied and then processed while it is in the cache: the stream
        // makes the pieces one call.
        for (py::ssize_t start = 0; ! nonFinite && start < layout.samples; start += processingPiece)
        {
            // 10000 samples give pieces of 4096, 4096 and 1808.
            const auto count = std::min (processingPiece, layout.samples - start);
            std::array<float*, AudioInput::maxChannels> channels {};
            // For shape (2, 10000) and start 4096, channel 1 begins at samples + 14096.
            // One-dimensional audio has one channel, so only start counts.
            for (int channel = 0; channel < layout.channels; ++channel)
                channels[static_cast<size_t> (channel)] = samples + channel * layout.samples + start;

            // The input is copied straight into the output array and processed there, so the
            // caller's array is never written to.
            copyAsFloat (layout, start, count, channels.data());
            self.effect.process (channels.data(), layout.channels, count, sampleRate);
        }
    }

    if (nonFinite)
        throw py::value_error ("audio holds a NaN or infinity (or a float64 beyond float32's range) at channel "
                               + std::to_string (nonFinite->channel) + ", sample " + std::to_string (nonFinite->sample)
                               + "; nothing was processed");

    return std::move (output);
}

// Every value goes through KorvaEffect::set, so constructor arguments meet the same range checks
// as attributes; a refused one throws and the half-configured object is destroyed.
std::unique_ptr<PythonKorva> makeKorva (double preDrive, double postGain, double mix, int driveType, bool power)
{
    auto korva = std::make_unique<PythonKorva>();
    korva->effect.set (Parameter::preDrive, preDrive);
    korva->effect.set (Parameter::postGain, postGain);
    korva->effect.set (Parameter::mix, mix);
    korva->effect.set (Parameter::driveType, driveType);
    korva->effect.set (Parameter::power, power ? 1.0 : 0.0);
    return korva;
}

std::unique_ptr<PythonKorva> korvaFromState (const py::bytes& state)
{
    // The length travels with the data, because state bytes can contain zeros that would end a C
    // string early.
    const auto bytes = static_cast<std::string> (state);
    auto korva = std::make_unique<PythonKorva>();
    korva->effect.setState (bytes.data(), bytes.size());
    return korva;
}

py::bytes stateOf (PythonKorva& self)
{
    const SingleUserGuard guard (self.inUse);
    const auto state = self.effect.getState();
    return py::bytes (static_cast<const char*> (state.getData()), state.getSize());
}

std::string describe (const PythonKorva& self)
{
    // Formats through Python's own repr, so -36 reads as -36.0 and the text can be pasted back as
    // a constructor call.
    const auto number = [] (double value) { return py::repr (py::float_ (value)).cast<std::string>(); };
    return "Korva(predrive=" + number (shownValue (self, Parameter::preDrive)) + ", postgain="
         + number (shownValue (self, Parameter::postGain)) + ", mix=" + number (shownValue (self, Parameter::mix))
         + ", drive_type=" + std::to_string (static_cast<int> (self.effect.get (Parameter::driveType)))
         + ", power=" + (self.effect.get (Parameter::power) >= 0.5f ? "True" : "False") + ")";
}

// The ranges, steps and defaults in this text are not tied to the code: KorvaEffect::set reads the
// real range, and the defaults are repeated in bindEffect, so a change has to be made in each
// place.
const char* const classDoc = R"(KORVA, the plug-in's own processor, as an effect on numpy arrays.

Korva(predrive=-36.0, postgain=0.0, mix=100.0, drive_type=1, power=True)

Parameters are attributes with the plug-in's ranges; a value outside its range raises
ValueError, and values are snapped to the parameter's step as in a host (predrive 0.001 dB,
postgain 0.1 dB, mix 0.1 %):

    predrive    DRIVE, -48 to -15 dB
    postgain    OUTPUT, -24 to 24 dB
    mix         0 to 100 %
    drive_type  1 to 6
    power       True or False (off passes the audio through)

fx(audio, sample_rate) processes float32 or float64 samples shaped (channels, samples) or
(samples,), 1 to 64 channels, any strides, and returns float32 of the same shape. Calls
continue one stream, as blocks do in a plug-in, until fx.reset() or fx(..., reset=True); a
call at another sample rate or channel count starts a new stream. A stream starts at its
settings (no fade-in, as korva-render); a change of settings within a stream glides over
50 ms, as in a host. The output equals korva-render's, sample for sample.

Processing releases the GIL: many objects run in parallel in many threads. One object is
used by one thread at a time; a second thread gets ConcurrentUseError. Objects pickle and
copy (parameters and state; the copy starts a new stream).)";
} // namespace

// Registers the class on the module. The factories return unique_ptr, pybind11's default holder,
// so ownership passes to the Python object. A std::invalid_argument thrown by KorvaEffect reaches
// Python as ValueError through pybind11's standard translation, which is why nothing here catches
// it.
void bindEffect (py::module_& module)
{
    py::class_<PythonKorva> (module, "Korva", classDoc)
        .def (py::init (&makeKorva), py::arg ("predrive") = -36.0, py::arg ("postgain") = 0.0, py::arg ("mix") = 100.0,
              py::arg ("drive_type") = 1, py::arg ("power") = true)
        .def_static ("from_state", &korvaFromState, py::arg ("state"),
                     "A Korva with the plug-in's state bytes: a state saved by a host, a preset file's content, or .state.\n"
                     "Raises ValueError when the bytes hold no KORVA state.")
        .def_static (
            "from_preset",
            [] (const std::string& name)
            {
                auto korva = std::make_unique<PythonKorva>();
                korva->effect.loadPreset (juce::String::fromUTF8 (name.c_str()));
                return korva;
            },
            py::arg ("name"),
            "A Korva with a preset of the plug-in's preset folder (Documents/Vantrell/Presets/KORVA), by the name\n"
            "its menu shows (\"Drum Bus Glue\") or with its folder (\"Drums/Drum Bus Glue\"). Raises ValueError,\n"
            "naming the close matches, for an unknown or ambiguous name.")
        .def_property_readonly ("state", &stateOf, "The plug-in's state bytes, as a host saves them (parameters and preset name).")
        .def_property (
            "predrive", [] (const PythonKorva& self) { return shownValue (self, Parameter::preDrive); },
            [] (PythonKorva& self, double value) { setParameter (self, Parameter::preDrive, value); }, "DRIVE in dB, -48 to -15.")
        .def_property (
            "postgain", [] (const PythonKorva& self) { return shownValue (self, Parameter::postGain); },
            [] (PythonKorva& self, double value) { setParameter (self, Parameter::postGain, value); }, "OUTPUT in dB, -24 to 24.")
        .def_property (
            "mix", [] (const PythonKorva& self) { return shownValue (self, Parameter::mix); },
            [] (PythonKorva& self, double value) { setParameter (self, Parameter::mix, value); }, "MIX in percent, 0 to 100.")
        .def_property (
            "drive_type", [] (const PythonKorva& self) { return static_cast<int> (self.effect.get (Parameter::driveType)); },
            &setDriveType, "The drive-type switch, 1 to 6.")
        .def_property (
            "power", [] (const PythonKorva& self) { return self.effect.get (Parameter::power) >= 0.5f; },
            [] (PythonKorva& self, bool on) { setParameter (self, Parameter::power, on ? 1.0 : 0.0); },
            "The power switch; off passes the audio through.")
        .def ("__call__", &process, py::arg ("audio"), py::arg ("sample_rate"), py::kw_only(), py::arg ("reset") = false,
              "Processes audio shaped (channels, samples) or (samples,) at sample_rate (8000 to 768000 Hz) and returns\n"
              "float32 of the same shape. reset=True starts a new stream first.")
        .def (
            "reset", [] (PythonKorva& self)
            {
                const SingleUserGuard guard (self.inUse);
                self.effect.reset();
            },
            "Ends the stream: the next call starts a new one, as a new object would.")
        .def ("__repr__", &describe)
        .def (py::pickle ([] (PythonKorva& self) { return py::make_tuple (stateOf (self)); },
                          [] (const py::tuple& saved)
                          {
                              // Pickling stores a tuple holding just the state bytes, so another
                              // length cannot have come from this class. The bytes then pass the
                              // same check as from_state.
                              if (saved.size() != 1)
                                  throw py::value_error ("not a pickled Korva");
                              return korvaFromState (saved[0].cast<py::bytes>());
                          }));
}
