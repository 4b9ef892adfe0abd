/*
 * Holds the factory library as one constant list and gives the test materials their printable
 * names. A row's folder and name decide where writeFactoryPresets puts the file, and its last four
 * numbers become the processor's parameters. Its material says which test audio the preset is
 * meant to be measured with.
 */
#include "FactoryPresetTable.h"

// Post gains are chosen so that each preset changes the loudness of its material only as
// much as its purpose asks (korva-presets --measure shows the level change); pre-drive and
// drive type set how hard the compressor works and how much the network colours.
const std::vector<FactoryPresetDesign>& factoryPresetTable()
{
    // Built on the first call and kept until the program ends, so references to it stay valid.
    // Rows are filled by position, and pre-drive, post gain and mix are all floats, so two swapped
    // values still compile: "Punchy Room" reads -20 dB pre-drive, +3.5 dB post gain, 45 percent
    // mix, drive type 5. Folder and name together must be unique, because a second row with the
    // same pair would be saved over the first. Renaming a row makes its old file one that
    // removeStalePresetFiles deletes.
    static const std::vector<FactoryPresetDesign> table = {
        { "Drums", "Drum Bus Glue", "holds a drum bus together with a few dB of slow compression", Material::drumLoop, -23.0f, 0.0f, 100.0f, 2 },
        { "Drums", "Punchy Room", "fast, deep compression blended in parallel for size", Material::drumLoop, -20.0f, 3.5f, 45.0f, 5 },
        { "Drums", "Snare Snap", "quick attack and release that brings up the snare's body", Material::drumLoop, -25.0f, 0.0f, 100.0f, 4 },
        { "Bass", "Bass Warmth", "gentle levelling with warm low-order harmonics", Material::bassLine, -26.0f, 0.7f, 100.0f, 1 },
        { "Bass", "Bass Growl", "driven grit that makes a bass audible on small speakers", Material::bassLine, -21.0f, 9.5f, 100.0f, 5 },
        { "Bass", "DI Bass Leveler", "evens out the notes of a plucked bass", Material::bassLine, -25.0f, 2.5f, 100.0f, 3 },
        { "Vocals", "Vocal Leveler", "smooth levelling of a lead vocal", Material::sungTone, -24.0f, -1.0f, 100.0f, 2 },
        { "Vocals", "Vocal Presence", "denser vocal with added upper harmonics", Material::sungTone, -23.0f, 0.8f, 80.0f, 4 },
        { "Vocals", "Parallel Vocal Grit", "heavy drive mixed in under the clean vocal", Material::sungTone, -18.0f, 6.0f, 30.0f, 6 },
        { "Guitars", "Clean Guitar Sustain", "longer sustain for clean chords", Material::guitarChords, -24.0f, -1.3f, 100.0f, 3 },
        { "Guitars", "Crunch Rhythm", "crunchy drive for rhythm parts", Material::guitarChords, -21.0f, 1.0f, 100.0f, 5 },
        { "Guitars", "Fuzz Lead", "hard clipping for a fuzzy lead", Material::guitarChords, -15.0f, 10.0f, 100.0f, 6 },
        { "Keys", "Soft Keys Glue", "subtle glue for pianos and pads", Material::guitarChords, -24.0f, -1.7f, 100.0f, 1 },
        { "Keys", "Electric Piano Bark", "makes an electric piano bark when played hard", Material::guitarChords, -22.0f, 0.0f, 100.0f, 4 },
        { "Mix Bus", "Mix Bus Glue", "a couple of dB of slow bus compression", Material::fullMix, -24.0f, -0.9f, 100.0f, 1 },
        { "Mix Bus", "Mix Bus Color", "drive blended in at half for warmth", Material::fullMix, -25.0f, -0.2f, 50.0f, 2 },
        { "Mix Bus", "Master Warmth", "the lightest touch: colour with barely any compression", Material::fullMix, -29.0f, -0.6f, 100.0f, 1 },
        { "Creative", "Broken Radio", "everything clipped hard", Material::fullMix, -15.0f, 11.0f, 100.0f, 6 },
        { "Creative", "Pumping Parallel", "fast, deep pumping in parallel", Material::fullMix, -17.0f, 6.5f, 35.0f, 6 },
        { "Creative", "Crushed Drums", "drums squashed flat with a fast drive", Material::drumLoop, -16.0f, 9.0f, 100.0f, 5 },
    };

    return table;
}

const char* materialName (Material material)
{
    // Without a default case, compilers that warn about unhandled enumerators can point here when
    // a material is added.
    switch (material)
    {
        case Material::drumLoop: return "drum loop";
        case Material::bassLine: return "bass line";
        case Material::sungTone: return "sung tone";
        // The presets under Keys use this material as well as those under Guitars, and the text
        // fits both.
        case Material::guitarChords: return "chords";
        case Material::fullMix: return "full mix";
    }

    // Reached only by a value that is no enumerator, such as a cast integer; the caller then still
    // gets a string it can print, not null.
    return "";
}
