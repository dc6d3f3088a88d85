/*
 * sonx: sound effects from WAVE files, mixed in software and played through
 * the system's audio output.
 *
 * A client initialises the library, loads WAVE files into numbered sample
 * slots (0 to 63) and plays them on a pool of 32 channels. Looping is a
 * property of the sample (the WAVE file's sampler chunk). Volume is an
 * attenuation in hundredths of a decibel (0 = full volume, -10000 = silence);
 * pan runs from -10000 (left only) to 10000 (right only).
 *
 * Every function must be called from one thread. Slot numbers outside 0..63
 * and channel numbers outside 0..31 make a call do nothing. Until
 * InitialiseSound succeeds, every other function does nothing and returns its
 * failure value.
 */
#ifndef SONX_SONX_H
#define SONX_SONX_H

#if defined(SONX_BUILDING_LIBRARY)
#define SONX_API __attribute__((visibility("default")))
#else
#define SONX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the audio output. The window may be null: output does not depend on
 * one. Returns 1 on success (also when already initialised), 0 on failure. */
SONX_API int InitialiseSound(void *window);

/* Stops everything, frees every sample and channel and closes the output.
 * Always returns 0. */
SONX_API int ShutdownSound(void);

/* Loads a WAVE file into the lowest free slot. Returns the slot; -1 when no
 * slot is free; -2 when the file cannot be loaded; -3 when not initialised. */
SONX_API int LoadSample(const char *file_name);

/* Frees a slot. Returns the number of samples still loaded, or 0 when the slot
 * was empty. Channels still playing the sample play it to its end. */
SONX_API int FreeSample(int slot);

/* Frees every slot. Always returns 0. */
SONX_API int FreeAllSamples(void);

/* Plays a sample at a volume. Returns the channel (0 to 31), or -1 when no
 * channel is free or the slot holds no sample. */
SONX_API int PlaySample(int slot, int volume);

/* Stops a channel; its position stays where it was. */
SONX_API void StopSample(int channel);
SONX_API void StopAllSamples(void);

/* Pauses a channel; a paused channel keeps its position and stays reserved. */
SONX_API void PauseSample(int channel);

/* Resumes a paused channel. Returns 1 when it is already playing, 0 when it
 * has nothing to play, otherwise the result of the play request (0 for
 * success). */
SONX_API int ResumeSample(int channel);

SONX_API void SetSampleVolume(int channel, int volume);

/* Returns the result of the pan request (0 for success, negative for a pan
 * outside -10000..10000), or 0 when the channel has nothing to play. */
SONX_API int SetSamplePan(int channel, int pan);

#ifdef __cplusplus
}
#endif

#endif
