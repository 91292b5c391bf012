// libFuzzer harness for the music library's song readers: the input is identified as any song,
// read as a MIDI source (MUS translated first), and its first song played through the sequencer
// into a silent synthesiser for at most ten seconds of frames; as any other song (streamed, a
// module with either module player, game music) it is opened and filled a few times; and as a DMXGUS
// instrument map turned into a patch configuration. Refusals are fine;
// nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kmusic/internal.h"
#include "kmusic/kmusic.h"

namespace
{
	class SilentSynth : public kmusic::MIDISynth
	{
	public:
		void Event(uint8_t status, uint8_t, uint8_t) override
		{
			if (status < 0x80 || status > 0xEF) __builtin_trap();
		}
		void Render(float *out, int frames) override { memset(out, 0, size_t(frames) * 8); }
		int SampleRate() const override { return 11025; }
	};

	struct Bytes
	{
		std::vector<uint8_t> Data;
		size_t Pos = 0;
	};

	KMusicCustomReader *ReaderOver(const uint8_t *data, size_t size)
	{
		auto *r = new KMusicCustomReader{};
		r->handle = new Bytes{std::vector<uint8_t>(data, data + size)};
		r->read = [](KMusicCustomReader *x, void *buf, int32_t n) -> long
		{
			auto *b = static_cast<Bytes *>(x->handle);
			size_t k = std::min(size_t(n < 0 ? 0 : n), b->Data.size() - b->Pos);
			if (k > 0) memcpy(buf, b->Data.data() + b->Pos, k);
			b->Pos += k;
			return long(k);
		};
		r->seek = [](KMusicCustomReader *, long, int) -> long { return -1; };
		r->tell = [](KMusicCustomReader *x) -> long { return long(static_cast<Bytes *>(x->handle)->Pos); };
		r->gets = [](KMusicCustomReader *, char *, int) -> char * { return nullptr; };
		r->close = [](KMusicCustomReader *x)
		{
			delete static_cast<Bytes *>(x->handle);
			delete x;
		};
		return r;
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// The same bytes as a DMXGUS instrument map: every line of the configuration it makes is one
	// WildMidi reads as meant, whatever the map holds.
	const std::string map(reinterpret_cast<const char *>(data), size);
	for (int memsize = 0; memsize <= 5; ++memsize)
	{
		const std::string config = kmusic::DmxGusConfiguration(map, memsize, memsize == 2 ? "/patches" : "");
		size_t at = 0;
		while (at < config.size())
		{
			const size_t end = config.find('\n', at);
			if (end == std::string::npos) __builtin_trap();
			const std::string line = config.substr(at, end - at);
			at = end + 1;
			if (line == "bank 0" || line == "drumset 0" || line == "dir /patches") continue;
			const size_t space = line.find(' ');
			if (space == std::string::npos || space == 0 || space > 3) __builtin_trap();
			if (line.find_first_not_of("0123456789") != space || atoi(line.c_str()) > 127) __builtin_trap();
			const std::string name = line.substr(space + 1);
			if (name.size() < 5 || name.compare(name.size() - 4, 4, ".pat") != 0) __builtin_trap();
			for (char c : name)
				if (c <= ' ' || c >= 127 || c == '/' || c == '\\' || c == '#') __builtin_trap();
		}
	}
	int type = KMusic_IdentifyMIDIType(data, size);
	for (int as : {type, int(KMUSIC_MIDI_SMF), int(KMUSIC_MIDI_MUS)})
	{
		kmusic::MIDISource source;
		std::string error;
		if (!source.Load(data, size, as, error))
		{
			if (error.empty()) __builtin_trap();
			continue;
		}
		if (source.SMF().size() > kmusic::MaxConvertedSize + 1024 && as == KMUSIC_MIDI_MUS) __builtin_trap();
		SilentSynth synth;
		kmusic::MIDIPlayer player(source.Song(0), synth);
		std::vector<float> buffer(4096 * 2);
		for (int pass = 0; pass < 27; pass++)
		{
			if (player.Render(buffer.data(), 4096, true) < 4096) break;
		}
	}
	// Modules once with each module player (libxmp, libdumb).
	for (int player = 0; type == KMUSIC_MIDI_NONE && player < 2; player++)
	{
		ChangeMusicSettingInt(53, nullptr, player, nullptr);
		KMusicSong song = KMusic_OpenSong(ReaderOver(data, size), -1, "");
		if (song != nullptr && KMusic_Start(song, 0, true))
		{
			KMusicStreamInfo info;
			KMusic_GetStreamInfo(song, &info);
			std::vector<uint8_t> out(size_t(info.BufferSize));
			for (int i = 0; i < 4; i++)
				KMusic_FillStream(song, out.data(), info.BufferSize);
		}
		KMusic_Close(song);
	}
	return 0;
}
