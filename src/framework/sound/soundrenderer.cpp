// The back-end choice at start-up, the null back end's texts, the volume and back-end CVars and
// the Creative Voice File decoder every back end shares.
#include "framework/sound/soundrenderer.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "framework/sound/oalsound/oalsoundrenderer.h"
#include "framework/sound/soundengine.h"
#include "framework/console/cvars.h"
#include "framework/utility/modulelib.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"
#include "framework/utility/programargs.h"
#include "kmusic/kmusic.h"

// Picks the one back end the sound engine talks to, keeps its effects volume in step with the
// CVars, and turns VOC and other encoded files into PCM. I_InitSound leaves SoundBackEnd pointing
// at a real or a null renderer; I_CloseSound unloads the engine's sounds before deleting it. The
// effects volume callback reads the same pointer and sends nothing while it is null. LoadSoundVoc
// measures a file, copies it in a second pass and hands the PCM to LoadSoundRaw, while
// S_DecodeSound pulls PCM from a music library decoder into the caller's record. Both stop at the
// same size limit.
SoundRenderer *SoundBackEnd;
bool nosound;
bool nosfx;

CUSTOM_CVAR(Float, snd_sfxvolume, 1.f, CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall, "effects volume")
{
	if (self < 0.f)
		self = 0.f;
	else if (self > 1.f)
		self = 1.f;
	else if (SoundBackEnd != nullptr && !SoundBackEnd->IsNull())
	{
		extern FFloatCVar *snd_mastervolume;
		// The two volumes multiply and are then halved: effects 0.8 with master 0.5 sends 0.2, and
		// both at full send 0.5.
		SoundBackEnd->SetSfxVolume(self * *snd_mastervolume * 0.5f);
	}
}

CUSTOM_CVAR(Float, snd_mastervolume, 1.f, CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall,
            "master volume of effects and music")
{
	if (self < 0.f)
		self = 0.f;
	else if (self > 1.f)
		self = 1.f;
	else
	{
		// The effects value itself has not changed; its callback is run by hand so that the
		// product with the new master volume reaches the back end.
		if (FCVarCallback callback = snd_sfxvolume->GetCallback()) callback(*snd_sfxvolume);
		// The music player's volume, when it is built in, follows the master volume too.
		if (FBaseCVar *music = FindConsoleVariable("snd_musicvolume"))
		{
			if (FCVarCallback callback = music->GetCallback()) callback(*music);
		}
	}
}

CVAR(String, snd_backend, "openal", CVF_Archive | CVF_GlobalConfig, "the sound back end: openal or null");
CVAR(Int, snd_hrtf, -1, CVF_Archive | CVF_GlobalConfig,
     "head-related transfer function: 0 off, 1 on, -1 auto");
CVAR(Int, snd_buffersize, 0, CVF_Archive | CVF_GlobalConfig, "kept for the configuration file");
CUSTOM_CVAR(Int, snd_samplerate, 0, CVF_Archive | CVF_GlobalConfig,
            "output sample rate; 0 is the device's own")
{
	// A rate outside this list falls back to the device's own, so 96000 becomes 0.
	switch (self)
	{
	case 0:
	case 8000:
	case 11025:
	case 22050:
	case 32000:
	case 44100:
	case 48000:
		break;
	default:
		self = 0;
		break;
	}
}

void NullSoundRenderer::PrintStatus()
{
	Printf("Null sound module active.\n");
}

void NullSoundRenderer::PrintDriversList()
{
	Printf("Null sound module uses no drivers.\n");
}

const char *SoundRenderer::GetSampleTypeName(int type)
{
	switch (type)
	{
	case 0:
		return "Unsigned 8-bit";
	case 1:
		return "Signed 16-bit";
	// S_DecodeSound prints the very codes it has refused, so an unknown one must still give a
	// text.
	default:
		return "(invalid sample type)";
	}
}

const char *SoundRenderer::GetChannelConfigName(int config)
{
	switch (config)
	{
	case 0:
		return "Mono";
	case 1:
		return "Stereo";
	default:
		return "(invalid channel config)";
	}
}

void I_InitSound()
{
	FModule_SetProgDir(ProgramDir.GetText());
	// The start-up may have switched sound off already (an error log's batch run).
	nosound = nosound || ProgramArgs.FindOption("-nosound") != 0;
	// Unlike nosound, this is overwritten, so a value set before start-up does not last. It plays
	// no part in choosing the back end.
	nosfx = ProgramArgs.FindOption("-nosfx") != 0;
	SoundBackEnd = nullptr;
	// Case does not matter. Any text other than "null", a misspelt name included, takes the OpenAL
	// path.
	if (nosound || strcasecmp(*snd_backend, "null") == 0)
	{
		SoundBackEnd = new NullSoundRenderer;
	}
	else
	{
		SoundRenderer *oal = LoadOpenALModule() ? new OpenALSoundRenderer : nullptr;
		if (oal != nullptr && oal->IsValid())
		{
			SoundBackEnd = oal;
		}
		else
		{
			if (TheSoundEngine != nullptr) TheSoundEngine->UnloadAllSoundData();
			// Either null, because the module did not load, which delete accepts, or a renderer
			// that reported itself invalid.
			delete oal;
			SoundBackEnd = new NullSoundRenderer;
			Printf("\x1cGSound init failed. Using nosound.\n");
		}
	}
	// The new back end has not been told a volume yet. For the null one the callback sends
	// nothing.
	if (FCVarCallback callback = snd_sfxvolume->GetCallback()) callback(*snd_sfxvolume);
}

void I_CloseSound()
{
	// Sound handles are the back end's own data, so they must be released while it still exists.
	if (TheSoundEngine != nullptr) TheSoundEngine->UnloadAllSoundData();
	delete SoundBackEnd;
	SoundBackEnd = nullptr;
}

// ---- Creative Voice File ----

static uint32_t ReadLE(const uint8_t *p, int bytes)
{
	uint32_t v = 0;
	// Starts at the last, most significant byte: 0x10 0x27 gives 0x27, then 0x2710, which is
	// 10000.
	for (int i = bytes - 1; i >= 0; i--)
		v = (v << 8) | p[i];
	return v;
}

namespace
{
	// A sound effect is held whole in memory; no effect needs more than this (six minutes of
	// 16-bit stereo at 44.1 kHz), and a lump claiming more keeps its beginning.
	constexpr size_t MaxDecodedSoundBytes = size_t(64) << 20;

	void SayOnlyTheBeginningIsKept()
	{
		Printf("Sound data decodes to more than %zu MiB; only its beginning is kept\n",
		       MaxDecodedSoundBytes >> 20);
	}
} // namespace

// The first pass checks the blocks and counts their PCM bytes, so the buffer is sized once; the
// second fills it. A refused block, an empty result or an unusable rate gives null.
FSoundHandle SoundRenderer::LoadSoundVoc(const uint8_t *data, int length)
{
	// The header takes 26 bytes and at least one block type byte must follow. The length is tested
	// first so that memcmp stays inside the data.
	if (data == nullptr || length < 27 || memcmp(data, "Creative Voice File", 19) != 0) return nullptr;

	bool okay = true;
	// A codec of -1 means that no block has set the format yet.
	int codec = -1, channels = 0, bits = 0, frequency = 0;
	int64_t samplebytes = 0;
	int loopstart = -1, loopend = -1;
	for (int i = 26; i < length && okay;)
	{
		int type = data[i];
		// The terminator is a lone byte without a size field, so it is tested before the four-byte
		// block header is required.
		if (type == 0) break;
		if (i + 4 > length) break;
		int size = int(ReadLE(data + i + 1, 3));
		int payload = i + 4;
		// A block cut off by the end of the data ends the scan without an error; the blocks before
		// it still count.
		if (int64_t(payload) + size > length) break;
		const uint8_t *p = data + payload;
		switch (type)
		{
		case 1:
			// A block shorter than its own header holds no samples to count.
			if (size < 2)
				okay = false;
			else if (codec != -1 && codec != p[1])
				okay = false;
			else
			{
				// The divisor byte is at most 255, so this cannot divide by zero. A byte of 131
				// gives 1000000 / 125 = 8000 Hz.
				frequency = 1000000 / (256 - p[0]);
				codec = p[1];
				channels = 1;
				if (codec == 0)
					bits = 8;
				else if (codec == 4)
					bits = 16;
				else
					okay = false;
				samplebytes += size - 2;
			}
			break;
		case 2:
			if (codec == -1)
				okay = false;
			else
				samplebytes += size;
			break;
		case 3:
			// Silence must have the rate already in force. Before any format block that rate is 0,
			// which no divisor byte can produce, so leading silence is refused.
			if (size < 3 || 1000000 / (256 - p[2]) != frequency)
				okay = false;
			else
			{
				// The stored length is one less than the real one: 99 means 100 samples, or 200
				// bytes with codec 4.
				int n = int(ReadLE(p, 2)) + 1;
				if (codec == 0)
					samplebytes += n;
				else if (codec == 4)
					samplebytes += 2 * n;
				else
					okay = false;
			}
			break;
		case 4:
		case 5:
			break;
		case 6:
			loopstart = int(samplebytes);
			break;
		case 7:
			loopend = int(samplebytes);
			if (loopend < loopstart) okay = false;
			break;
		case 8:
			if (size < 4 || codec != -1)
				okay = false;
			else
			{
				int divisor = int(ReadLE(p, 2));
				codec = p[2];
				channels = p[3] + 1;
				// For stereo with a divisor of 49536 this is 256000000 / (16000 * 2) = 8000 Hz.
				// The subtraction leaves at least 1.
				frequency = int(256000000LL / ((65536 - divisor) * int64_t(channels)));
			}
			break;
		case 9:
			if (size < 12 || codec != -1)
				okay = false;
			else
			{
				frequency = int(std::min<uint32_t>(ReadLE(p, 4), 0x7fffffff));
				// A rate that was clamped becomes 0, so the test after the loop refuses it.
				if (frequency == 0x7fffffff) frequency = 0;
				channels = p[5];
				codec = int(ReadLE(p + 6, 2));
				if (codec == 0)
					bits = 8;
				else if (codec == 4)
					bits = 16;
				else
				{
					bits = p[4];
					okay = false;
				}
				samplebytes += size - 12;
			}
			break;
		default:
			PrintfEx(1, "Unknown VOC block type %i\n", type);
			okay = false;
			break;
		}
		// Moves on by at least four bytes and never beyond length, so the scan ends even when
		// blocks are empty.
		i = payload + size;
	}
	// A rate of 0, or one a signed rate cannot hold, is no sound either.
	if (!okay || samplebytes <= 0 || frequency <= 0) return nullptr;
	// Silence blocks cost four bytes each and can claim 2 GiB in a small file: the sound keeps its
	// beginning, as a decoded one does.
	if (uint64_t(samplebytes) > MaxDecodedSoundBytes)
	{
		SayOnlyTheBeginningIsKept();
		// A type 9 block may state 0 channels; the max keeps the remainder below from dividing by
		// zero.
		const int64_t frame = int64_t(std::max(channels, 1)) * (bits == 16 ? 2 : 1);
		// Cuts at a whole frame: with three 16-bit channels a frame is 6 bytes, and 67108864
		// becomes 67108860.
		samplebytes = int64_t(MaxDecodedSoundBytes) - int64_t(MaxDecodedSoundBytes) % frame;
		loopstart = int(std::min<int64_t>(loopstart, samplebytes));
		loopend = int(std::min<int64_t>(loopend, samplebytes));
	}

	TDynArray<uint8_t> samples;
	samples.Resize(unsigned(samplebytes));
	int64_t filled = 0;
	auto append = [&](const uint8_t *src, int64_t count, int fill)
	{
		// Never past the size the first pass measured.
		count = std::min(count, samplebytes - filled);
		if (count <= 0) return;
		if (src != nullptr)
			memcpy(samples.Data() + filled, src, size_t(count));
		else
			memset(samples.Data() + filled, fill, size_t(count));
		filled += count;
	};
	// Stops under the same conditions as the first pass, so it meets only blocks whose sizes were
	// checked there and can skip their headers without testing again.
	for (int i = 26; i < length;)
	{
		int type = data[i];
		if (type == 0 || i + 4 > length) break;
		int size = int(ReadLE(data + i + 1, 3));
		int payload = i + 4;
		if (int64_t(payload) + size > length) break;
		const uint8_t *p = data + payload;
		switch (type)
		{
		case 1:
			append(p + 2, size - 2, 0);
			break;
		case 2:
			append(p, size, 0);
			break;
		case 9:
			append(p + 12, size - 12, 0);
			break;
		case 3:
		{
			int n = int(ReadLE(p, 2)) + 1;
			// Silence is the middle value: 0x80 for unsigned 8-bit, zeros for signed 16-bit.
			if (bits == 8)
				append(nullptr, n, 0x80);
			else
				append(nullptr, 2 * int64_t(n), 0);
			break;
		}
		default:
			break;
		}
		i = payload + size;
	}
	if (filled < samplebytes)
		memset(samples.Data() + filled, bits == 8 ? 0x80 : 0, size_t(samplebytes - filled));
	// The buffer is freed on return, so LoadSoundRaw must be done with it by then.
	return LoadSoundRaw(samples.Data(), int(samplebytes), frequency, channels, bits, loopstart, loopend);
}

// ---- encoded sounds ----

bool S_DecodeSound(const uint8_t *data, int length, int loopStart, int loopEnd, FDecodedSound &out)
{
	// Reset first, so that a failure leaves the caller an empty record.
	out = FDecodedSound();
	if (data == nullptr || length <= 0) return false;
	uint32_t start = 0, end = uint32_t(-1);
	bool startInSamples = false, endInSamples = false;
	if (loopStart < 0)
	{
		FindLoopTags(data, size_t(length), &start, &startInSamples, &end, &endInSamples);
		if (!endInSamples) end = uint32_t(-1);
	}
	else
	{
		start = uint32_t(loopStart);
		// A loopEnd of -1 turns into the all-ones value that stands for "no end" below.
		end = uint32_t(loopEnd);
		startInSamples = endInSamples = true;
	}
	KMusicDecoder decoder = CreateDecoder(data, size_t(length), true);
	if (decoder == nullptr) return false;
	int rate = 0, config = 0, type = 0;
	SoundDecoder_GetInfo(decoder, &rate, &config, &type);
	if ((config != 0 && config != 1) || (type != 0 && type != 1) || rate < 1)
	{
		SoundDecoder_Close(decoder);
		Printf("Unsupported audio format: %s, %s\n", SoundRenderer::GetChannelConfigName(config),
		       SoundRenderer::GetSampleTypeName(type));
		return false;
	}
	std::vector<uint8_t> &pcm = out.Samples;
	pcm.resize(32768);
	size_t total = 0;
	for (;;)
	{
		size_t got = SoundDecoder_Read(decoder, pcm.data() + total, pcm.size() - total);
		if (got == 0) break;
		total += std::min(got, pcm.size() - total);
		if (total >= MaxDecodedSoundBytes)
		{
			total = MaxDecodedSoundBytes;
			SayOnlyTheBeginningIsKept();
			break;
		}
		// Doubling what was read always leaves room for the next read, even after a short one:
		// 10000 bytes give a buffer of 20000.
		pcm.resize(std::min(total * 2, MaxDecodedSoundBytes));
	}
	SoundDecoder_Close(decoder);
	const int frame = (config + 1) * (type == 0 ? 1 : 2);
	// Drops a frame cut short at the end: 10 bytes of 16-bit stereo become 8.
	total -= total % size_t(frame);
	if (total == 0)
	{
		pcm.clear();
		return false;
	}
	pcm.resize(total);
	out.Rate = rate;
	out.Channels = config + 1;
	out.Bits = type == 0 ? 8 : 16;

	const int64_t frames = int64_t(total / size_t(frame));
	// A start tag in milliseconds is converted with the decoded rate: 1500 at 22050 Hz is frame
	// 33075.
	int64_t first = startInSamples ? int64_t(start) : int64_t(start) * rate / 1000;
	int64_t last = end == uint32_t(-1) ? -1 : endInSamples ? int64_t(end) : int64_t(end) * rate / 1000;
	if (first > frames) first = 0;
	if (last > frames || last == -1) last = frames;
	// Of 1000 frames, a start of 400 without an end loops 400 to 1000. A start of 1000 leaves
	// nothing to repeat, so no loop is set.
	if (last != 0 && (first == 0 || first < last))
	{
		out.HasLoop = true;
		out.LoopStart = int(first);
		out.LoopEnd = int(last);
	}
	return true;
}
