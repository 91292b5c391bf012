/*
 * Identifies a song by a digest of its opening bytes and turns a stored decibel value into the
 * factor the player multiplies by. Applying a gain loads the table on first use, builds the key,
 * records it in CurrentMusic and looks it up. The console command later relies on that recorded
 * key to change the entry, save the file and update the playing song. The table, its loaded flag
 * and its path are shared by all of these.
 */
#include "common/audio/music/replaygain.h"

#include <cmath>
#include <cstring>

#include "common/audio/music/s_music.h"
#include "common/console/c_cvars.h"
#include "common/console/c_dispatch.h"
#include "common/platform/userpaths.h"
#include "common/utility/configfile.h"
#include "common/utility/md5.h"
#include "common/utility/printf.h"
#include "common/utility/tmap.h"
#include "kmusic/kmusic.h"

EXTERN_CVAR(Int, snd_mididevice);

namespace
{
	TMap<FString, float> GainTable;
	bool TableLoaded = false;
	FString GainFile;

	FString TablePath()
	{
		// The default path is worked out on first use, and only when no other path has been set.
		if (GainFile.IsEmpty()) GainFile = M_GetAppDataPath(true) + "/replaygain.ini";
		return GainFile;
	}

	void LoadTable()
	{
		if (TableLoaded) return;
		// The flag is set before reading, so a file without the section is not opened again for
		// each song. S_SetReplayGainFile clears it to force a new load.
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
		return var != nullptr && atoi(var->GetValueText(-1)) != 0;
	}
} // namespace

void S_SetReplayGainFile(const char *path)
{
	GainFile = path;
	GainTable.Clear();
	TableLoaded = false;
}

FString S_ReplayGainKey(FileReader &reader, int device, const char *config)
{
	int64_t size = reader.GetLength();
	int64_t start = reader.Tell();
	TDynArray<uint8_t> head;
	head.Resize(50000);
	int64_t got = reader.Read(head.Data(), 50000);
	// Returns to the position found on entry, so the caller can go on reading as if nothing had
	// been consumed.
	reader.Seek(start, SEEK_SET);
	// A failed read counts as no bytes; a negative count cast to size_t would send the digest far
	// past the buffer.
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
	if (KMusic_IdentifyMIDIType(head.Data(), size_t(got < 32 ? got : 32)) == 0)
	{
		// A song not recognised as MIDI sounds the same on every MIDI device, so size and digest
		// are enough.
		key.Format("%d:%s", int(size), hex.GetText());
		return key;
	}
	if (device == 2) return "";
	if (device < 0)
	{
		static const int table[8] = {8, 7, 6, 4, 5, 1, 3, 4};
		int setting = *snd_mididevice;
		if (setting < -8 || setting > -1) return "";
		// Settings -8 to -1 map to entries 0 to 7: -3 picks entry 5, device 1, whose configuration
		// is opl_core.
		device = table[setting + 8];
	}
	FString cfg = config != nullptr ? config : "";
	// A configuration passed by the caller wins over the CVars.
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

void S_ApplyReplayGain(const char *, FileReader &reader, int device, const char *config)
{
	LoadTable();
	FString key = S_ReplayGainKey(reader, device, config);
	if (key.IsEmpty()) return;
	// The key is recorded before the look-up, so setreplaygain also works for a song the table
	// lacks.
	CurrentMusic.GainKey = key;
	if (const float *gain = GainTable.CheckKey(key))
	{
		// Decibels become an amplitude factor: -6 dB gives about 0.501.
		CurrentMusic.GainFactor.store(float(pow(10.0, *gain / 20.0)));
		return;
	}
	// Measuring a missing gain needs the loudness analysis, which this build does not have yet;
	// the song plays at factor 1.
}

void S_SaveReplayGain()
{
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
		Printf("Current replay gain is %f dB\n", 20 * log10(CurrentMusic.GainFactor.load()));
		return;
	}
	float gain = float(strtod(argv[1], nullptr));
	if (!std::isfinite(gain)) return;
	if (gain > 10.f) gain = 10.f;
	// Loading must precede the assignment; reading the file between assignment and save would put
	// the old gain back.
	LoadTable();
	GainTable[CurrentMusic.GainKey] = gain;
	S_SaveReplayGain();
	CurrentMusic.GainFactor.store(float(pow(10.0, gain / 20.0)));
}
