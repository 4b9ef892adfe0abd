/* Writes the audio reader's seeds: one short file (25 ms, two tones) of every container and
   encoding korva-render reads, through libsndfile's own writers. The files are committed;
   this program only documents how they were made:

       cc -O2 -o /tmp/make_audio_seeds fuzz/corpus/make_audio_seeds.c -lsndfile -lm
       /tmp/make_audio_seeds fuzz/corpus/audio
*/
#include <sndfile.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { maxChannels = 4 };

struct Seed
{
    /* Joined to the folder given on the command line; the extension plays no part in choosing the
       format. */
    const char* name;
    /* Container and encoding ORed together, the form SF_INFO.format takes. */
    int format;
    int channels;
    int sampleRate;
};

/* The loop in main takes its count from this array, so a new row is enough to add a seed. The rate
   must be one the codec accepts: Opus takes 16000 but not 44100. */
static const struct Seed seeds[] = {
    { "float-stereo.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 16000 },
    { "pcm16-stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 16000 },
    { "pcm24-mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 16000 },
    { "u8-mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 16000 },
    { "extensible-4ch.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 4, 16000 },
    { "pcm16-stereo.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 16000 },
    { "float-3ch.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 3, 16000 },
    { "pcm16-stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 16000 },
    { "pcm24-mono.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, 16000 },
    { "pcm16-stereo.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2, 16000 },
    { "pcm24-stereo.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 2, 16000 },
    { "float-stereo.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 2, 16000 },
    { "vorbis-stereo.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 16000 },
    { "opus-stereo.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 2, 16000 },
    { "layer3-stereo.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 16000 },
};

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf (stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }

    for (size_t s = 0; s < sizeof (seeds) / sizeof (seeds[0]); ++s)
    {
        const struct Seed* seed = &seeds[s];
        /* A fortieth of a second: 16000 / 40 = 400 frames, so a stereo seed holds 800 floats. */
        const int frames = seed->sampleRate / 40;
        float* samples = calloc ((size_t) frames * seed->channels, sizeof (float));

        /* Interleaved sines, higher and quieter with each channel: 440 Hz at 0.5 in the first, 880
           Hz at 0.25 in the second. */
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < seed->channels; ++c)
                samples[i * seed->channels + c] = (float) ((0.5 / (c + 1)) * sin (2.0 * M_PI * (440.0 * (c + 1)) * i / seed->sampleRate));

        SF_INFO info;
        memset (&info, 0, sizeof (info));
        info.samplerate = seed->sampleRate;
        info.channels = seed->channels;
        info.format = seed->format;

        char path[4096];
        snprintf (path, sizeof (path), "%s/%s", argv[1], seed->name);
        SNDFILE* file = sf_open (path, SFM_WRITE, &info);
        /* A libsndfile built without the codec ends the run here, with the earlier seeds already
           written. There is no handle yet, so the error is fetched with NULL. */
        if (file == NULL)
        {
            fprintf (stderr, "%s: %s\n", path, sf_strerror (NULL));
            return 1;
        }

        /* Counts frames, not floats: 400 for a full write, whatever the channel count. */
        if (sf_writef_float (file, samples, frames) != frames)
            fprintf (stderr, "%s: short write: %s\n", path, sf_strerror (file));

        /* Closing flushes the encoder and completes the header, so the file is whole only after
           this. */
        sf_close (file);
        free (samples);
    }

    return 0;
}
