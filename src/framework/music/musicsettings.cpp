// The settings of the music library's devices and players, one CVar each. Every change goes to
// the library, which answers the value it accepted (stored back without forwarding it again) and
// whether the playing MIDI song must start again to be heard with it.
#include <cmath>

#include "framework/music/musicplayer.h"
#include "framework/console/cvars.h"
#include "kmusic/kmusic.h"

// Links each console variable to one numbered setting of the music library. A change runs the
// variable's callback, which picks a forwarder by type and passes a key; the forwarder calls the
// library with the handle of the current song, then writes back the answer and restarts MIDI music
// when told to. Integers and booleans share the keys 0 to 50, floats use 1000 to 1012 and strings
// 2000 to 2007, so a key must go to the forwarder of its own range. The callbacks keep no state of
// their own: they share only CurrentMusic.Handle and, for two gain settings, mus_usereplaygain.
EXTERN_CVAR(Bool, mus_usereplaygain);

namespace
{
	// The handle is read once from the atomic in CurrentMusic, which starts as null, and the call
	// is made whether or not a song is playing. That way a setting changed in silence still
	// reaches the library. No range is checked here: the limits are the library's, and the CVar
	// learns of them only through the accepted value.
	void ForwardInt(FIntCVar &self, int key)
	{
		// Seeded with the requested value, so that a call which leaves the output untouched makes
		// the write-back below keep what was asked for. With 6 requested and nothing written, 6 is
		// stored again.
		int accepted = self;
		bool restart = ChangeMusicSettingInt(key, CurrentMusic.Handle.load(), self, &accepted);
		// Stored before the restart, so that whatever S_RestartMIDIMusic runs already finds the
		// accepted value in the CVar and not the requested one.
		self = accepted;
		if (restart) S_RestartMIDIMusic();
	}
	// Booleans have no entry of their own in the library: they travel through the integer call as
	// 0 or 1, which is why their keys are mixed with those of the integer settings.
	void ForwardBool(FBoolCVar &self, int key)
	{
		int accepted = self ? 1 : 0;
		// The same variable serves as input and output. The input is passed by value, copied
		// before the call begins, so a write through the pointer cannot change what was requested.
		bool restart = ChangeMusicSettingInt(key, CurrentMusic.Handle.load(), accepted, &accepted);
		// Any answer other than 0 counts as on: both 1 and 2 would be stored as true.
		self = accepted != 0;
		if (restart) S_RestartMIDIMusic();
	}
	// The floating-point twin of ForwardInt, with the same order of seed, call, write-back and
	// restart. It must be given a key of the 1000 range, since it uses a different library call.
	void ForwardFloat(FFloatCVar &self, int key)
	{
		float accepted = self;
		bool restart = ChangeMusicSettingFloat(key, CurrentMusic.Handle.load(), self, &accepted);
		self = accepted;
		if (restart) S_RestartMIDIMusic();
	}
	// Unlike the numeric calls, this one returns no accepted value, so the CVar keeps its text
	// exactly as it was set, whatever the library makes of it. The only answer is whether to
	// restart.
	void ForwardString(FStringCVar &self, int key)
	{
		if (ChangeMusicSettingString(key, CurrentMusic.Handle.load(), self.GetText())) S_RestartMIDIMusic();
	}
	// Under replay gain the gain governs loudness: the synthesiser's own gain stays at 0.5.
	void ForwardGainSetting(FFloatCVar &self, int key)
	{
		// The choice is made from the state of mus_usereplaygain at the moment the callback runs;
		// a null pointer counts as off. In the first branch the CVar is neither sent nor
		// overwritten: with replay gain on, setting it to 0.8 sends 0.5 while the CVar still reads
		// 0.8, ready for use once replay gain is off. The null output pointer asks for no accepted
		// value, and the restart answer is dropped, so the playing song is not interrupted.
		if (mus_usereplaygain != nullptr && *mus_usereplaygain)
			ChangeMusicSettingFloat(key, CurrentMusic.Handle.load(), 0.5f, nullptr);
		else
			ForwardFloat(self, key);
	}
} // namespace

// The number in the body is the key that is sent; the one in the description is only text, so the
// two have to be kept equal by hand. CVF_NoReentrantCallback is required wherever a forwarder
// writes back: it assigns to self while this callback is still running, and without the flag that
// assignment would enter the callback again.
CUSTOM_CVAR(Int, adl_chips_count, 6, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 0")
{
	ForwardInt(self, 0);
}

CUSTOM_CVAR(Int, adl_emulator_id, 0, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 1")
{
	ForwardInt(self, 1);
}

CUSTOM_CVAR(Bool, adl_run_at_pcm_rate, false, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 2")
{
	ForwardBool(self, 2);
}

CUSTOM_CVAR(Bool, adl_fullpan, true, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 3")
{
	ForwardBool(self, 3);
}

// The only integer setting without CVF_GlobalConfig. The same flag is left off the other four
// settings with "bank" in their names, so keep the five alike when changing flags.
CUSTOM_CVAR(Int, adl_bank, 14, CVF_Archive | CVF_NoReentrantCallback, "music library setting 4")
{
	ForwardInt(self, 4);
}

// This switch and the text in adl_custom_bank reach the library separately, under keys 5 and 2000.
// Neither callback looks at the other CVar, so changing both makes two calls, each of which may
// ask for a restart.
CUSTOM_CVAR(Bool, adl_use_custom_bank, false, CVF_Archive | CVF_NoReentrantCallback,
            "music library setting 5")
{
	ForwardBool(self, 5);
}

CUSTOM_CVAR(Int, adl_volume_model, 0, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 6")
{
	ForwardInt(self, 6);
}

CUSTOM_CVAR(Bool, fluid_reverb, false, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 7")
{
	ForwardBool(self, 7);
}

CUSTOM_CVAR(Bool, fluid_chorus, false, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 8")
{
	ForwardBool(self, 8);
}

CUSTOM_CVAR(Int, fluid_voices, 128, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 9")
{
	ForwardInt(self, 9);
}

CUSTOM_CVAR(Int, fluid_interp, 1, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 10")
{
	ForwardInt(self, 10);
}

CUSTOM_CVAR(Int, fluid_samplerate, 0, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 11")
{
	ForwardInt(self, 11);
}

CUSTOM_CVAR(Int, fluid_threads, 1, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 12")
{
	ForwardInt(self, 12);
}

CUSTOM_CVAR(Int, fluid_chorus_voices, 3, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 13")
{
	ForwardInt(self, 13);
}

CUSTOM_CVAR(Int, fluid_chorus_type, 0, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 14")
{
	ForwardInt(self, 14);
}

CUSTOM_CVAR(Int, opl_numchips, 2, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 15")
{
	ForwardInt(self, 15);
}

CUSTOM_CVAR(Int, opl_core, 0, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 16")
{
	ForwardInt(self, 16);
}

CUSTOM_CVAR(Bool, opl_fullpan, true, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 17")
{
	ForwardBool(self, 17);
}

CUSTOM_CVAR(Int, opn_chips_count, 8, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 18")
{
	ForwardInt(self, 18);
}

CUSTOM_CVAR(Int, opn_emulator_id, 0, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 19")
{
	ForwardInt(self, 19);
}

CUSTOM_CVAR(Bool, opn_run_at_pcm_rate, false, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 20")
{
	ForwardBool(self, 20);
}

CUSTOM_CVAR(Bool, opn_fullpan, true, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 21")
{
	ForwardBool(self, 21);
}

// Works with opn_custom_bank as the adl pair does: the switch goes out under key 22, the text
// under key 2003, in independent calls.
CUSTOM_CVAR(Bool, opn_use_custom_bank, false, CVF_Archive | CVF_NoReentrantCallback,
            "music library setting 22")
{
	ForwardBool(self, 22);
}

CUSTOM_CVAR(Bool, midi_dmxgus, false, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 23")
{
	ForwardBool(self, 23);
}

CUSTOM_CVAR(Int, midi_voices, 32, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 24")
{
	ForwardInt(self, 24);
}

CUSTOM_CVAR(Int, gus_memsize, 0, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 25")
{
	ForwardInt(self, 25);
}

CUSTOM_CVAR(Bool, timidity_modulation_wheel, true, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 26")
{
	ForwardBool(self, 26);
}

CUSTOM_CVAR(Bool, timidity_portamento, true, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 27")
{
	ForwardBool(self, 27);
}

CUSTOM_CVAR(Int, timidity_reverb, 0, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 28")
{
	ForwardInt(self, 28);
}

CUSTOM_CVAR(Int, timidity_reverb_level, 0, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 29")
{
	ForwardInt(self, 29);
}

CUSTOM_CVAR(Int, timidity_chorus, 0, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 30")
{
	ForwardInt(self, 30);
}

CUSTOM_CVAR(Bool, timidity_surround_chorus, false, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 31")
{
	ForwardBool(self, 31);
}

CUSTOM_CVAR(Bool, timidity_channel_pressure, false, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 32")
{
	ForwardBool(self, 32);
}

CUSTOM_CVAR(Int, timidity_lpf_def, 1, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 33")
{
	ForwardInt(self, 33);
}

CUSTOM_CVAR(Bool, timidity_temper_control, true, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 34")
{
	ForwardBool(self, 34);
}

CUSTOM_CVAR(Bool, timidity_modulation_envelope, true,
            CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig, "music library setting 35")
{
	ForwardBool(self, 35);
}

CUSTOM_CVAR(Bool, timidity_overlap_voice_allow, true,
            CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig, "music library setting 36")
{
	ForwardBool(self, 36);
}

CUSTOM_CVAR(Bool, timidity_drum_effect, false, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 37")
{
	ForwardBool(self, 37);
}

CUSTOM_CVAR(Bool, timidity_pan_delay, false, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 38")
{
	ForwardBool(self, 38);
}

CUSTOM_CVAR(Int, timidity_key_adjust, 0, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 39")
{
	ForwardInt(self, 39);
}

CUSTOM_CVAR(Bool, wildmidi_reverb, false, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 40")
{
	ForwardBool(self, 40);
}

CUSTOM_CVAR(Bool, wildmidi_enhanced_resampling, true,
            CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig, "music library setting 41")
{
	ForwardBool(self, 41);
}

CUSTOM_CVAR(Bool, snd_midiprecache, false, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 42")
{
	ForwardBool(self, 42);
}

// The chain of inequalities is true only for a value that matches none of the five. 44100 fails
// its own comparison, so it goes to ForwardInt, which may still store a different accepted value;
// 32000 differs from all five and becomes 0. 0 has to stay in the list, or the default itself
// would never be forwarded.
CUSTOM_CVAR(Int, mod_samplerate, 0, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 43")
{
	// Rates the module players do not take are not forwarded; the CVar falls back to 0.
	if (self != 0 && self != 11025 && self != 22050 && self != 44100 && self != 48000)
		self = 0;
	else
		ForwardInt(self, 43);
}

CUSTOM_CVAR(Int, mod_volramp, 2, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 44")
{
	ForwardInt(self, 44);
}

CUSTOM_CVAR(Int, mod_interp, 2, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 45")
{
	ForwardInt(self, 45);
}

CUSTOM_CVAR(Bool, mod_autochip, false, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 46")
{
	ForwardBool(self, 46);
}

CUSTOM_CVAR(Int, mod_autochip_size_force, 100, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 47")
{
	ForwardInt(self, 47);
}

CUSTOM_CVAR(Int, mod_autochip_size_scan, 500, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 48")
{
	ForwardInt(self, 48);
}

CUSTOM_CVAR(Int, mod_autochip_scan_threshold, 12, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 49")
{
	ForwardInt(self, 49);
}

// The last key of the integer and boolean range. The next setting jumps to 1000 because it goes
// through the library's float call.
CUSTOM_CVAR(Int, snd_streambuffersize, 64, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 50")
{
	ForwardInt(self, 50);
}

// One of the two settings that replay gain overrides. At the default of 0.5 the library receives
// the same number either way, but only with replay gain off is its answer written back and a
// requested restart carried out.
CUSTOM_CVAR(Float, fluid_gain, 0.5f, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 1000")
{
	ForwardGainSetting(self, 1000);
}

CUSTOM_CVAR(Float, fluid_reverb_roomsize, 0.61f, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 1001")
{
	ForwardFloat(self, 1001);
}

CUSTOM_CVAR(Float, fluid_reverb_damping, 0.23f, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 1002")
{
	ForwardFloat(self, 1002);
}

CUSTOM_CVAR(Float, fluid_reverb_width, 0.76f, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 1003")
{
	ForwardFloat(self, 1003);
}

CUSTOM_CVAR(Float, fluid_reverb_level, 0.57f, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 1004")
{
	ForwardFloat(self, 1004);
}

CUSTOM_CVAR(Float, fluid_chorus_level, 1.2f, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 1005")
{
	ForwardFloat(self, 1005);
}

CUSTOM_CVAR(Float, fluid_chorus_speed, 0.3f, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 1006")
{
	ForwardFloat(self, 1006);
}

CUSTOM_CVAR(Float, fluid_chorus_depth, 8.f, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 1007")
{
	ForwardFloat(self, 1007);
}

CUSTOM_CVAR(Float, timidity_drum_power, 1.f, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 1008")
{
	ForwardFloat(self, 1008);
}

CUSTOM_CVAR(Float, timidity_tempo_adjust, 1.f, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 1009")
{
	ForwardFloat(self, 1009);
}

CUSTOM_CVAR(Float, timidity_min_sustain_time, 5000.f,
            CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig, "music library setting 1010")
{
	ForwardFloat(self, 1010);
}

CUSTOM_CVAR(Float, gme_stereodepth, 0.f, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 1011")
{
	ForwardFloat(self, 1011);
}

// The other setting under replay gain. Here the default differs from the fixed value: with replay
// gain on the library receives 0.5 while the CVar goes on reading 1, and with it off the library
// receives 1.
CUSTOM_CVAR(Float, mod_dumb_mastervolume, 1.f, CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 1012")
{
	ForwardGainSetting(self, 1012);
}

// From here on the settings are strings, with keys from 2000. ForwardString never assigns to self,
// so these callbacks do not depend on CVF_NoReentrantCallback for a write-back as the numeric ones
// do.
CUSTOM_CVAR(String, adl_custom_bank, "", CVF_Archive | CVF_NoReentrantCallback, "music library setting 2000")
{
	ForwardString(self, 2000);
}

CUSTOM_CVAR(String, fluid_lib, "", CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 2001")
{
	ForwardString(self, 2001);
}

CUSTOM_CVAR(String, fluid_patchset, "tarvex", CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 2002")
{
	ForwardString(self, 2002);
}

CUSTOM_CVAR(String, opn_custom_bank, "", CVF_Archive | CVF_NoReentrantCallback, "music library setting 2003")
{
	ForwardString(self, 2003);
}

CUSTOM_CVAR(String, midi_config, "", CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 2004")
{
	ForwardString(self, 2004);
}

CUSTOM_CVAR(String, gus_patchdir, "", CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 2005")
{
	ForwardString(self, 2005);
}

CUSTOM_CVAR(String, timidity_config, "tarvex", CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 2006")
{
	ForwardString(self, 2006);
}

CUSTOM_CVAR(String, wildmidi_config, "", CVF_Archive | CVF_NoReentrantCallback | CVF_GlobalConfig,
            "music library setting 2007")
{
	ForwardString(self, 2007);
}
