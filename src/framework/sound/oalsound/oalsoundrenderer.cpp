// The OpenAL back end: the library binding, device and context set-up, sound buffers, voices
// on a fixed pool of sources, the listener and the underwater treatment. OpenAL is opened at run
// time, so a machine without it runs on the null back end.
#include "framework/sound/oalsound/oalsoundrenderer.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sys/stat.h>

#include "framework/sound/reverbs.h"
#include "framework/sound/soundengine.h"
#include "framework/console/cvars.h"
#include "framework/utility/modulelib.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"

// Plays the engine's sound effects and audio streams through an OpenAL library bound at run time.
// The constructor opens a device and context, then creates a fixed pool of sources that moves
// between the free stack FreeSfx and the active lists. Starting a voice prepares the top free
// source, plays it and ties it to a sound-engine channel, and StopChannel undoes all of that.
// Parameter changes made during a frame are deferred until UpdateSounds commits them and collects
// finished voices. Streams borrow sources from the same pool, and one background thread refills
// them under StreamLock.
CUSTOM_CVAR(Int, snd_channels, 128, CVF_Archive | CVF_GlobalConfig, "number of sound sources wanted")
{
	// Values below 64 are raised here, so asking for 10 sources gives 64. The constructor still
	// applies its own lower bound of 2 when it reads the setting, and the device may grant fewer.
	if (self < 64) self = 64;
}
// The constructor reads this once, so a change takes effect only when a new renderer is built.
CVAR(Bool, snd_efx, true, CVF_Archive | CVF_GlobalConfig, "use EFX reverb and filters");
// Compared literally with "Default": that text opens the system's default device, and any other
// text is passed to alcOpenDevice as a device name.
CVAR(String, snd_aldevice, "Default", CVF_Archive | CVF_GlobalConfig, "the OpenAL output device");
CVAR(String, snd_alresampler, "Default", CVF_Archive | CVF_GlobalConfig, "the OpenAL Soft resampler");
// Governs only the reverb and filter part of the underwater treatment. The lowered pitch in
// UpdateListener is applied whatever this says.
CVAR(Bool, snd_waterreverb, true, CVF_Archive | CVF_GlobalConfig, "underwater reverb and low-pass filter");
EXTERN_CVAR(Int, snd_hrtf);
EXTERN_CVAR(Int, snd_samplerate);

// ---- the library binding ----

static FModule OpenALModule{"OpenAL"};

// One list of entry point names and their pointer types, expanded with whatever macro is passed as
// X. Each name is also turned into the text used to find the symbol, so it must match the
// library's export exactly.
#define OPENAL_ENTRY_POINTS(X)                                                                               \
	X(alEnable, LPALENABLE)                                                                                  \
	X(alDisable, LPALDISABLE)                                                                                \
	X(alIsEnabled, LPALISENABLED)                                                                            \
	X(alGetString, LPALGETSTRING)                                                                            \
	X(alGetBooleanv, LPALGETBOOLEANV)                                                                        \
	X(alGetIntegerv, LPALGETINTEGERV)                                                                        \
	X(alGetFloatv, LPALGETFLOATV)                                                                            \
	X(alGetDoublev, LPALGETDOUBLEV)                                                                          \
	X(alGetBoolean, LPALGETBOOLEAN)                                                                          \
	X(alGetInteger, LPALGETINTEGER)                                                                          \
	X(alGetFloat, LPALGETFLOAT)                                                                              \
	X(alGetDouble, LPALGETDOUBLE)                                                                            \
	X(alGetError, LPALGETERROR)                                                                              \
	X(alIsExtensionPresent, LPALISEXTENSIONPRESENT)                                                          \
	X(alGetProcAddress, LPALGETPROCADDRESS)                                                                  \
	X(alGetEnumValue, LPALGETENUMVALUE)                                                                      \
	X(alListenerf, LPALLISTENERF)                                                                            \
	X(alListener3f, LPALLISTENER3F)                                                                          \
	X(alListenerfv, LPALLISTENERFV)                                                                          \
	X(alListeneri, LPALLISTENERI)                                                                            \
	X(alListener3i, LPALLISTENER3I)                                                                          \
	X(alListeneriv, LPALLISTENERIV)                                                                          \
	X(alGetListenerf, LPALGETLISTENERF)                                                                      \
	X(alGetListener3f, LPALGETLISTENER3F)                                                                    \
	X(alGetListenerfv, LPALGETLISTENERFV)                                                                    \
	X(alGetListeneri, LPALGETLISTENERI)                                                                      \
	X(alGetListener3i, LPALGETLISTENER3I)                                                                    \
	X(alGetListeneriv, LPALGETLISTENERIV)                                                                    \
	X(alGenSources, LPALGENSOURCES)                                                                          \
	X(alDeleteSources, LPALDELETESOURCES)                                                                    \
	X(alIsSource, LPALISSOURCE)                                                                              \
	X(alSourcef, LPALSOURCEF)                                                                                \
	X(alSource3f, LPALSOURCE3F)                                                                              \
	X(alSourcefv, LPALSOURCEFV)                                                                              \
	X(alSourcei, LPALSOURCEI)                                                                                \
	X(alSource3i, LPALSOURCE3I)                                                                              \
	X(alSourceiv, LPALSOURCEIV)                                                                              \
	X(alGetSourcef, LPALGETSOURCEF)                                                                          \
	X(alGetSource3f, LPALGETSOURCE3F)                                                                        \
	X(alGetSourcefv, LPALGETSOURCEFV)                                                                        \
	X(alGetSourcei, LPALGETSOURCEI)                                                                          \
	X(alGetSource3i, LPALGETSOURCE3I)                                                                        \
	X(alGetSourceiv, LPALGETSOURCEIV)                                                                        \
	X(alSourcePlayv, LPALSOURCEPLAYV)                                                                        \
	X(alSourceStopv, LPALSOURCESTOPV)                                                                        \
	X(alSourceRewindv, LPALSOURCEREWINDV)                                                                    \
	X(alSourcePausev, LPALSOURCEPAUSEV)                                                                      \
	X(alSourcePlay, LPALSOURCEPLAY)                                                                          \
	X(alSourceStop, LPALSOURCESTOP)                                                                          \
	X(alSourceRewind, LPALSOURCEREWIND)                                                                      \
	X(alSourcePause, LPALSOURCEPAUSE)                                                                        \
	X(alSourceQueueBuffers, LPALSOURCEQUEUEBUFFERS)                                                          \
	X(alSourceUnqueueBuffers, LPALSOURCEUNQUEUEBUFFERS)                                                      \
	X(alGenBuffers, LPALGENBUFFERS)                                                                          \
	X(alDeleteBuffers, LPALDELETEBUFFERS)                                                                    \
	X(alIsBuffer, LPALISBUFFER)                                                                              \
	X(alBufferData, LPALBUFFERDATA)                                                                          \
	X(alBufferf, LPALBUFFERF)                                                                                \
	X(alBuffer3f, LPALBUFFER3F)                                                                              \
	X(alBufferfv, LPALBUFFERFV)                                                                              \
	X(alBufferi, LPALBUFFERI)                                                                                \
	X(alBuffer3i, LPALBUFFER3I)                                                                              \
	X(alBufferiv, LPALBUFFERIV)                                                                              \
	X(alGetBufferf, LPALGETBUFFERF)                                                                          \
	X(alGetBuffer3f, LPALGETBUFFER3F)                                                                        \
	X(alGetBufferfv, LPALGETBUFFERFV)                                                                        \
	X(alGetBufferi, LPALGETBUFFERI)                                                                          \
	X(alGetBuffer3i, LPALGETBUFFER3I)                                                                        \
	X(alGetBufferiv, LPALGETBUFFERIV)                                                                        \
	X(alDopplerFactor, LPALDOPPLERFACTOR)                                                                    \
	X(alDopplerVelocity, LPALDOPPLERVELOCITY)                                                                \
	X(alSpeedOfSound, LPALSPEEDOFSOUND)                                                                      \
	X(alDistanceModel, LPALDISTANCEMODEL)                                                                    \
	X(alcCreateContext, LPALCCREATECONTEXT)                                                                  \
	X(alcMakeContextCurrent, LPALCMAKECONTEXTCURRENT)                                                        \
	X(alcProcessContext, LPALCPROCESSCONTEXT)                                                                \
	X(alcSuspendContext, LPALCSUSPENDCONTEXT)                                                                \
	X(alcDestroyContext, LPALCDESTROYCONTEXT)                                                                \
	X(alcGetCurrentContext, LPALCGETCURRENTCONTEXT)                                                          \
	X(alcGetContextsDevice, LPALCGETCONTEXTSDEVICE)                                                          \
	X(alcOpenDevice, LPALCOPENDEVICE)                                                                        \
	X(alcCloseDevice, LPALCCLOSEDEVICE)                                                                      \
	X(alcGetError, LPALCGETERROR)                                                                            \
	X(alcIsExtensionPresent, LPALCISEXTENSIONPRESENT)                                                        \
	X(alcGetProcAddress, LPALCGETPROCADDRESS)                                                                \
	X(alcGetEnumValue, LPALCGETENUMVALUE)                                                                    \
	X(alcGetString, LPALCGETSTRING)                                                                          \
	X(alcGetIntegerv, LPALCGETINTEGERV)                                                                      \
	X(alcCaptureOpenDevice, LPALCCAPTUREOPENDEVICE)                                                          \
	X(alcCaptureCloseDevice, LPALCCAPTURECLOSEDEVICE)                                                        \
	X(alcCaptureStart, LPALCCAPTURESTART)                                                                    \
	X(alcCaptureStop, LPALCCAPTURESTOP)                                                                      \
	X(alcCaptureSamples, LPALCCAPTURESAMPLES)

// The library's own prototypes are in the headers too, so the run-time entry points live in a
// namespace of their own and every call names it.
namespace oal
{
// Makes one static object per entry point, tied to OpenALModule and looked up by its own name. The
// objects may be called only after LoadOpenALModule has returned true.
#define DECLARE_ENTRY(name, type) static TModuleProc<type> name(OpenALModule, #name);
	OPENAL_ENTRY_POINTS(DECLARE_ENTRY)
#undef DECLARE_ENTRY
} // namespace oal

// EFX entry points, fetched through alGetProcAddress once the device offers the extension.
static LPALGENEFFECTS alGenEffects;
// These pointers stay null until the constructor has loaded them. Code that uses the effect and
// filter calls must first see a nonzero EnvSlot, which is set only when all thirteen were found.
static LPALDELETEEFFECTS alDeleteEffects;
static LPALEFFECTI alEffecti;
static LPALEFFECTF alEffectf;
static LPALEFFECTFV alEffectfv;
static LPALGETEFFECTI alGetEffecti;
static LPALGENFILTERS alGenFilters;
static LPALDELETEFILTERS alDeleteFilters;
static LPALFILTERI alFilteri;
static LPALFILTERF alFilterf;
static LPALGENAUXILIARYEFFECTSLOTS alGenAuxiliaryEffectSlots;
static LPALDELETEAUXILIARYEFFECTSLOTS alDeleteAuxiliaryEffectSlots;
static LPALAUXILIARYEFFECTSLOTI alAuxiliaryEffectSloti;
// Used only while ExtPauseDevice is true; the constructor clears that flag unless both the pause
// and the resume function were found.
static LPALCDEVICEPAUSESOFT alcDevicePauseSOFT;
static LPALCDEVICERESUMESOFT alcDeviceResumeSOFT;
// Paired with alProcessUpdatesSOFT: ExtDeferredUpdates stays true only when both pointers are
// present, because deferring without a way to commit would hold changes back.
static LPALDEFERUPDATESSOFT alDeferUpdatesSOFT;
static LPALGETSOURCEI64VSOFT alGetSourcei64vSOFT;
static LPALPROCESSUPDATESSOFT alProcessUpdatesSOFT;

// A library in the program folder is taken only when nobody but its owner can replace it: a
// folder or file writable by others would let any local user run code in the game.
static bool IsSafeLibrary(const FString &path)
{
	struct stat st;
	// A file that does not exist fails here as well, so the caller needs no separate existence
	// test.
	if (stat(path.GetText(), &st) != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
	FString folder = path;
	auto slash = folder.LastIndexOf('/');
	// The folder is the path up to its last slash: "/opt/game/libopenal.so.1" gives "/opt/game". A
	// bare file name has no slash and leaves an empty text, which the next line turns into the
	// current directory.
	folder.Truncate(slash < 0 ? 0 : size_t(slash));
	if (folder.IsEmpty()) folder = ".";
	return stat(folder.GetText(), &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

namespace
{
	// The ALSA library's error report, which by default goes to standard error.
	void SilentAlsaError(const char *, int, const char *, int, const char *, ...) {}

	// On a machine without a sound card OpenAL Soft's ALSA back end probes the devices through
	// libasound, whose default error handler prints every failed probe to the terminal, and
	// OpenAL Soft logs its own failure too: eight lines before ours that says sound is off. The
	// library's handler is silenced the way its documentation offers (it stays loaded, so OpenAL
	// opens this same instance), and OpenAL Soft's log is off unless the player set its level.
	FModule AlsaModule{"ALSA"};
	void QuietAudioLibraries()
	{
		// The final 0 tells setenv not to overwrite, so a level already present in the environment
		// wins.
		setenv("ALSOFT_LOGLEVEL", "0", 0);
		// Without libasound there is no handler to silence, so giving up here costs nothing.
		if (!AlsaModule.Open("libasound.so.2")) return;
		using ErrorHandler = void (*)(const char *, int, const char *, int, const char *, ...);
		using SetErrorHandler = int (*)(ErrorHandler);
		// The symbol is looked up by name and may be absent, in which case the default handler
		// stays in place.
		if (auto set = reinterpret_cast<SetErrorHandler>(AlsaModule.GetSym("snd_lib_error_set_handler")))
			set(SilentAlsaError);
	}
} // namespace

bool LoadOpenALModule()
{
	// Holds -1 before the first attempt, then 0 or 1 for good. A failed load is therefore not
	// tried again during the run, and repeated calls from the option menus are cheap.
	static int result = -1;
	if (result < 0)
	{
		// Must come before the load below, so that the log level is already in the environment
		// when the OpenAL library starts up.
		QuietAudioLibraries();
		FString local = ProgramDir;
		if (!local.IsEmpty() && local[local.Length() - 1] != '/') local += "/";
		local += "libopenal.so.1";
		// The copy beside the program comes first, if it passes the permission test, and then the
		// name alone, which leaves the search to the system loader. The text of local must outlive
		// the Load call, as the array only points into it.
		const char *candidates[] = {IsSafeLibrary(local) ? local.GetText() : nullptr, "libopenal.so.1"};
		result = OpenALModule.Load(candidates, 2) ? 1 : 0;
	}
	return result == 1;
}

static ALCdevice *AsDevice(void *p)
{
	return static_cast<ALCdevice *>(p);
}

// Reading the error also clears it in OpenAL, so this both reports a problem and gives the next
// check a clean start. Calls whose result is ignored are there for that second effect: a stale
// error would otherwise be blamed on a later, unrelated operation.
static int CheckALError(const char *file, int line)
{
	ALenum err = oal::alGetError();
	if (err != AL_NO_ERROR)
	{
		Printf(">>>>>>>>>>>> Received AL error %s (%#x), %s:%u\n", oal::alGetString(err), unsigned(err), file,
		       line);
	}
	return err;
}
#define getALError() CheckALError(__FILE__, __LINE__)

// ALC errors are kept per device, apart from the AL errors of the current context, hence the
// device parameter and the separate helper.
static int CheckALCError(ALCdevice *device, const char *file, int line)
{
	ALCenum err = oal::alcGetError(device);
	if (err != ALC_NO_ERROR)
	{
		Printf(">>>>>>>>>>>> Received ALC error %s (%#x), %s:%u\n", oal::alcGetString(device, err),
		       unsigned(err), file, line);
	}
	return err;
}
#define getALCError(d) CheckALCError(d, __FILE__, __LINE__)

// Opens a batch of source and listener changes. The setters call it before each change and most of
// them do not commit; the commit is in UpdateSounds, so the changes of one frame take effect
// together. The argument is ExtDeferredUpdates, which selects the extension's function over
// suspending the context.
static void DeferUpdates(bool deferred)
{
	if (deferred)
		alDeferUpdatesSOFT();
	else
		oal::alcSuspendContext(oal::alcGetCurrentContext());
}
static void ProcessUpdates(bool deferred)
{
	if (deferred)
		alProcessUpdatesSOFT();
	else
		oal::alcProcessContext(oal::alcGetCurrentContext());
}

// A channel's SysChannel pointer is not an address but the OpenAL source number itself, widened to
// pointer size. Source 7 is stored as the pointer value 7, and a null SysChannel means the channel
// has no source. It must never be dereferenced.
static uint32_t SourceOf(const FSoundChannel *chan)
{
	return uint32_t(reinterpret_cast<uintptr_t>(chan->SysChannel));
}
static void *AsSysChannel(uint32_t source)
{
	return reinterpret_cast<void *>(uintptr_t(source));
}
// Sound handles carry the OpenAL buffer number in the same way, so a null handle is buffer 0,
// which OpenAL reserves for "no buffer".
static uint32_t BufferOf(FSoundHandle sound)
{
	return uint32_t(reinterpret_cast<uintptr_t>(sound));
}

// The steady clock does not jump when the system time is set, so differences between two readings
// can be used as playing time.
static uint64_t SteadyNanoseconds()
{
	return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
	                    std::chrono::steady_clock::now().time_since_epoch())
	                    .count());
}

// Find returns an index at or past the size when the value is absent, so removing a source that is
// not listed does nothing. StopChannel relies on this, since a voice need not be in the reverb or
// pausable list.
static void RemoveFirst(TDynArray<uint32_t> &list, uint32_t value)
{
	unsigned index = list.Find(value);
	if (index < list.Size()) list.Delete(index);
}

// Factor on the pitch of voices heard under water: a voice at pitch 1.0 plays at about 0.79.
static constexpr float UnderwaterPitch = 0.7937005f;

// ---- construction ----

OpenALSoundRenderer::OpenALSoundRenderer()
{
	Printf("I_InitSound: Initializing OpenAL\n");
	if (!LoadOpenALModule())
	{
		Printf("\x1cIFailed to load openal32.dll\n");
		// Each early return before Device is assigned leaves it null, and that is how the
		// destructor and CreateStream recognise a renderer that never came up.
		return;
	}
	ALCdevice *device = nullptr;
	if (strcmp(*snd_aldevice, "Default") != 0)
	{
		device = oal::alcOpenDevice(*snd_aldevice);
		if (device == nullptr)
			Printf("\x1cH Failed to open device \x1c+%s\x1cH. Trying default.\n",
			       (const char *)*snd_aldevice);
	}
	// Reached with a null device both when "Default" is configured and when the named device could
	// not be opened, so a wrong name falls back instead of ending in silence.
	if (device == nullptr)
	{
		device = oal::alcOpenDevice(nullptr);
		if (device == nullptr)
		{
			Printf("\x1cG Could not open audio device\n");
			return;
		}
	}
	ExtEFX = oal::alcIsExtensionPresent(device, "ALC_EXT_EFX");
	ExtDisconnect = oal::alcIsExtensionPresent(device, "ALC_EXT_disconnect");
	ExtHRTF = oal::alcIsExtensionPresent(device, "ALC_SOFT_HRTF");
	ExtPauseDevice = oal::alcIsExtensionPresent(device, "ALC_SOFT_pause_device");
	ExtOutputLimiter = oal::alcIsExtensionPresent(device, "ALC_SOFT_output_limiter");

	const ALCchar *name = nullptr;
	if (oal::alcIsExtensionPresent(device, "ALC_ENUMERATE_ALL_EXT"))
	{
		name = oal::alcGetString(device, ALC_ALL_DEVICES_SPECIFIER);
		// Some drivers may reject this query for an open device; the name is then dropped and the
		// plainer specifier below is used.
		if (oal::alcGetError(device) != ALC_NO_ERROR) name = nullptr;
	}
	if (name == nullptr) name = oal::alcGetString(device, ALC_DEVICE_SPECIFIER);
	Printf("  Opened device \x1cI%s\n", name ? name : "");
	ALCint major = 0, minor = 0;
	oal::alcGetIntegerv(device, ALC_MAJOR_VERSION, 1, &major);
	oal::alcGetIntegerv(device, ALC_MINOR_VERSION, 1, &minor);
	DebugPrintf(4, "  ALC Version: \x1cH%d.%d\n", major, minor);
	DebugPrintf(4, "  ALC Extensions: \x1cI%s\n", oal::alcGetString(device, ALC_EXTENSIONS));

	// A list of key and value pairs closed by a single 0, as alcCreateContext expects. A sample
	// rate of 0 or less adds no pair, which leaves the rate to the device.
	TDynArray<ALCint> attribs;
	if (*snd_samplerate > 0)
	{
		attribs.Push(ALC_FREQUENCY);
		attribs.Push(*snd_samplerate);
	}
	attribs.Push(ALC_MONO_SOURCES);
	// One of the wanted sources is asked for as stereo and the rest as mono: 128 channels become a
	// request for 127 mono and 1 stereo. These are hints, so the granted numbers are read back
	// further down.
	attribs.Push(std::max<int>(*snd_channels, 2) - 1);
	attribs.Push(ALC_STEREO_SOURCES);
	attribs.Push(1);
	if (ExtHRTF)
	{
		attribs.Push(ALC_HRTF_SOFT);
		// Zero turns HRTF off, a positive setting turns it on, and a negative one leaves the
		// choice to the library.
		attribs.Push(*snd_hrtf == 0 ? ALC_FALSE : *snd_hrtf > 0 ? ALC_TRUE : ALC_DONT_CARE_SOFT);
	}
	if (ExtOutputLimiter)
	{
		attribs.Push(ALC_OUTPUT_LIMITER_SOFT);
		attribs.Push(ALC_TRUE);
	}
	attribs.Push(0);

	ALCcontext *context = oal::alcCreateContext(device, attribs.Data());
	if (context == nullptr || oal::alcMakeContextCurrent(context) == ALC_FALSE)
	{
		// The error text has to be fetched while the device is still open, so the message comes
		// before the context and device are released.
		Printf("\x1cG  Failed to setup context: %s\n", oal::alcGetString(device, oal::alcGetError(device)));
		if (context != nullptr) oal::alcDestroyContext(context);
		oal::alcCloseDevice(device);
		return;
	}
	// Stored only once the context is current. From here on a failure must go through Deactivate,
	// which clears both members again.
	Device = device;
	Context = context;

	const ALchar *version = oal::alGetString(AL_VERSION);
	if (version == nullptr || strstr(version, "ALSOFT") == nullptr)
	{
		Printf(
		    "\x1cG  You are using an unsupported OpenAL implementation\n  Install OpenAL Soft library for a "
		    "better experience\n");
	}
	DebugPrintf(4, "  Vendor: \x1cI%s\n", oal::alGetString(AL_VENDOR));
	DebugPrintf(4, "  Renderer: \x1cI%s\n", oal::alGetString(AL_RENDERER));
	DebugPrintf(4, "  Version: \x1cI%s\n", oal::alGetString(AL_VERSION));
	DebugPrintf(4, "  Extensions: \x1cI%s\n", oal::alGetString(AL_EXTENSIONS));

	ExtSourceDistanceModel = oal::alIsExtensionPresent("AL_EXT_source_distance_model");
	ExtSourceRadius = oal::alIsExtensionPresent("AL_EXT_SOURCE_RADIUS");
	ExtDeferredUpdates = oal::alIsExtensionPresent("AL_SOFT_deferred_updates");
	ExtLoopPoints = oal::alIsExtensionPresent("AL_SOFT_loop_points");
	ExtSourceLatency = oal::alIsExtensionPresent("AL_SOFT_source_latency");
	if (ExtSourceLatency)
	{
		alGetSourcei64vSOFT =
		    reinterpret_cast<LPALGETSOURCEI64VSOFT>(oal::alGetProcAddress("alGetSourcei64vSOFT"));
		// The extension can be announced while its function cannot be found; clearing the flag
		// then sends GetPlayPosition down the plain offset query.
		ExtSourceLatency = alGetSourcei64vSOFT != nullptr;
	}
	ExtSourceResampler = oal::alIsExtensionPresent("AL_SOFT_source_resampler");
	ExtSourceSpatialize = oal::alIsExtensionPresent("AL_SOFT_source_spatialize");

	oal::alSpeedOfSound(343.3f);
	if (ExtEFX) oal::alListenerf(AL_METERS_PER_UNIT, 1.f);
	oal::alDistanceModel(AL_INVERSE_DISTANCE);
	// Lets each source choose its own distance model. StartSound3D depends on this for linear
	// rolloff and computes the attenuation itself when it is not available.
	if (ExtSourceDistanceModel) oal::alEnable(AL_SOURCE_DISTANCE_MODEL);
	if (ExtDeferredUpdates)
	{
		alDeferUpdatesSOFT =
		    reinterpret_cast<LPALDEFERUPDATESSOFT>(oal::alGetProcAddress("alDeferUpdatesSOFT"));
		alProcessUpdatesSOFT =
		    reinterpret_cast<LPALPROCESSUPDATESSOFT>(oal::alGetProcAddress("alProcessUpdatesSOFT"));
		ExtDeferredUpdates = alDeferUpdatesSOFT != nullptr && alProcessUpdatesSOFT != nullptr;
	}
	if (ExtPauseDevice)
	{
		alcDevicePauseSOFT =
		    reinterpret_cast<LPALCDEVICEPAUSESOFT>(oal::alcGetProcAddress(device, "alcDevicePauseSOFT"));
		alcDeviceResumeSOFT =
		    reinterpret_cast<LPALCDEVICERESUMESOFT>(oal::alcGetProcAddress(device, "alcDeviceResumeSOFT"));
		ExtPauseDevice = alcDevicePauseSOFT != nullptr && alcDeviceResumeSOFT != nullptr;
	}
	// Covers all the context set-up calls since the context became current. Any error among them
	// is treated as an unusable context.
	if (getALError() != AL_NO_ERROR)
	{
		Deactivate();
		return;
	}

	ALCint numMono = 0, numStereo = 0;
	oal::alcGetIntegerv(device, ALC_MONO_SOURCES, 1, &numMono);
	oal::alcGetIntegerv(device, ALC_STEREO_SOURCES, 1, &numStereo);
	unsigned wanted = unsigned(std::max<int>(*snd_channels, 2));
	// The device's own totals cap the request when it reports any: wanting 128 with 63 mono and 1
	// stereo source available gives 64. A reported total of 0 is taken as no information and
	// leaves the request alone.
	if (numMono + numStereo > 0 && unsigned(numMono + numStereo) < wanted)
		wanted = unsigned(numMono + numStereo);
	// Sources are created one by one so that a refusal part of the way still leaves the ones made
	// so far. A single call for the whole number would give all or nothing.
	while (Sources.Size() < wanted)
	{
		ALuint source = 0;
		oal::alGenSources(1, &source);
		if (oal::alGetError() != AL_NO_ERROR) break;
		Sources.Push(source);
	}
	if (Sources.IsEmpty())
	{
		Printf("\x1cG Error: could not generate any sound sources!\n");
		Deactivate();
		return;
	}
	// Sources keeps the full pool for clean-up and statistics, while FreeSfx is the working stack.
	// New voices take its last entry and stopped voices are pushed back on the end.
	FreeSfx = Sources;
	DebugPrintf(3, "  Allocated \x1cH%u\x1c- sources\n", Sources.Size());
	WasInWater = false;

	if (*snd_efx && ExtEFX)
	{
// The variable's name doubles as the text looked up, so each static pointer must be spelled
// exactly like its OpenAL function.
#define LOAD_EFX(type, name) name = reinterpret_cast<type>(oal::alGetProcAddress(#name))
		LOAD_EFX(LPALGENEFFECTS, alGenEffects);
		LOAD_EFX(LPALDELETEEFFECTS, alDeleteEffects);
		LOAD_EFX(LPALEFFECTI, alEffecti);
		LOAD_EFX(LPALEFFECTF, alEffectf);
		LOAD_EFX(LPALEFFECTFV, alEffectfv);
		LOAD_EFX(LPALGETEFFECTI, alGetEffecti);
		LOAD_EFX(LPALGENFILTERS, alGenFilters);
		LOAD_EFX(LPALDELETEFILTERS, alDeleteFilters);
		LOAD_EFX(LPALFILTERI, alFilteri);
		LOAD_EFX(LPALFILTERF, alFilterf);
		LOAD_EFX(LPALGENAUXILIARYEFFECTSLOTS, alGenAuxiliaryEffectSlots);
		LOAD_EFX(LPALDELETEAUXILIARYEFFECTSLOTS, alDeleteAuxiliaryEffectSlots);
		LOAD_EFX(LPALAUXILIARYEFFECTSLOTI, alAuxiliaryEffectSloti);
#undef LOAD_EFX
		bool loaded = alGenEffects && alDeleteEffects && alEffecti && alEffectf && alEffectfv &&
		              alGetEffecti && alGenFilters && alDeleteFilters && alFilteri && alFilterf &&
		              alGenAuxiliaryEffectSlots && alDeleteAuxiliaryEffectSlots && alAuxiliaryEffectSloti;
		if (getALError() == AL_NO_ERROR && loaded)
		{
			// The probe effect exists only to log which reverb types the driver accepts and is
			// deleted again. LoadReverb repeats the choice for each real effect.
			ALuint probe = 0;
			alGenEffects(1, &probe);
			if (oal::alGetError() == AL_NO_ERROR)
			{
				alEffecti(probe, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
				if (oal::alGetError() == AL_NO_ERROR) DebugPrintf(4, "  EAX Reverb found\n");
				alEffecti(probe, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
				if (oal::alGetError() == AL_NO_ERROR) DebugPrintf(4, "  Standard Reverb found\n");
				alDeleteEffects(1, &probe);
			}
			// One effect slot serves all voices. Of the two filters, the first shapes the direct
			// sound and the second the signal sent to the reverb, so changing them affects each
			// voice set up afterwards with SetupFilters.
			alGenAuxiliaryEffectSlots(1, &EnvSlot);
			alGenFilters(2, EnvFilters);
			if (getALError() == AL_NO_ERROR)
			{
				alFilteri(EnvFilters[0], AL_FILTER_TYPE, AL_FILTER_LOWPASS);
				alFilteri(EnvFilters[1], AL_FILTER_TYPE, AL_FILTER_LOWPASS);
				if (getALError() == AL_NO_ERROR)
					DebugPrintf(4, "  Lowpass found\n");
				else
				{
					alDeleteFilters(2, EnvFilters);
					alDeleteAuxiliaryEffectSlots(1, &EnvSlot);
					// All three numbers are cleared together because a nonzero EnvSlot is the test
					// used everywhere else for working EFX, filters included.
					EnvFilters[0] = EnvFilters[1] = EnvSlot = 0;
				}
			}
			else
			{
				alDeleteFilters(2, EnvFilters);
				alDeleteAuxiliaryEffectSlots(1, &EnvSlot);
				EnvFilters[0] = EnvFilters[1] = EnvSlot = 0;
			}
			if (EnvSlot != 0) Printf("  EFX enabled\n");
		}
	}

	// The resampler is matched by its exact name and set on every source in the pool. It needs
	// doing only once, since no code that reuses a source changes this property.
	if (ExtSourceResampler && strcmp(*snd_alresampler, "Default") != 0)
	{
		auto getStringi = reinterpret_cast<LPALGETSTRINGISOFT>(oal::alGetProcAddress("alGetStringiSOFT"));
		ALint count = getStringi ? oal::alGetInteger(AL_NUM_RESAMPLERS_SOFT) : 0;
		ALint found = -1;
		for (ALint i = 0; i < count && found < 0; i++)
		{
			const ALchar *rname = getStringi(AL_RESAMPLER_NAME_SOFT, i);
			if (rname != nullptr && strcmp(rname, *snd_alresampler) == 0) found = i;
		}
		if (found >= 0)
		{
			for (uint32_t source : Sources)
				oal::alSourcei(source, AL_SOURCE_RESAMPLER_SOFT, found);
		}
		else
		{
			Printf("\x1cG Failed to find resampler \x1cI%s\n", (const char *)*snd_alresampler);
		}
	}
}

// Releases the context and then the device. The context is detached first, because a context
// should not be destroyed while it is current. Both members end up null, so the destructor does
// nothing more after a failed set-up, and a second call finds nothing left to close.
void OpenALSoundRenderer::Deactivate()
{
	oal::alcMakeContextCurrent(nullptr);
	if (Context != nullptr) oal::alcDestroyContext(static_cast<ALCcontext *>(Context));
	if (Device != nullptr) oal::alcCloseDevice(AsDevice(Device));
	Context = nullptr;
	Device = nullptr;
}

OpenALSoundRenderer::~OpenALSoundRenderer()
{
	// A null Device means that no context was kept, so no OpenAL objects are left to delete and no
	// stream can have been created.
	if (Device == nullptr) return;
	// Has to run first: it ends the thread that makes OpenAL calls and deletes the remaining
	// streams, which still need the context and hand their sources back to the pool.
	StopStreamThread();
	// Sources lists the whole pool, including those lent to voices and streams, so this one call
	// covers them all.
	if (!Sources.IsEmpty()) oal::alDeleteSources(ALsizei(Sources.Size()), Sources.Data());
	Sources.Clear();
	FreeSfx.Clear();
	SfxGroup.Clear();
	PausableSfx.Clear();
	ReverbSfx.Clear();
	for (auto &[id, effect] : EnvEffects)
	{
		// An entry is 0 when LoadReverb could not create the effect.
		if (effect != 0) alDeleteEffects(1, &effect);
	}
	EnvEffects.clear();
	if (EnvSlot != 0)
	{
		alDeleteAuxiliaryEffectSlots(1, &EnvSlot);
		alDeleteFilters(2, EnvFilters);
		EnvSlot = EnvFilters[0] = EnvFilters[1] = 0;
	}
	Deactivate();
}

// ---- buffers ----

// A buffer holding the samples; 0, with the message, when OpenAL refuses them.
static uint32_t NewBuffer(ALenum format, const void *data, int length, int frequency)
{
	ALuint buffer = 0;
	oal::alGenBuffers(1, &buffer);
	oal::alBufferData(buffer, format, data, length, frequency);
	ALenum err = oal::alGetError();
	// The single check covers both the creation and the upload, since OpenAL keeps the first error
	// until it is read. On failure the buffer is deleted again and the last getALError clears
	// whatever the deletion may have raised.
	if (err == AL_NO_ERROR) return buffer;
	Printf("Failed to buffer data: %s\n", oal::alGetString(err));
	oal::alDeleteBuffers(1, &buffer);
	getALError();
	return 0;
}

// Decodes a sound file image to PCM and uploads it. Null comes back when decoding or the upload
// fails. When the file has loop points but the extension is absent, the sound is still returned,
// and a looping voice then repeats the whole buffer.
FSoundHandle OpenALSoundRenderer::LoadSound(uint8_t *data, int length, int loopstart, int loopend)
{
	FDecodedSound sound;
	if (!S_DecodeSound(data, length, loopstart, loopend, sound)) return nullptr;
	ALenum format = sound.Channels == 1 ? (sound.Bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
	                                    : (sound.Bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
	const uint32_t buffer = NewBuffer(format, sound.Samples.data(), int(sound.Samples.size()), sound.Rate);
	if (buffer == 0) return nullptr;
	if (sound.HasLoop && ExtLoopPoints)
	{
		DebugPrintf(3, "Setting loop points %d -> %d\n", sound.LoopStart, sound.LoopEnd);
		ALint points[2] = {sound.LoopStart, sound.LoopEnd};
		oal::alBufferiv(buffer, AL_LOOP_POINTS_SOFT, points);
		getALError();
	}
	return reinterpret_cast<FSoundHandle>(uintptr_t(buffer));
}

// Uploads PCM samples that need no decoding. Supported are one or two channels of 8 or 16 bits,
// with -8 standing for signed 8-bit samples. Loop points are counted in sample frames, not bytes.
FSoundHandle OpenALSoundRenderer::LoadSoundRaw(uint8_t *data, int length, int frequency, int channels,
                                               int bits, int loopstart, int loopend)
{
	if (length <= 0 || data == nullptr) return nullptr;
	if (bits == -8)
	{
		// OpenAL's 8-bit formats are unsigned with silence at 128, so signed samples are shifted
		// by half the range: -128 becomes 0, 0 becomes 128 and 127 becomes 255. This changes the
		// caller's data in place, so passing the same block a second time would shift it twice.
		for (int i = 0; i < length; i++)
			data[i] = uint8_t(data[i] + 128);
		bits = 8;
	}
	ALenum format = AL_NONE;
	if (channels == 1)
		format = bits == 8 ? AL_FORMAT_MONO8 : bits == 16 ? AL_FORMAT_MONO16 : AL_NONE;
	else if (channels == 2)
		format = bits == 8 ? AL_FORMAT_STEREO8 : bits == 16 ? AL_FORMAT_STEREO16 : AL_NONE;
	if (format == AL_NONE || frequency < 1)
	{
		Printf("Unhandled format: %d bit, %d channel, %d hz\n", bits, channels, frequency);
		return nullptr;
	}
	int frame = channels * bits / 8;
	// Cuts off a partial last frame, which alBufferData would reject. For 16-bit stereo a frame is
	// 4 bytes, so 1003 bytes become 1000; a block shorter than one frame ends at 0 and is refused
	// below.
	length -= length % frame;
	if (length <= 0) return nullptr;

	const uint32_t buffer = NewBuffer(format, data, length, frequency);
	if (buffer == 0) return nullptr;
	if (loopstart > 0 || loopend > 0)
	{
		if (ExtLoopPoints)
		{
			int frames = length / frame;
			if (loopstart < 0) loopstart = 0;
			// An end that lies before the start or past the data means the end of the sound. With
			// 250 frames, a start of 100 and an end of 0 loop over 100 to 250.
			if (loopend < loopstart || loopend > frames) loopend = frames;
			DebugPrintf(3, "Setting loop points %d -> %d\n", loopstart, loopend);
			ALint points[2] = {loopstart, loopend};
			oal::alBufferiv(buffer, AL_LOOP_POINTS_SOFT, points);
			getALError();
		}
		else
		{
			static bool warned = false;
			if (!warned) Printf("Loop points not supported!\n");
			warned = true;
		}
	}
	return reinterpret_cast<FSoundHandle>(uintptr_t(buffer));
}

// Frees the buffer behind a handle, stopping the voices that use it first, because OpenAL refuses
// to delete a buffer still attached to a source.
void OpenALSoundRenderer::UnloadSound(FSoundHandle sound)
{
	uint32_t buffer = BufferOf(sound);
	if (buffer == 0) return;
	if (TheSoundEngine != nullptr)
	{
		for (FSoundChannel *chan = TheSoundEngine->GetChannels(), *next; chan != nullptr; chan = next)
		{
			// The next pointer is read before the channel may be stopped, since StopChannel can
			// hand the channel back to the engine and its links can no longer be relied on.
			next = chan->Next;
			if (chan->SysChannel == nullptr) continue;
			ALint attached = 0;
			oal::alGetSourcei(SourceOf(chan), AL_BUFFER, &attached);
			if (uint32_t(attached) == buffer) StopChannel(chan);
		}
	}
	oal::alDeleteBuffers(1, &buffer);
	getALError();
}

unsigned OpenALSoundRenderer::GetSampleLength(FSoundHandle sound)
{
	uint32_t buffer = BufferOf(sound);
	if (buffer == 0 || !oal::alIsBuffer(buffer)) return 0;
	ALint bits = 0, channels = 0, size = 0;
	oal::alGetBufferi(buffer, AL_BITS, &bits);
	oal::alGetBufferi(buffer, AL_CHANNELS, &channels);
	oal::alGetBufferi(buffer, AL_SIZE, &size);
	if (getALError() != AL_NO_ERROR || bits <= 0 || channels <= 0) return 0;
	// The size is in bytes and the result in sample frames: 44100 bytes of 16-bit stereo are 44100
	// / (2 * 16 / 8) = 11025 frames.
	return unsigned(size / (channels * bits / 8));
}

unsigned OpenALSoundRenderer::GetMSLength(FSoundHandle sound)
{
	uint32_t buffer = BufferOf(sound);
	if (buffer == 0 || !oal::alIsBuffer(buffer)) return 0;
	ALint freq = 0;
	oal::alGetBufferi(buffer, AL_FREQUENCY, &freq);
	if (getALError() != AL_NO_ERROR || freq <= 0) return 0;
	// Frames over frequency in milliseconds, rounded down: 22050 frames at 44100 Hz are 500 ms.
	// ApplyStartOffset uses this as the sound's length.
	return unsigned(GetSampleLength(sound) * 1000.0 / freq);
}

float OpenALSoundRenderer::GetOutputRate()
{
	// The preset value is the answer if the query leaves the variable untouched.
	ALCint rate = 44100;
	oal::alcGetIntegerv(AsDevice(Device), ALC_FREQUENCY, 1, &rate);
	return float(rate);
}

// Rescales the voices already playing. AL_MAX_GAIN is lowered along with the gain, so that the
// master volume remains the ceiling of each voice. Unlike the single-channel setters, this commits
// its changes at once.
void OpenALSoundRenderer::SetSfxVolume(float volume)
{
	SfxVolume = volume;
	if (TheSoundEngine == nullptr) return;
	DeferUpdates(ExtDeferredUpdates);
	for (FSoundChannel *chan = TheSoundEngine->GetChannels(); chan != nullptr; chan = chan->Next)
	{
		if (chan->SysChannel == nullptr) continue;
		oal::alSourcef(SourceOf(chan), AL_MAX_GAIN, SfxVolume);
		oal::alSourcef(SourceOf(chan), AL_GAIN, SfxVolume * chan->Volume);
	}
	getALError();
	ProcessUpdates(ExtDeferredUpdates);
}

void OpenALSoundRenderer::SetMusicVolume(float volume)
{
	MusicVolume = volume;
	// Streams scale their own volume by MusicVolume, so each one has to apply its gain again.
	SetStreamGains();
}

// ---- voices ----

FSoundChannel *OpenALSoundRenderer::FindLowestChannel()
{
	if (TheSoundEngine == nullptr) return nullptr;
	FSoundChannel *lowest = nullptr;
	for (FSoundChannel *chan = TheSoundEngine->GetChannels(); chan != nullptr; chan = chan->Next)
	{
		if (chan->SysChannel == nullptr) continue;
		// The lowest priority loses, and between equal priorities the voice farther from the
		// listener. Only channels of the sound engine are looked at, so a source lent to a stream
		// is never chosen.
		if (lowest == nullptr || chan->Priority < lowest->Priority ||
		    (chan->Priority == lowest->Priority && chan->DistanceSqr > lowest->DistanceSqr))
		{
			lowest = chan;
		}
	}
	return lowest;
}

// Connects a source to the shared filters and reverb slot, or cuts it off from them when
// SSF_NOREVERB is set. OpenAL takes a filter's settings at the moment it is attached, so after
// changing EnvFilters this must be called again for each playing voice, as UpdateListener does.
void OpenALSoundRenderer::SetupFilters(uint32_t source, int startFlags)
{
	if (EnvSlot == 0) return;
	if (startFlags & SSF_NOREVERB)
	{
		// Cleared explicitly because the source is recycled and may still carry the filters of its
		// previous voice.
		oal::alSourcei(source, AL_DIRECT_FILTER, AL_FILTER_NULL);
		oal::alSource3i(source, AL_AUXILIARY_SEND_FILTER, 0, 0, AL_FILTER_NULL);
	}
	else
	{
		oal::alSourcei(source, AL_DIRECT_FILTER, ALint(EnvFilters[0]));
		oal::alSource3i(source, AL_AUXILIARY_SEND_FILTER, ALint(EnvSlot), 0, ALint(EnvFilters[1]));
	}
	oal::alSourcef(source, AL_ROOM_ROLLOFF_FACTOR, 0.f);
}

void OpenALSoundRenderer::ApplyStartOffset(uint32_t source, FSoundHandle sound, int startFlags,
                                           FSoundChannel *reuse, float startTime)
{
	// A channel being restarted keeps its place. StartTime is either a sample position, when
	// SSF_SAMPLE_POS is set, or the steady-clock moment at which the sound began, from which the
	// elapsed time is worked out. The startTime argument is ignored in both cases.
	if (reuse != nullptr && reuse->StartTime != 0)
	{
		if (startFlags & SSF_SAMPLE_POS)
			oal::alSourcei(source, AL_SAMPLE_OFFSET, ALint(reuse->StartTime));
		else
		{
			float elapsed = float(double(SteadyNanoseconds() - reuse->StartTime) / 1e9);
			if (elapsed > 0) oal::alSourcef(source, AL_SEC_OFFSET, elapsed);
		}
		return;
	}
	float length = GetMSLength(sound) / 1000.f;
	float offset;
	// A looping sound wraps the start time around its length: starting 7 s into a 3 s loop begins
	// at 1 s. A sound that plays once is limited to the range from 0 to its length. An unknown
	// length counts as 0 and starts at the beginning.
	if (startFlags & SSF_LOOP)
		offset = length > 0 ? fmodf(startTime, length) : 0.f;
	else
		offset = startTime < 0 ? 0.f : std::min(length, startTime);
	oal::alSourcef(source, AL_SEC_OFFSET, offset);
}

// Attaches the buffer, starts the source and books it as active. The source must be the last entry
// of FreeSfx, because success removes that entry without looking at it. On failure nothing has
// been booked, so the source simply stays free for the next voice.
bool OpenALSoundRenderer::PlayOnSource(uint32_t source, FSoundHandle sound, int startFlags)
{
	// Also catches errors raised by the property calls the start methods made just before.
	if (getALError() != AL_NO_ERROR) return false;
	oal::alSourcei(source, AL_BUFFER, ALint(BufferOf(sound)));
	// While effects are paused a pausable voice is booked but not started, which leaves its source
	// in the initial state. SetSfxPaused starts it with the others when the last pause reason goes
	// away.
	if (SFXPaused == 0 || (startFlags & SSF_NOPAUSE)) oal::alSourcePlay(source);
	if (getALError() != AL_NO_ERROR)
	{
		oal::alSourcei(source, AL_BUFFER, 0);
		getALError();
		return false;
	}
	if (!(startFlags & SSF_NOREVERB)) ReverbSfx.Push(source);
	if (!(startFlags & SSF_NOPAUSE)) PausableSfx.Push(source);
	SfxGroup.Push(source);
	FreeSfx.Pop();
	return true;
}

// Starts a sound that has no place in the world. When the pool is empty the weakest voice is
// evicted whatever its priority, unlike in StartSound3D. With a reuse channel that channel is
// bound to the new source; otherwise the engine supplies one.
FSoundChannel *OpenALSoundRenderer::StartSound(FSoundHandle sound, float vol, float pitch, int startFlags,
                                               FSoundChannel *reuse, float startTime)
{
	if (FreeSfx.IsEmpty())
	{
		FSoundChannel *lowest = FindLowestChannel();
		if (lowest != nullptr) StopChannel(lowest);
		if (FreeSfx.IsEmpty()) return nullptr;
	}
	uint32_t source = FreeSfx.Last();
	oal::alSource3f(source, AL_POSITION, 0.f, 0.f, 0.f);
	oal::alSource3f(source, AL_VELOCITY, 0.f, 0.f, 0.f);
	oal::alSource3f(source, AL_DIRECTION, 0.f, 0.f, 0.f);
	// Position zero relative to the listener, together with a rolloff factor of 0, keeps the voice
	// centred and equally loud wherever the listener goes. All of these are set each time because
	// a recycled source keeps the values of its last voice.
	oal::alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
	oal::alSourcei(source, AL_LOOPING, (startFlags & SSF_LOOP) ? AL_TRUE : AL_FALSE);
	oal::alSourcef(source, AL_REFERENCE_DISTANCE, 1.f);
	oal::alSourcef(source, AL_MAX_DISTANCE, 1000.f);
	oal::alSourcef(source, AL_DOPPLER_FACTOR, 0.f);
	oal::alSourcef(source, AL_ROLLOFF_FACTOR, 0.f);
	oal::alSourcef(source, AL_MAX_GAIN, SfxVolume);
	oal::alSourcef(source, AL_GAIN, SfxVolume * vol);
	if (ExtSourceRadius) oal::alSourcef(source, AL_SOURCE_RADIUS, 0.f);
	// The automatic setting lets mono sounds be spatialised and leaves stereo sounds as they were
	// recorded.
	if (ExtSourceSpatialize) oal::alSourcei(source, AL_SOURCE_SPATIALIZE_SOFT, AL_AUTO_SOFT);
	SetupFilters(source, startFlags);
	if (WasInWater && !(startFlags & SSF_NOREVERB)) pitch *= UnderwaterPitch;
	oal::alSourcef(source, AL_PITCH, pitch);
	ApplyStartOffset(source, sound, startFlags, reuse, startTime);
	if (!PlayOnSource(source, sound, startFlags)) return nullptr;

	// The remembered parameters belong to the source's previous voice. If they were kept,
	// UpdateSoundParams3D could find them equal to the new ones and skip an update this voice
	// needs.
	SentParams.erase(source);
	FSoundChannel *chan = reuse;
	if (chan != nullptr)
		chan->SysChannel = AsSysChannel(source);
	else if (TheSoundEngine != nullptr)
		chan = TheSoundEngine->GetChannel(AsSysChannel(source));
	else
		return nullptr;
	chan->Rolloff.RolloffType = ROLLOFF_Log;
	chan->Rolloff.MinDistance = 1.f;
	chan->Rolloff.RolloffFactor = 0.f;
	chan->DistanceSqr = 0;
	chan->ManualRolloff = false;
	return chan;
}

// Starts a sound at a world position. It sets up one of three attenuations: logarithmic or linear
// rolloff done by OpenAL, or a manual one in which the engine's GetRolloff gives the gain.
// ManualRolloff records the choice on the channel, so that UpdateSoundParams3D knows whether to
// recompute it as things move.
FSoundChannel *OpenALSoundRenderer::StartSound3D(FSoundHandle sound, const FListenerState *listener,
                                                 float vol, const FRolloffSettings *rolloff, float distscale,
                                                 float pitch, int priority, const FSoundVector &pos,
                                                 const FSoundVector &vel, int, int startFlags,
                                                 FSoundChannel *reuse, float startTime)
{
	float dist_sqr = pos.DistanceSquared(listener->Position);
	if (FreeSfx.IsEmpty())
	{
		FSoundChannel *lowest = FindLowestChannel();
		// A voice is evicted only when it ranks below the new one, by priority and then by
		// distance. If the new sound is itself the weakest, the pool stays empty and the sound is
		// dropped.
		if (lowest != nullptr &&
		    (lowest->Priority < priority || (lowest->Priority == priority && lowest->DistanceSqr > dist_sqr)))
		{
			StopChannel(lowest);
		}
		if (FreeSfx.IsEmpty()) return nullptr;
	}
	bool manualRolloff = true;
	uint32_t source = FreeSfx.Last();
	if (rolloff->RolloffType == ROLLOFF_Log)
	{
		if (ExtSourceDistanceModel) oal::alSourcei(source, AL_DISTANCE_MODEL, AL_INVERSE_DISTANCE);
		// The scale multiplies distances, so dividing the radius by it has the same effect: a
		// minimum distance of 200 with a scale of 2 becomes 100 world units.
		oal::alSourcef(source, AL_REFERENCE_DISTANCE, rolloff->MinDistance / distscale);
		oal::alSourcef(source, AL_MAX_DISTANCE, std::numeric_limits<float>::max());
		oal::alSourcef(source, AL_ROLLOFF_FACTOR, rolloff->RolloffFactor);
		manualRolloff = false;
	}
	else if (rolloff->RolloffType == ROLLOFF_Linear && ExtSourceDistanceModel)
	{
		oal::alSourcei(source, AL_DISTANCE_MODEL, AL_LINEAR_DISTANCE);
		oal::alSourcef(source, AL_REFERENCE_DISTANCE, rolloff->MinDistance / distscale);
		oal::alSourcef(source, AL_MAX_DISTANCE, rolloff->MaxDistance / distscale);
		oal::alSourcef(source, AL_ROLLOFF_FACTOR, 1.f);
		manualRolloff = false;
	}
	if (manualRolloff)
	{
		if (ExtSourceDistanceModel) oal::alSourcei(source, AL_DISTANCE_MODEL, AL_INVERSE_DISTANCE);
		float dist = sqrtf(dist_sqr);
		float gain = TheSoundEngine != nullptr ? TheSoundEngine->GetRolloff(rolloff, dist * distscale) : 1.f;
		// Under the inverse model with a rolloff factor of 1, the gain is the reference distance
		// divided by the real distance. Setting the reference to gain * dist therefore yields
		// exactly the wanted gain: at distance 100 with gain 0.25 it is 25, and 25 / 100 = 0.25.
		// The small minimum keeps the reference above zero when the gain is 0.
		oal::alSourcef(source, AL_REFERENCE_DISTANCE, std::max(gain * dist, 0.0004f));
		oal::alSourcef(source, AL_MAX_DISTANCE, std::numeric_limits<float>::max());
		oal::alSourcef(source, AL_ROLLOFF_FACTOR, 1.f);
	}
	// The limit is the square of 0.0004. A sound that close to the listener has no useful
	// direction, so it is placed on the listener and follows it.
	if (dist_sqr < 1.6e-7f)
	{
		oal::alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
		oal::alSource3f(source, AL_POSITION, 0.f, 0.f, 0.f);
	}
	else
	{
		oal::alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
		// OpenAL's third axis runs opposite to the engine's, so Z is negated. Positions and
		// velocities of sources and listener must all be flipped alike, or left and right or front
		// and back would no longer agree.
		oal::alSource3f(source, AL_POSITION, pos.X, pos.Y, -pos.Z);
	}
	oal::alSource3f(source, AL_VELOCITY, vel.X, vel.Y, -vel.Z);
	oal::alSource3f(source, AL_DIRECTION, 0.f, 0.f, 0.f);
	// With a factor of 0 the velocity sent above causes no Doppler shift.
	oal::alSourcef(source, AL_DOPPLER_FACTOR, 0.f);
	// A radius gives area sounds an extent, so they do not collapse to a point when the listener
	// is near.
	if (ExtSourceRadius) oal::alSourcef(source, AL_SOURCE_RADIUS, (startFlags & SSF_AREA) ? 32.f : 0.f);
	oal::alSourcei(source, AL_LOOPING, (startFlags & SSF_LOOP) ? AL_TRUE : AL_FALSE);
	oal::alSourcef(source, AL_MAX_GAIN, SfxVolume);
	oal::alSourcef(source, AL_GAIN, SfxVolume * vol);
	// Forces stereo sounds to be placed in space too, which OpenAL would otherwise play without
	// position.
	if (ExtSourceSpatialize) oal::alSourcei(source, AL_SOURCE_SPATIALIZE_SOFT, AL_TRUE);
	SetupFilters(source, startFlags);
	if (WasInWater && !(startFlags & SSF_NOREVERB)) pitch *= UnderwaterPitch;
	oal::alSourcef(source, AL_PITCH, pitch);
	ApplyStartOffset(source, sound, startFlags, reuse, startTime);
	if (!PlayOnSource(source, sound, startFlags)) return nullptr;

	SentParams.erase(source);
	FSoundChannel *chan = reuse;
	if (chan != nullptr)
		chan->SysChannel = AsSysChannel(source);
	else if (TheSoundEngine != nullptr)
		chan = TheSoundEngine->GetChannel(AsSysChannel(source));
	else
		return nullptr;
	chan->Rolloff = *rolloff;
	chan->DistanceSqr = dist_sqr;
	chan->ManualRolloff = manualRolloff;
	return chan;
}

// Ends a voice and returns its source to the free stack. A channel without a source is ignored, so
// stopping twice does not push the source twice.
void OpenALSoundRenderer::StopChannel(FSoundChannel *chan)
{
	if (chan == nullptr || chan->SysChannel == nullptr) return;
	uint32_t source = SourceOf(chan);
	// The engine is told while SysChannel is still set, before the source is rewound and its
	// playing position is lost.
	if (TheSoundEngine != nullptr) TheSoundEngine->ChannelEnded(chan);
	// Rewinding brings the source back to the initial state, and detaching the buffer allows
	// UnloadSound to delete it.
	oal::alSourceRewind(source);
	oal::alSourcei(source, AL_BUFFER, 0);
	getALError();
	RemoveFirst(PausableSfx, source);
	RemoveFirst(ReverbSfx, source);
	RemoveFirst(SfxGroup, source);
	SentParams.erase(source);
	chan->SysChannel = nullptr;
	// An evicted channel stays with the engine, without a source, and can come back later as the
	// reuse argument of a start method. Other channels are given back, after which chan must not
	// be touched.
	if (!(chan->ChanFlags & CHF_EVICTED) && TheSoundEngine != nullptr) TheSoundEngine->ReturnChannel(chan);
	FreeSfx.Push(source);
}

void OpenALSoundRenderer::ChannelVolume(FSoundChannel *chan, float volume)
{
	if (chan == nullptr || chan->SysChannel == nullptr) return;
	// Deferred without a commit here; the change is heard after the next UpdateSounds.
	DeferUpdates(ExtDeferredUpdates);
	oal::alSourcef(SourceOf(chan), AL_GAIN, volume * SfxVolume);
}

void OpenALSoundRenderer::ChannelPitch(FSoundChannel *chan, float pitch)
{
	if (chan == nullptr || chan->SysChannel == nullptr) return;
	DeferUpdates(ExtDeferredUpdates);
	if (WasInWater && !(chan->ChanFlags & CHF_UI))
	{
		// The pitch is kept at 0.0001 or more before the underwater factor, as OpenAL needs a
		// pitch above zero. Interface sounds are left out of the treatment and keep their own
		// pitch.
		oal::alSourcef(SourceOf(chan), AL_PITCH,
		               pitch < 0.0001f ? 0.0001f * UnderwaterPitch : pitch * UnderwaterPitch);
	}
	else
	{
		oal::alSourcef(SourceOf(chan), AL_PITCH, std::max(pitch, 0.0001f));
	}
}

void OpenALSoundRenderer::MarkStartTime(FSoundChannel *chan, float startTime)
{
	// Stores the moment at which the sound would have had to begin to be startTime seconds in by
	// now. With 2.5 the mark lies 2,500,000,000 ns in the past, and a restart one second later
	// resumes at 3.5 s.
	chan->StartTime = SteadyNanoseconds() - uint64_t(double(startTime) * 1e9);
}

unsigned OpenALSoundRenderer::GetPosition(FSoundChannel *chan)
{
	if (chan == nullptr || chan->SysChannel == nullptr) return 0;
	ALint pos = 0;
	oal::alGetSourcei(SourceOf(chan), AL_SAMPLE_OFFSET, &pos);
	if (oal::alGetError() != AL_NO_ERROR) return 0;
	return unsigned(pos);
}

float OpenALSoundRenderer::GetAudibility(FSoundChannel *chan)
{
	if (chan == nullptr || chan->SysChannel == nullptr) return 0;
	ALfloat volume = 0.f;
	oal::alGetSourcef(SourceOf(chan), AL_GAIN, &volume);
	getALError();
	float rolloff =
	    TheSoundEngine != nullptr
	        ? TheSoundEngine->GetRolloff(&chan->Rolloff, sqrtf(chan->DistanceSqr) * chan->DistanceScale)
	        : 1.f;
	// The source's gain already contains the effect volume; the distance attenuation is worked out
	// from the last DistanceSqr stored on the channel, so the result is an estimate and not a
	// reading from OpenAL.
	return volume * rolloff;
}

// Passing true pauses every active effect source, and false starts them again with a single call,
// so voices set up in between begin together.
void OpenALSoundRenderer::Sync(bool sync)
{
	if (sync)
	{
		if (!SfxGroup.IsEmpty())
		{
			oal::alSourcePausev(ALsizei(SfxGroup.Size()), SfxGroup.Data());
			getALError();
			// Finished voices are removed now, because alSourcePlayv would start a stopped source
			// again from its beginning.
			PurgeStoppedSources();
		}
	}
	else
	{
		TDynArray<uint32_t> toplay;
		for (uint32_t source : SfxGroup)
		{
			// Voices held by a pause reason stay silent; SetSfxPaused will start them when the
			// last reason is gone.
			if (SFXPaused != 0 && PausableSfx.Find(source) < PausableSfx.Size()) continue;
			toplay.Push(source);
		}
		if (!toplay.IsEmpty())
		{
			oal::alSourcePlayv(ALsizei(toplay.Size()), toplay.Data());
			getALError();
		}
	}
}

// Each reason owns one bit, and effects play only while no bit is set. Pausing for reasons 0 and 1
// gives mask 3, lifting reason 0 leaves 2 and still silence, and lifting reason 1 gives 0 and
// resumes. The reason must lie between 0 and 31.
void OpenALSoundRenderer::SetSfxPaused(bool paused, int reason)
{
	uint32_t oldmask = SFXPaused;
	if (paused)
	{
		SFXPaused |= 1u << reason;
		if (oldmask == 0 && !PausableSfx.IsEmpty())
		{
			oal::alSourcePausev(ALsizei(PausableSfx.Size()), PausableSfx.Data());
			getALError();
			// Same care as in Sync: a voice that ended before the pause would be replayed on
			// resume if it stayed in the list.
			PurgeStoppedSources();
		}
	}
	else
	{
		SFXPaused &= ~(1u << reason);
		if (oldmask != 0 && SFXPaused == 0 && !PausableSfx.IsEmpty())
		{
			oal::alSourcePlayv(ALsizei(PausableSfx.Size()), PausableSfx.Data());
			getALError();
		}
	}
}

// State 0 restores sound, 1 mutes and also halts the device where the extension allows, and 2 only
// mutes while the voices keep advancing. Other values change nothing.
void OpenALSoundRenderer::SetInactive(int state)
{
	switch (state)
	{
	case 0:
		oal::alListenerf(AL_GAIN, 1.f);
		if (ExtPauseDevice) alcDeviceResumeSOFT(AsDevice(Device));
		break;
	case 1:
		if (ExtPauseDevice) alcDevicePauseSOFT(AsDevice(Device));
		oal::alListenerf(AL_GAIN, 0.f);
		break;
	case 2:
		oal::alListenerf(AL_GAIN, 0.f);
		break;
	default:
		break;
	}
}

// Sends a moving voice's position and velocity to its source, but only when they differ from what
// was sent last. The values go through an FSentParams record, remembered per source in SentParams,
// so a stationary sound costs one comparison and no OpenAL calls.
void OpenALSoundRenderer::UpdateSoundParams3D(const FListenerState *listener, FSoundChannel *chan, bool,
                                              const FSoundVector &pos, const FSoundVector &vel)
{
	if (chan == nullptr || chan->SysChannel == nullptr) return;
	uint32_t source = SourceOf(chan);
	float dist_sqr = pos.DistanceSquared(listener->Position);
	chan->DistanceSqr = dist_sqr;
	FSentParams params{};
	params.Relative = dist_sqr < 1.6e-7f;
	// A negative value means that no reference distance is to be sent: OpenAL then handles the
	// rolloff itself, or the voice sits on the listener.
	params.ReferenceDistance = -1;
	if (!params.Relative)
	{
		params.Position[0] = pos.X;
		params.Position[1] = pos.Y;
		params.Position[2] = -pos.Z;
		if (chan->ManualRolloff && TheSoundEngine != nullptr)
		{
			float dist = sqrtf(dist_sqr);
			float gain = TheSoundEngine->GetRolloff(&chan->Rolloff, dist * chan->DistanceScale);
			// Same computation as in StartSound3D, repeated here because both the gain and the
			// distance change with each move.
			params.ReferenceDistance = std::max(gain * dist, 0.0004f);
		}
	}
	params.Velocity[0] = vel.X;
	params.Velocity[1] = vel.Y;
	params.Velocity[2] = -vel.Z;
	auto sent = SentParams.find(source);
	if (sent != SentParams.end() && sent->second == params) return;
	DeferUpdates(ExtDeferredUpdates);
	if (params.ReferenceDistance >= 0)
		oal::alSourcef(source, AL_REFERENCE_DISTANCE, params.ReferenceDistance);
	oal::alSourcei(source, AL_SOURCE_RELATIVE, params.Relative ? AL_TRUE : AL_FALSE);
	oal::alSource3f(source, AL_POSITION, params.Position[0], params.Position[1], params.Position[2]);
	oal::alSource3f(source, AL_VELOCITY, params.Velocity[0], params.Velocity[1], params.Velocity[2]);
	getALError();
	SentParams[source] = params;
}

void OpenALSoundRenderer::UpdateListener(const FListenerState *listener)
{
	if (!listener->Valid) return;
	DeferUpdates(ExtDeferredUpdates);
	float angle = listener->Angle;
	// The first three numbers are the forward direction in the horizontal plane, with Z negated as
	// for positions, and the last three the up direction. An angle of 0 looks along +X.
	ALfloat orient[6] = {cosf(angle), 0.f, -sinf(angle), 0.f, 1.f, 0.f};
	oal::alListenerfv(AL_ORIENTATION, orient);
	oal::alListener3f(AL_POSITION, listener->Position.X, listener->Position.Y, -listener->Position.Z);
	oal::alListener3f(AL_VELOCITY, listener->Velocity.X, listener->Velocity.Y, -listener->Velocity.Z);
	getALError();

	// An environment forced from outside wins, then the listener's own, and then the first
	// default, so env is not null as long as a default exists.
	const FReverbEnvironment *env = ForcedEnvironment != nullptr       ? ForcedEnvironment
	                                : listener->Environment != nullptr ? listener->Environment
	                                                                   : DefaultEnvironments[0];
	// Reloaded only on a change of environment or when its properties were edited. The flag is
	// cleared after LoadReverb, which reads it to decide whether to write the properties again.
	if (env != PrevEnvironment || env->Modified)
	{
		PrevEnvironment = env;
		DebugPrintf(3, "Reverb Environment %s\n", env->Name);
		if (EnvSlot != 0) LoadReverb(env);
		const_cast<FReverbEnvironment *>(env)->Modified = false;
	}

	bool water = listener->Underwater || env->SoftwareWater;
	// Acts only on the step into water. Voices started later while WasInWater is set get the pitch
	// factor in the start methods.
	if (water && !WasInWater)
	{
		WasInWater = true;
		if (EnvSlot != 0 && *snd_waterreverb)
		{
			const FReverbEnvironment *underwater = S_FindEnvironmentByID(0x1600);
			LoadReverb(underwater != nullptr ? underwater : DefaultEnvironments[0]);
			alFilterf(EnvFilters[0], AL_LOWPASS_GAIN, 1.f);
			// Muffles the direct sound by cutting its high frequencies to an eighth, while the
			// signal to the reverb keeps its full range.
			alFilterf(EnvFilters[0], AL_LOWPASS_GAINHF, 0.125f);
			alFilterf(EnvFilters[1], AL_LOWPASS_GAIN, 1.f);
			alFilterf(EnvFilters[1], AL_LOWPASS_GAINHF, 1.f);
		}
		if (TheSoundEngine != nullptr)
		{
			for (FSoundChannel *chan = TheSoundEngine->GetChannels(); chan != nullptr; chan = chan->Next)
			{
				if (chan->SysChannel == nullptr || (chan->ChanFlags & CHF_UI)) continue;
				// The filters have to be attached again, because sources already playing still use
				// the settings from before the change.
				if (EnvSlot != 0 && *snd_waterreverb) SetupFilters(SourceOf(chan), 0);
				oal::alSourcef(SourceOf(chan), AL_PITCH, chan->Pitch * UnderwaterPitch);
			}
		}
		getALError();
	}
	else if (!water && WasInWater)
	{
		WasInWater = false;
		if (EnvSlot != 0)
		{
			LoadReverb(env);
			for (uint32_t filter : EnvFilters)
			{
				// Full gain on both bands makes the filters pass the sound unchanged.
				alFilterf(filter, AL_LOWPASS_GAIN, 1.f);
				alFilterf(filter, AL_LOWPASS_GAINHF, 1.f);
			}
		}
		if (TheSoundEngine != nullptr)
		{
			for (FSoundChannel *chan = TheSoundEngine->GetChannels(); chan != nullptr; chan = chan->Next)
			{
				if (chan->SysChannel == nullptr || (chan->ChanFlags & CHF_UI)) continue;
				if (EnvSlot != 0) SetupFilters(SourceOf(chan), 0);
				// chan->Pitch holds the pitch without the underwater factor, so leaving the water
				// restores it exactly and no rounding builds up.
				oal::alSourcef(SourceOf(chan), AL_PITCH, chan->Pitch);
			}
		}
		getALError();
	}
}

const FReverbEnvironment *ForcedEnvironment;

static float MillibelsToGain(int mb)
{
	return powf(10.f, float(mb) / 2000.f);
}

// Puts an environment into the shared effect slot. Effects are created on first use, cached by
// environment ID in EnvEffects, and rewritten only when new or modified. Callers must have checked
// that EnvSlot is not 0, since the EFX functions are called without a test.
void OpenALSoundRenderer::LoadReverb(const FReverbEnvironment *env)
{
	// Looking up an ID for the first time inserts a 0. The reference writes straight into the map,
	// so a failed creation leaves 0 there and is tried again next time.
	ALuint &effect = EnvEffects[env->ID];
	bool fresh = false;
	if (effect == 0)
	{
		fresh = true;
		alGenEffects(1, &effect);
		if (oal::alGetError() != AL_NO_ERROR)
		{
			effect = 0;
		}
		else
		{
			bool typed = false;
			// The richest type the driver accepts is taken: EAX reverb, then standard reverb, then
			// a null effect that makes no sound of its own.
			for (ALint type : {AL_EFFECT_EAXREVERB, AL_EFFECT_REVERB, AL_EFFECT_NULL})
			{
				alEffecti(effect, AL_EFFECT_TYPE, type);
				if (oal::alGetError() == AL_NO_ERROR)
				{
					typed = true;
					break;
				}
			}
			if (!typed)
			{
				alDeleteEffects(1, &effect);
				getALError();
				effect = 0;
			}
		}
	}
	if (effect != 0 && (fresh || env->Modified))
	{
		const FReverbProperties &p = env->Properties;
		ALint type = AL_EFFECT_NULL;
		alGetEffecti(effect, AL_EFFECT_TYPE, &type);
		// OpenAL rejects a value outside a property's range and keeps the old one, so each value
		// is brought into range before it is sent.
		auto clampf = [](float v, float lo, float hi) { return std::min(std::max(v, lo), hi); };
		// Density grows with the cube of the environment size: a size of 2 gives 8 * 0.0625 = 0.5,
		// and from about 2.52 upwards it stays at 1.
		float density = clampf(p.EnvironmentSize * p.EnvironmentSize * p.EnvironmentSize * 0.0625f, 0, 1);
		float diffusion = clampf(p.EnvironmentDiffusion, 0, 1);
		float gain = std::min(MillibelsToGain(p.Room), 1.f);
		float gainhf = std::min(MillibelsToGain(p.RoomHF), 1.f);
		float decay = clampf(p.DecayTime, 0.1f, 20.f);
		float hfratio = clampf(p.DecayHFRatio, 0.1f, 2.f);
		float reflections = clampf(MillibelsToGain(p.Reflections), 0, 3.16f);
		float reflectionsDelay = clampf(p.ReflectionsDelay, 0, 0.3f);
		float lateGain = clampf(MillibelsToGain(p.Reverb), 0, 10);
		float lateDelay = clampf(p.ReverbDelay, 0, 0.1f);
		float airAbsorption = clampf(MillibelsToGain(int(p.AirAbsorptionHF)), 0.892f, 1);
		float roomRolloff = clampf(p.RoomRolloffFactor, 0, 10);
		ALint hflimit = (p.Flags & (1u << 5)) ? AL_TRUE : AL_FALSE;
		if (type == AL_EFFECT_EAXREVERB)
		{
			alEffectf(effect, AL_EAXREVERB_DENSITY, density);
			alEffectf(effect, AL_EAXREVERB_DIFFUSION, diffusion);
			alEffectf(effect, AL_EAXREVERB_GAIN, gain);
			alEffectf(effect, AL_EAXREVERB_GAINHF, gainhf);
			alEffectf(effect, AL_EAXREVERB_GAINLF, std::min(MillibelsToGain(p.RoomLF), 1.f));
			alEffectf(effect, AL_EAXREVERB_DECAY_TIME, decay);
			alEffectf(effect, AL_EAXREVERB_DECAY_HFRATIO, hfratio);
			alEffectf(effect, AL_EAXREVERB_DECAY_LFRATIO, clampf(p.DecayLFRatio, 0.1f, 2.f));
			alEffectf(effect, AL_EAXREVERB_REFLECTIONS_GAIN, reflections);
			alEffectf(effect, AL_EAXREVERB_REFLECTIONS_DELAY, reflectionsDelay);
			const ALfloat reflectionsPan[3] = {p.ReflectionsPanX, p.ReflectionsPanY, p.ReflectionsPanZ};
			alEffectfv(effect, AL_EAXREVERB_REFLECTIONS_PAN, reflectionsPan);
			alEffectf(effect, AL_EAXREVERB_LATE_REVERB_GAIN, lateGain);
			alEffectf(effect, AL_EAXREVERB_LATE_REVERB_DELAY, lateDelay);
			const ALfloat reverbPan[3] = {p.ReverbPanX, p.ReverbPanY, p.ReverbPanZ};
			alEffectfv(effect, AL_EAXREVERB_LATE_REVERB_PAN, reverbPan);
			alEffectf(effect, AL_EAXREVERB_ECHO_TIME, clampf(p.EchoTime, 0.075f, 0.25f));
			alEffectf(effect, AL_EAXREVERB_ECHO_DEPTH, clampf(p.EchoDepth, 0, 1));
			alEffectf(effect, AL_EAXREVERB_MODULATION_TIME, clampf(p.ModulationTime, 0.04f, 4.f));
			alEffectf(effect, AL_EAXREVERB_MODULATION_DEPTH, clampf(p.ModulationDepth, 0, 1));
			alEffectf(effect, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, airAbsorption);
			alEffectf(effect, AL_EAXREVERB_HFREFERENCE, clampf(p.HFReference, 1000, 20000));
			alEffectf(effect, AL_EAXREVERB_LFREFERENCE, clampf(p.LFReference, 20, 1000));
			alEffectf(effect, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, roomRolloff);
			alEffecti(effect, AL_EAXREVERB_DECAY_HFLIMIT, hflimit);
		}
		else if (type == AL_EFFECT_REVERB)
		{
			alEffectf(effect, AL_REVERB_DENSITY, density);
			alEffectf(effect, AL_REVERB_DIFFUSION, diffusion);
			alEffectf(effect, AL_REVERB_GAIN, gain);
			alEffectf(effect, AL_REVERB_GAINHF, gainhf);
			alEffectf(effect, AL_REVERB_DECAY_TIME, decay);
			alEffectf(effect, AL_REVERB_DECAY_HFRATIO, hfratio);
			alEffectf(effect, AL_REVERB_REFLECTIONS_GAIN, reflections);
			alEffectf(effect, AL_REVERB_REFLECTIONS_DELAY, reflectionsDelay);
			alEffectf(effect, AL_REVERB_LATE_REVERB_GAIN, lateGain);
			alEffectf(effect, AL_REVERB_LATE_REVERB_DELAY, lateDelay);
			alEffectf(effect, AL_REVERB_AIR_ABSORPTION_GAINHF, airAbsorption);
			alEffectf(effect, AL_REVERB_ROOM_ROLLOFF_FACTOR, roomRolloff);
			alEffecti(effect, AL_REVERB_DECAY_HFLIMIT, hflimit);
		}
		getALError();
	}
	// A slot copies the effect's settings when the effect is attached, so this is needed even when
	// only the properties changed. An effect of 0 empties the slot and leaves the reverb silent.
	alAuxiliaryEffectSloti(EnvSlot, AL_EFFECTSLOT_EFFECT, ALint(effect));
	getALError();
}

// Hands back the sources of voices that have played to their end, which OpenAL does not announce
// by itself.
void OpenALSoundRenderer::PurgeStoppedSources()
{
	if (TheSoundEngine == nullptr) return;
	TDynArray<uint32_t> stopped;
	for (uint32_t source : SfxGroup)
	{
		ALint state = AL_INITIAL;
		oal::alGetSourcei(source, AL_SOURCE_STATE, &state);
		// The initial state counts as alive, because it belongs to voices booked while effects
		// were paused and not yet started.
		if (state == AL_INITIAL || state == AL_PLAYING || state == AL_PAUSED) continue;
		stopped.Push(source);
	}
	// Done in a second pass because StopChannel removes entries from SfxGroup, which the first
	// loop is walking over. The channel list is searched afresh for each source, and left as soon
	// as a channel was stopped.
	for (uint32_t source : stopped)
	{
		for (FSoundChannel *chan = TheSoundEngine->GetChannels(); chan != nullptr; chan = chan->Next)
		{
			if (chan->SysChannel == AsSysChannel(source))
			{
				StopChannel(chan);
				break;
			}
		}
	}
	getALError();
}

// Once-a-frame upkeep: commits the deferred changes, looks for a lost device and then collects
// finished voices.
void OpenALSoundRenderer::UpdateSounds()
{
	ProcessUpdates(ExtDeferredUpdates);
	if (ExtDisconnect)
	{
		ALCint connected = ALC_TRUE;
		oal::alcGetIntegerv(AsDevice(Device), ALC_CONNECTED, 1, &connected);
		if (connected == ALC_FALSE)
		{
			Printf("Sound device disconnected; restarting...\n");
			if (S_SoundResetHook != nullptr) S_SoundResetHook();
			// Leaves at once after the hook, so nothing more is asked of the device that went
			// away.
			return;
		}
	}
	PurgeStoppedSources();
}

// ---- status ----

void OpenALSoundRenderer::PrintStatus()
{
	ALCdevice *device = AsDevice(Device);
	Printf("Output device: \x1cI%s\n", oal::alcGetString(device, ALC_DEVICE_SPECIFIER));
	getALCError(device);
	ALCint frequency = 0, major = 0, minor = 0, mono = 0, stereo = 0;
	oal::alcGetIntegerv(device, ALC_FREQUENCY, 1, &frequency);
	oal::alcGetIntegerv(device, ALC_MAJOR_VERSION, 1, &major);
	oal::alcGetIntegerv(device, ALC_MINOR_VERSION, 1, &minor);
	oal::alcGetIntegerv(device, ALC_MONO_SOURCES, 1, &mono);
	oal::alcGetIntegerv(device, ALC_STEREO_SOURCES, 1, &stereo);
	if (getALCError(device) == ALC_NO_ERROR)
	{
		Printf("Device sample rate: \x1cH%d\x1c-hz\n", frequency);
		Printf("ALC Version: \x1cH%d.%d\n", major, minor);
		Printf("ALC Extensions: \x1cI%s\n", oal::alcGetString(device, ALC_EXTENSIONS));
		Printf("Available sources: \x1cH%d\x1c- (\x1cH%d\x1c- mono, \x1cH%d\x1c- stereo)\n", mono + stereo,
		       mono, stereo);
	}
	if (!oal::alcIsExtensionPresent(device, "ALC_EXT_EFX"))
		Printf("EFX not found\n");
	else
	{
		ALCint efxMajor = 0, efxMinor = 0, sends = 0;
		oal::alcGetIntegerv(device, ALC_EFX_MAJOR_VERSION, 1, &efxMajor);
		oal::alcGetIntegerv(device, ALC_EFX_MINOR_VERSION, 1, &efxMinor);
		oal::alcGetIntegerv(device, ALC_MAX_AUXILIARY_SENDS, 1, &sends);
		if (getALCError(device) == ALC_NO_ERROR)
		{
			Printf("EFX Version: \x1cH%d.%d\n", efxMajor, efxMinor);
			Printf("Auxiliary sends: \x1cH%d\n", sends);
		}
	}
	Printf("Vendor: \x1cI%s\n", oal::alGetString(AL_VENDOR));
	Printf("Renderer: \x1cI%s\n", oal::alGetString(AL_RENDERER));
	Printf("Version: \x1cI%s\n", oal::alGetString(AL_VERSION));
	Printf("Extensions: \x1cI%s\n", oal::alGetString(AL_EXTENSIONS));
	getALError();
}

// With a null device the query returns all device names as one block, each ended by a zero byte
// and the block by an empty name. The result may be null.
static const ALCchar *DeviceList()
{
	if (oal::alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT"))
	{
		return oal::alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER);
	}
	return oal::alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
}

void S_AddOpenALDeviceOptions(TDynArray<FString> &names)
{
	names.Clear();
	names.Push("Default");
	if (!LoadOpenALModule()) return;
	const ALCchar *list = DeviceList();
	if (list == nullptr)
	{
		Printf("Failed to get device list: %s\n", oal::alcGetString(nullptr, oal::alcGetError(nullptr)));
		return;
	}
	// Steps from name to name: for "A", "BC" and the closing empty text the offsets are 0, 2 and
	// 5, and the zero byte at 5 ends the loop.
	for (const ALCchar *name = list; *name != 0; name += strlen(name) + 1)
		names.Push(name);
}

void S_AddOpenALResamplerOptions(TDynArray<FString> &names)
{
	names.Clear();
	names.Push("Default");
	// The resamplers are a property of a context: without a running device there is no list.
	if (!LoadOpenALModule() || oal::alcGetCurrentContext() == nullptr ||
	    !oal::alIsExtensionPresent("AL_SOFT_source_resampler"))
		return;
	auto getStringi = reinterpret_cast<LPALGETSTRINGISOFT>(oal::alGetProcAddress("alGetStringiSOFT"));
	if (getStringi == nullptr) return;
	const ALint count = oal::alGetInteger(AL_NUM_RESAMPLERS_SOFT);
	for (ALint i = 0; i < count; i++)
	{
		const ALchar *name = getStringi(AL_RESAMPLER_NAME_SOFT, i);
		if (name != nullptr) names.Push(name);
	}
	getALError();
}

void OpenALSoundRenderer::PrintDriversList()
{
	const ALCchar *list = DeviceList();
	if (list == nullptr)
	{
		Printf("\x1cKFailed to retrieve device list: %s\n",
		       oal::alcGetString(nullptr, oal::alcGetError(nullptr)));
		return;
	}
	ALCdevice *device = AsDevice(Device);
	const ALCchar *current = nullptr;
	if (oal::alcIsExtensionPresent(device, "ALC_ENUMERATE_ALL_EXT"))
	{
		current = oal::alcGetString(device, ALC_ALL_DEVICES_SPECIFIER);
		if (oal::alcGetError(device) != ALC_NO_ERROR) current = nullptr;
	}
	if (current == nullptr) current = oal::alcGetString(device, ALC_DEVICE_SPECIFIER);
	if (current == nullptr)
	{
		Printf("\x1cKFailed to retrieve device name: %s\n",
		       oal::alcGetString(device, oal::alcGetError(device)));
		return;
	}
	bool defaultChosen = strcmp(*snd_aldevice, "Default") == 0;
	// Number 0 is the default entry, so the real devices count from 1. A star marks the device
	// that is open, and a plus sign the one chosen in the settings; they differ after a fallback.
	Printf("%c%s%2d. %s\n", ' ', defaultChosen ? "\x1c+" : "", 0, "Default");
	int i = 1;
	for (const ALCchar *name = list; *name != 0; name += strlen(name) + 1, i++)
	{
		bool chosen = strcmp(*snd_aldevice, name) == 0;
		Printf("%c%s%2d. %s\n", strcmp(current, name) == 0 ? '*' : ' ', chosen ? "\x1c+" : "", i, name);
	}
}

FString OpenALSoundRenderer::GatherStats()
{
	ALCint refresh = 1;
	oal::alcGetIntegerv(AsDevice(Device), ALC_REFRESH, 1, &refresh);
	getALCError(AsDevice(Device));
	FString out;
	out.Format("%u sources (\x1cK%u\x1c- active, \x1cK%u\x1c- free), Update interval: \x1cK%.1f\x1c-ms",
	           Sources.Size(), SfxGroup.Size() + Streams.Size(), FreeSfx.Size(),
	           1000.f / float(refresh > 0 ? refresh : 1));
	return out;
}

// ---- streams ----

// A stream plays one source from a queue of four buffers that the stream thread refills from the
// owner's callback. The source is taken from the effect pool and made neutral: no position, no
// rolloff, no reverb.
class OpenALSoundStream : public SoundStream
{
public:
	static constexpr int NumBuffers = 4;

	explicit OpenALSoundStream(OpenALSoundRenderer *renderer) : Renderer(renderer)
	{
		// The stream enters the list before Init has run. The thread may already visit it, but
		// Refill returns at once while Playing is false. Waking the thread ends its wait for a
		// first stream.
		std::lock_guard lock(Renderer->StreamLock);
		Renderer->Streams.Push(this);
		Renderer->StreamWake.notify_all();
	}

	~OpenALSoundStream() override
	{
		{
			// Once the entry is gone and the lock released, the stream thread can no longer reach
			// this object, so the rest of the clean-up needs no lock.
			std::lock_guard lock(Renderer->StreamLock);
			auto index = Renderer->Streams.Find(this);
			if (index < Renderer->Streams.Size()) Renderer->Streams.Delete(index);
		}
		if (Source != 0)
		{
			oal::alSourceRewind(Source);
			// The buffers must be detached before they are deleted, and the source must go back to
			// the pool without a queue.
			oal::alSourcei(Source, AL_BUFFER, 0);
			Renderer->FreeSfx.Push(Source);
			Source = 0;
		}
		if (Buffers[0] != 0)
		{
			oal::alDeleteBuffers(NumBuffers, Buffers);
			memset(Buffers, 0, sizeof(Buffers));
		}
		getALError();
	}

	// Takes a source, resets it, creates the buffers and settles the sample format. A false return
	// may leave the source and buffers allocated; the destructor releases them, so the caller only
	// has to delete the stream.
	bool Init(SoundStreamCallback callback, int bufferBytes, int flags, int sampleRate, void *userdata)
	{
		if (Renderer->FreeSfx.IsEmpty())
		{
			FSoundChannel *lowest = Renderer->FindLowestChannel();
			if (lowest != nullptr) Renderer->StopChannel(lowest);
			if (Renderer->FreeSfx.IsEmpty()) return false;
		}
		Source = Renderer->FreeSfx.Last();
		// Unlike an effect voice, the source leaves FreeSfx without entering SfxGroup, so pausing,
		// syncing and purging effects do not touch streams.
		Renderer->FreeSfx.Pop();

		oal::alSource3f(Source, AL_DIRECTION, 0.f, 0.f, 0.f);
		oal::alSource3f(Source, AL_VELOCITY, 0.f, 0.f, 0.f);
		oal::alSource3f(Source, AL_POSITION, 0.f, 0.f, 0.f);
		oal::alSourcef(Source, AL_MAX_GAIN, 1.f);
		oal::alSourcef(Source, AL_GAIN, 1.f);
		oal::alSourcef(Source, AL_PITCH, 1.f);
		oal::alSourcef(Source, AL_DOPPLER_FACTOR, 0.f);
		oal::alSourcef(Source, AL_ROLLOFF_FACTOR, 0.f);
		oal::alSourcef(Source, AL_SEC_OFFSET, 0.f);
		oal::alSourcei(Source, AL_SOURCE_RELATIVE, AL_TRUE);
		oal::alSourcei(Source, AL_LOOPING, AL_FALSE);
		if (Renderer->EnvSlot != 0)
		{
			oal::alSourcef(Source, AL_ROOM_ROLLOFF_FACTOR, 0.f);
			oal::alSourcef(Source, AL_AIR_ABSORPTION_FACTOR, 0.f);
			oal::alSourcei(Source, AL_DIRECT_FILTER, AL_FILTER_NULL);
			oal::alSource3i(Source, AL_AUXILIARY_SEND_FILTER, 0, 0, AL_FILTER_NULL);
		}
		if (Renderer->ExtSourceRadius) oal::alSourcef(Source, AL_SOURCE_RADIUS, 0.f);
		if (Renderer->ExtSourceSpatialize) oal::alSourcei(Source, AL_SOURCE_SPATIALIZE_SOFT, AL_AUTO_SOFT);
		oal::alGenBuffers(NumBuffers, Buffers);
		if (getALError() != AL_NO_ERROR) return false;

		bool float32 = oal::alIsExtensionPresent("AL_EXT_FLOAT32");
		// Bit 0x1 selects mono. Bit 0x2 selects 8-bit samples and is tested first, 0x8 selects
		// floats if the library supports them, and neither 0x4 nor 0x8 gives 16-bit. What remains
		// is refused.
		bool mono = (flags & 0x1) != 0;
		if (flags & 0x2)
		{
			Format = mono ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8;
			FrameSize = mono ? 1 : 2;
		}
		else if ((flags & 0x8) && float32)
		{
			Format = mono ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
			FrameSize = mono ? 4 : 8;
		}
		else if ((flags & (0x4 | 0x8)) == 0)
		{
			Format = mono ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
			FrameSize = mono ? 2 : 4;
		}
		else
		{
			Printf("Unsupported format: 0x%x\n", unsigned(flags));
			return false;
		}
		Callback = callback;
		UserData = userdata;
		SampleRate = sampleRate;
		if (bufferBytes < FrameSize) bufferBytes = FrameSize;
		// Rounds up to whole frames: with 4-byte frames 1001 bytes become 1004, while 1000 stay
		// 1000 thanks to the second remainder. Position counting divides by FrameSize and depends
		// on this.
		bufferBytes += (FrameSize - bufferBytes % FrameSize) % FrameSize;
		Data.Resize(unsigned(bufferBytes));
		return true;
	}

	bool Play(bool /*looping*/, float volume) override
	{
		SetVolume(volume);
		// Calling this on a playing stream only changes the volume.
		if (Playing.load()) return true;
		SamplesPlayed = 0;
		// Empties any queue left from an earlier run, so that all four buffers can be filled
		// again.
		oal::alSourcei(Source, AL_BUFFER, 0);
		for (int i = 0; i < NumBuffers; i++)
		{
			if (!Callback(this, Data.Data(), int(Data.Size()), UserData))
			{
				// No data at all means there is nothing to play. A callback that stops after the
				// first buffer is accepted as a short stream, and the filled buffers are played
				// out.
				if (i == 0) return false;
				break;
			}
			oal::alBufferData(Buffers[i], Format, Data.Data(), ALsizei(Data.Size()), SampleRate);
			oal::alSourceQueueBuffers(Source, 1, &Buffers[i]);
		}
		if (getALError() != AL_NO_ERROR) return false;
		oal::alSourcePlay(Source);
		if (getALError() != AL_NO_ERROR) return false;
		// Set last, because it is the signal that lets the stream thread work on this queue.
		// Earlier, both threads could be filling it at the same time.
		Playing.store(true);
		return true;
	}

	void Stop() override
	{
		if (!Playing.load()) return;
		// Waits for a refill in progress, so the queue is not cleared while the thread is adding
		// buffers to it.
		std::lock_guard lock(Renderer->StreamLock);
		oal::alSourceStop(Source);
		oal::alSourcei(Source, AL_BUFFER, 0);
		getALError();
		SamplesPlayed = 0;
		Playing.store(false);
	}

	void SetVolume(float volume) override
	{
		Volume = volume;
		ApplyGain();
	}

	void ApplyGain()
	{
		oal::alSourcef(Source, AL_GAIN, Volume * Renderer->MusicVolume);
		getALError();
	}

	bool SetPaused(bool paused) override
	{
		if (paused)
			oal::alSourcePause(Source);
		else
			oal::alSourcePlay(Source);
		return getALError() == AL_NO_ERROR;
	}

	// Also true before the first Play and after an OpenAL error in Refill, not only when the data
	// ran out.
	bool IsEnded() override { return !Playing.load(); }

	// Returns the frames played since Play, and the output latency where the extension reports it.
	// The offset OpenAL gives counts from the start of the present queue, so the frames of buffers
	// already taken off are added from SamplesPlayed.
	SoundStreamPosition GetPlayPosition() override
	{
		std::lock_guard lock(PositionLock);
		ALint queued = 0, state = 0;
		uint64_t offset = 0, latency = 0;
		oal::alGetSourcei(Source, AL_BUFFERS_QUEUED, &queued);
		if (Renderer->ExtSourceLatency)
		{
			// The offset comes in 32.32 fixed point, the latency in nanoseconds.
			ALint64SOFT pair[2] = {0, 0};
			alGetSourcei64vSOFT(Source, AL_SAMPLE_OFFSET_LATENCY_SOFT, pair);
			// The upper 32 bits are whole frames, the lower 32 the fraction, which is dropped.
			// Negative values count as 0.
			offset = uint64_t(pair[0] < 0 ? 0 : pair[0] >> 32);
			latency = uint64_t(pair[1] < 0 ? 0 : pair[1]);
		}
		else
		{
			ALint sampleOffset = 0;
			oal::alGetSourcei(Source, AL_SAMPLE_OFFSET, &sampleOffset);
			offset = uint64_t(std::max(sampleOffset, 0));
		}
		oal::alGetSourcei(Source, AL_SOURCE_STATE, &state);
		if (getALError() != AL_NO_ERROR) return {};
		if (state == AL_STOPPED)
			return {SamplesPlayed + uint64_t(queued) * (Data.Size() / FrameSize), latency};
		if (state == AL_INITIAL) return {};
		return {SamplesPlayed + offset, latency};
	}

	FString GetStats() override
	{
		ALfloat gain = 0;
		ALint offset = 0, processed = 0, queued = 0, state = 0;
		ALenum err;
		{
			std::lock_guard lock(Renderer->StreamLock);
			oal::alGetSourcef(Source, AL_GAIN, &gain);
			oal::alGetSourcei(Source, AL_SAMPLE_OFFSET, &offset);
			oal::alGetSourcei(Source, AL_BUFFERS_PROCESSED, &processed);
			oal::alGetSourcei(Source, AL_BUFFERS_QUEUED, &queued);
			oal::alGetSourcei(Source, AL_SOURCE_STATE, &state);
			err = oal::alGetError();
		}
		FString stats;
		if (err != AL_NO_ERROR)
		{
			stats = "Error getting stats: ";
			stats += oal::alGetString(err);
			return stats;
		}
		stats = state == AL_INITIAL                           ? "Buffering"
		        : state == AL_STOPPED                         ? "Underrun"
		        : (state == AL_PLAYING || state == AL_PAUSED) ? "Ready"
		                                                      : "Unknown state";
		if (state == AL_PAUSED) stats += ", paused";
		if (state == AL_PLAYING) stats += ", playing";
		stats.AppendFormat(", %uHz", unsigned(SampleRate));
		// Marks a stream that is not, or no longer, marked as playing.
		if (!Playing.load()) stats += " XX";
		return stats;
	}

	// One pass of the stream thread over this stream, with the renderer's stream lock held.
	void Refill()
	{
		if (!Playing.load()) return;
		ALint state = 0, processed = 0;
		oal::alGetSourcei(Source, AL_SOURCE_STATE, &state);
		oal::alGetSourcei(Source, AL_BUFFERS_PROCESSED, &processed);
		// An error ends the stream instead of being retried on each pass.
		if (getALError() != AL_NO_ERROR)
		{
			Playing.store(false);
			return;
		}
		for (ALint i = 0; i < processed; i++)
		{
			ALuint buffer = 0;
			{
				// Taking the buffer off and counting its frames must look like one step to
				// GetPlayPosition. Between the two, the offset has already dropped by a buffer
				// while the count has not grown, and the position would jump back.
				std::lock_guard lock(PositionLock);
				oal::alSourceUnqueueBuffers(Source, 1, &buffer);
				SamplesPlayed += Data.Size() / unsigned(FrameSize);
			}
			// The callback runs on the stream thread with StreamLock held, so a slow one delays
			// all other streams. When it returns false the buffer is not queued again; the queue
			// drains and the stream ends once it is empty.
			if (Callback(this, Data.Data(), int(Data.Size()), UserData))
			{
				oal::alBufferData(buffer, Format, Data.Data(), ALsizei(Data.Size()), SampleRate);
				oal::alSourceQueueBuffers(Source, 1, &buffer);
			}
		}
		if (getALError() != AL_NO_ERROR)
		{
			Playing.store(false);
			return;
		}
		// A source that is neither playing nor paused ran dry. If this pass queued new data it was
		// only an underrun and playback restarts; with an empty queue the stream is over.
		if (state != AL_PLAYING && state != AL_PAUSED)
		{
			ALint queued = 0;
			oal::alGetSourcei(Source, AL_BUFFERS_QUEUED, &queued);
			bool again = getALError() == AL_NO_ERROR && queued > 0;
			if (again)
			{
				oal::alSourcePlay(Source);
				again = getALError() == AL_NO_ERROR;
			}
			if (!again) Playing.store(false);
		}
	}

private:
	OpenALSoundRenderer *Renderer;
	SoundStreamCallback Callback = nullptr;
	void *UserData = nullptr;
	// One refill's worth of samples, used again for each buffer. Its size never changes after
	// Init, so it also tells how many frames a queued buffer holds.
	TDynArray<uint8_t> Data;
	int SampleRate = 0;
	ALenum Format = 0;
	int FrameSize = 1;
	ALuint Buffers[NumBuffers] = {};
	ALuint Source = 0;
	// Atomic because the owner's thread reads it without a lock while the stream thread may clear
	// it.
	std::atomic<bool> Playing{false};
	float Volume = 1.f;
	// Counted in frames, not in single samples of each channel.
	uint64_t SamplesPlayed = 0;
	std::mutex PositionLock;
};

SoundStream *OpenALSoundRenderer::CreateStream(SoundStreamCallback callback, int bufferBytes, int flags,
                                               int sampleRate, void *userdata)
{
	if (Device == nullptr || callback == nullptr) return nullptr;
	// The thread is started with the first stream and then serves all later ones, so a renderer
	// that never plays a stream has none.
	if (!StreamThread.joinable())
	{
		StreamQuit.store(false);
		StreamThread = std::thread([this] { StreamThreadMain(); });
	}
	auto *stream = new OpenALSoundStream(this);
	if (!stream->Init(callback, bufferBytes, flags, sampleRate, userdata))
	{
		delete stream;
		return nullptr;
	}
	return stream;
}

void OpenALSoundRenderer::SetStreamGains()
{
	for (OpenALSoundStream *stream : Streams)
		stream->ApplyGain();
}

void OpenALSoundRenderer::StreamThreadMain()
{
	// The lock is held for all the work and given up only inside the two waits, which is when
	// streams can be added, removed or stopped.
	std::unique_lock lock(StreamLock);
	while (!StreamQuit.load())
	{
		if (Streams.IsEmpty())
		{
			// With no streams there is no timeout, so the thread sleeps until a new stream or
			// StopStreamThread wakes it. An accidental wake-up is harmless because the loop tests
			// everything again.
			StreamWake.wait(lock);
			continue;
		}
		for (unsigned i = 0; i < Streams.Size(); i++)
			Streams[i]->Refill();
		// Queues are topped up about every 100 ms, so a stream's four buffers together must last
		// longer than that. Four buffers of 4410 frames at 44100 Hz hold 400 ms.
		StreamWake.wait_for(lock, std::chrono::milliseconds(100));
	}
}

void OpenALSoundRenderer::StopStreamThread()
{
	if (StreamThread.joinable())
	{
		{
			std::lock_guard lock(StreamLock);
			// Set under the lock, so the change cannot fall between the thread's test of the flag
			// and its wait, where the wake-up would be lost and the join below would hang.
			StreamQuit.store(true);
			StreamWake.notify_all();
		}
		// The lock is released before joining, as the thread must take it again to leave its wait.
		StreamThread.join();
	}
	// Each stream takes itself out of the list.
	while (!Streams.IsEmpty())
		delete Streams.Last();
}
