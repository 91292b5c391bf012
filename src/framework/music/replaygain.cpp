/*
 * Turns a song into a lookup key, finds its gain in dB in a table read from an ini file, and
 * stores the matching linear factor in CurrentMusic. On a miss, and if mus_calcgain is on, the
 * song is rendered from a memory copy through the loudness analysis, and the result goes into the
 * table and back to disk. The table, its loaded flag and the file path are shared by all of this,
 * so LoadTable has to run before a lookup or a change.
 */
#include "framework/music/replaygain.h"

#include <cmath>
#include <cstring>
#include <strings.h>
#include <vector>

#include "framework/music/replaygainanalysis.h"
#include "framework/music/musicplayer.h"
#include "framework/music/soundfonts.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/userpaths.h"
#include "framework/utility/configfile.h"
#include "framework/utility/md5.h"
#include "framework/utility/printf.h"
#include "framework/utility/tmap.h"
#include "kmusic/kmusic.h"

EXTERN_CVAR(Int, snd_mididevice);
EXTERN_CVAR(Bool, mus_calcgain);

namespace
{
	// Gains are held in dB, as in the file; they become linear factors when stored in GainFactor.
	TMap<FString, float> GainTable;
	bool TableLoaded = false;
	FString GainFile;

	FString TablePath()
	{
		// The default path is filled in on first use, so setting an empty path returns to it.
		if (GainFile.IsEmpty()) GainFile = M_GetAppDataPath(true) + "/replaygain.ini";
		return GainFile;
	}

	void LoadTable()
	{
		if (TableLoaded) return;
		// Set before the file is read, so a file without a Gains section also counts as loaded and
		// is not opened again for the next song.
		TableLoaded = true;
		FConfigFile file(TablePath().GetText());
		if (!file.SelectSection("Gains")) return;
		const char *key;
		const char *value;
		while (file.NextEntry(key, value))
		{
			double gain = strtod(value, nullptr);
			// A hand-edited value that is not a number would make every sample of the song
			// infinite or NaN.
			if (std::isfinite(gain)) GainTable[key] = float(gain);
		}
	}

	FString CVarText(const char *name)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		return var != nullptr ? FString(var->GetValueText(-1)) : FString();
	}

	bool CVarBool(const char *name)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		if (var == nullptr) return false;
		// Bool CVars read "true" or "false".
		const char *text = var->GetValueText(-1);
		// "TRUE" and "1" give true; "false" and "0" give false because atoi finds no number other
		// than zero.
		return strcasecmp(text, "true") == 0 || atoi(text) != 0;
	}
} // namespace

// The three change together: gains left from the old file would otherwise be found for, and saved
// into, the new one.
void S_SetReplayGainFile(const char *path)
{
	GainFile = path;
	GainTable.Clear();
	TableLoaded = false;
}

FString S_ReplayGainKey(FileReader &reader, int device, const char *config)
{
	// The digest covers at most the first 50000 bytes, so the size helps tell apart longer songs
	// that begin alike.
	int64_t size = reader.GetLength();
	int64_t start = reader.Tell();
	TDynArray<uint8_t> head;
	head.Resize(50000);
	int64_t got = reader.Read(head.Data(), 50000);
	reader.Seek(start, SEEK_SET);
	// A failed read counts as zero bytes; a negative count would turn into a huge size_t in the
	// digest update.
	if (got < 0) got = 0;
	MD5Context md5;
	md5.Init();
	md5.Update(head.Data(), size_t(got));
	uint8_t digest[16];
	md5.Final(digest);
	FString hex;
	for (uint8_t b : digest)
		hex.AppendFormat("%02X", b);
	FString key;
	// Zero means the data is not MIDI. Such a song sounds the same on any synth, so device and
	// configuration stay out of its key.
	if (KMusic_IdentifyMIDIType(head.Data(), size_t(got < 32 ? got : 32)) == 0)
	{
		key.Format("%d:%s", int(size), hex.GetText());
		return key;
	}
	if (device == 2) return "";
	// A negative device means the user's default, taken from snd_mididevice. Settings -8 to -1
	// index the table from 0 to 7: -5 reads table[3] and gives device 4, as -1 does through
	// table[7]. A setting outside that range gives no key.
	if (device < 0)
	{
		static const int table[8] = {8, 7, 6, 4, 5, 1, 3, 4};
		int setting = *snd_mididevice;
		if (setting < -8 || setting > -1) return "";
		device = table[setting + 8];
	}
	FString cfg = config != nullptr ? config : "";
	// A configuration passed by the caller wins; otherwise the device's own CVar supplies it, so
	// changing a sound bank leads to a different key and a separate gain.
	if (cfg.IsEmpty())
	{
		switch (device)
		{
		case 1:
			cfg = CVarText("opl_core");
			break;
		case 3:
			cfg = CVarText("timidity_config");
			break;
		case 4:
			cfg = CVarText("fluid_patchset");
			break;
		case 5:
			cfg = CVarText("midi_config");
			break;
		case 6:
			cfg = CVarText("wildmidi_config");
			break;
		case 7:
			cfg = CVarBool("adl_use_custom_bank") ? CVarText("adl_custom_bank") : CVarText("adl_bank");
			break;
		case 8:
			cfg = CVarBool("opn_use_custom_bank") ? CVarText("opn_custom_bank") : FString();
			break;
		default:
			break;
		}
	}
	key.Format("%d:%s:%d:%s", int(size), hex.GetText(), device, cfg.GetText());
	return key;
}

void S_ApplyReplayGain(const char *name, FileReader &reader, int device, const char *config)
{
	LoadTable();
	FString key = S_ReplayGainKey(reader, device, config);
	if (key.IsEmpty()) return;
	// Stored before the lookup, so setreplaygain can set a gain even for a song that has none and
	// is not measured.
	CurrentMusic.GainKey = key;
	if (const float *gain = GainTable.CheckKey(key))
	{
		// Decibels to amplitude: -6 dB gives 10^(-0.3), about 0.50, and 0 dB gives 1.
		CurrentMusic.GainFactor.store(float(pow(10.0, *gain / 20.0)));
		return;
	}
	if (!*mus_calcgain) return;

	// The song again from the start, on a copy in memory so the player's reader stays where it
	// is.
	int64_t start = reader.Tell();
	FileData whole = reader.Read(size_t(reader.GetLength()));
	reader.Seek(start, SEEK_SET);
	FileReader copy;
	if (whole.size() == 0 || !copy.OpenMemoryArray(std::move(whole))) return;
	double gain = S_MeasureReplayGain(S_MakeMusicReader(std::move(copy)), device, config);
	// Nothing is stored for a song that could not be measured, so it is tried again the next time
	// it starts.
	if (gain == REPLAYGAIN_NOT_ENOUGH_SAMPLES) return;
	Printf("Calculated replay gain for %s (%s) at %f dB\n", name, key.GetText(), gain);
	GainTable[key] = float(gain);
	CurrentMusic.GainFactor.store(float(pow(10.0, gain / 20.0)));
	S_SaveReplayGain();
}

double S_MeasureReplayGain(KMusicCustomReader *reader, int device, const char *config)
{
	KMusicSong song = KMusic_OpenSong(reader, device, config != nullptr ? config : "");
	if (song == nullptr) return REPLAYGAIN_NOT_ENOUGH_SAMPLES;
	if (!KMusic_Start(song, 0, false))
	{
		KMusic_Close(song);
		return REPLAYGAIN_NOT_ENOUGH_SAMPLES;
	}
	KMusicStreamInfo info;
	KMusic_GetStreamInfo(song, &info);
	if (info.BufferSize <= 0 || info.SampleRate <= 0)
	{
		KMusic_Close(song);
		return REPLAYGAIN_NOT_ENOUGH_SAMPLES;
	}
	// A rate the analysis has no filter for is refused before anything is rendered.
	FReplayGainState *state = ReplayGainAlloc();
	if (state == nullptr || !ReplayGainInit(state, info.SampleRate))
	{
		// Also reached with a null state, which is fine because ReplayGainFree passes it to free.
		ReplayGainFree(state);
		KMusic_Close(song);
		return REPLAYGAIN_NOT_ENOUGH_SAMPLES;
	}
	// At most eight minutes of the song: this runs on the main thread as the song starts. Each
	// buffer is analysed as it comes (the filters and windows carry over), so eight minutes never
	// sit in memory at once.
	const size_t limit = size_t(info.SampleRate) * 480;
	size_t analysed = 0;
	bool ok = true;
	std::vector<float> left, right;
	std::vector<uint8_t> buffer(size_t(info.BufferSize));
	// The limit counts sample frames, 21168000 at 44100 Hz, and is tested before a buffer is
	// rendered, so the last one may run past it.
	while (ok && analysed <= limit && KMusic_FillStream(song, buffer.data(), info.BufferSize))
	{
		left.clear();
		right.clear();
		const auto *s16 = reinterpret_cast<const int16_t *>(buffer.data());
		const auto *f32 = reinterpret_cast<const float *>(buffer.data());
		// The sign of NumChannels gives the format: negative is 16-bit integer, positive is float.
		// Floats are scaled by 32768 to the 16-bit range the analysis expects, so 0.5 becomes
		// 16384.
		switch (info.NumChannels)
		{
		case -2:
			for (size_t i = 0; i + 1 < buffer.size() / 2; i += 2)
			{
				left.push_back(s16[i]);
				right.push_back(s16[i + 1]);
			}
			break;
		case -1:
			for (size_t i = 0; i < buffer.size() / 2; ++i)
				left.push_back(s16[i]);
			break;
		case 1:
			for (size_t i = 0; i < buffer.size() / 4; ++i)
				left.push_back(f32[i] * 32768.f);
			break;
		case 2:
			for (size_t i = 0; i + 1 < buffer.size() / 4; i += 2)
			{
				left.push_back(f32[i] * 32768.f);
				right.push_back(f32[i + 1] * 32768.f);
			}
			break;
		default:
			break;
		}
		if (left.empty()) continue;
		ok = ReplayGainAnalyze(state, left.data(), right.empty() ? nullptr : right.data(), left.size(),
		                       right.empty() ? 1 : 2) != 0;
		analysed += left.size();
	}
	KMusic_Close(song);
	// ReplayGainTitle itself gives the same sentinel when the song was too short to fill one 50 ms
	// window.
	const double gain = ok ? ReplayGainTitle(state) : REPLAYGAIN_NOT_ENOUGH_SAMPLES;
	ReplayGainFree(state);
	return gain;
}

void S_SaveReplayGain()
{
	// The existing file is opened and updated key by key, so an entry in it that the table lacks
	// is not removed here.
	FConfigFile file(TablePath().GetText());
	file.SelectSection("Gains", true);
	TMapIterator<FString, float, TMap<FString, float>> it(GainTable);
	TMapIterator<FString, float, TMap<FString, float>>::Pair *pair;
	while (it.Next(pair))
	{
		char text[64];
		snprintf(text, sizeof(text), "%f", pair->Value);
		file.SetValue(pair->Key.GetText(), text);
	}
	file.Save();
}

CCMD(setreplaygain)
{
	if (CurrentMusic.Handle.load() == nullptr || CurrentMusic.GainKey.IsEmpty())
	{
		Printf("setreplaygain needs some music playing\n");
		return;
	}
	if (argv.argc() < 2)
	{
		Printf("Usage: setreplaygain {dB}\n");
		// The inverse of the conversion used when storing: a factor of 0.5 prints as about -6.02
		// dB.
		Printf("Current replay gain is %f dB\n", 20 * log10(CurrentMusic.GainFactor.load()));
		return;
	}
	float gain = float(strtod(argv[1], nullptr));
	// strtod accepts "inf" and "nan", which must not reach the table or the factor.
	if (!std::isfinite(gain)) return;
	// Only the upper end is capped: 10 dB is a factor of about 3.16, while any finite cut is
	// accepted.
	if (gain > 10.f) gain = 10.f;
	// Must come before the assignment, since a later load would put the file's older value over
	// the new one.
	LoadTable();
	GainTable[CurrentMusic.GainKey] = gain;
	S_SaveReplayGain();
	CurrentMusic.GainFactor.store(float(pow(10.0, gain / 20.0)));
}
