// libFuzzer harness for sound data: the input is one sound lump, loaded through the sound
// engine's path (Doom format, Creative Voice File, raw, anything else to the encoded decoder)
// into a back end that keeps what it is handed, and through the encoded decoders themselves. Nothing may
// crash, read outside the lump or hand the back end more bytes than the lump holds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/sound/soundengine.h"
#include "framework/sound/soundrenderer.h"

namespace
{
	class KeepingBackEnd : public NullSoundRenderer
	{
	public:
		bool IsNull() override { return false; }
		FSoundHandle LoadSoundRaw(uint8_t *data, int length, int frequency, int channels, int bits, int,
		                          int) override
		{
			if (length < 0 || frequency <= 0 || channels < 0 || bits < -8) __builtin_trap();
			// Touch every byte: the sanitizer reports one past the buffer.
			volatile uint8_t sum = 0;
			for (int i = 0; i < length; i++)
				sum = uint8_t(sum + data[i]);
			return reinterpret_cast<FSoundHandle>(uintptr_t(1));
		}
	};

	class LumpEngine : public SoundEngine
	{
	public:
		void CalcPosVel(int, const void *, const FSoundVector *, int, int, int, FSoundVector *pos,
		                FSoundVector *vel, FSoundChannel *) override
		{
			*pos = {};
			*vel = {};
		}
		TDynArray<uint8_t> ReadSound(int) override
		{
			TDynArray<uint8_t> out;
			out.Resize(unsigned(Bytes.size()));
			if (!Bytes.empty()) memcpy(out.Data(), Bytes.data(), Bytes.size());
			return out;
		}
		std::vector<uint8_t> Bytes;
	};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	KeepingBackEnd back;
	LumpEngine engine;
	SoundBackEnd = &back;
	TheSoundEngine = &engine;
	engine.Bytes.assign(data, data + size);
	engine.AddSoundLump("{ no sound }", -1, 0);
	int doom = engine.AddSoundLump("fuzz/doom", 0, 0);
	int raw = engine.AddSoundLump("fuzz/raw", 0, 0);
	engine.GetSfx(raw)->LoadRaw = true;
	engine.GetSfx(raw)->RawRate = 11025;
	engine.LoadSound(engine.GetSfx(doom));
	engine.LoadSound(engine.GetSfx(raw));
	// The VOC decoder straight, whatever the signature check above decided.
	std::vector<uint8_t> voc(data, data + size);
	if (voc.size() >= 20) memcpy(voc.data(), "Creative Voice File", 19);
	back.LoadSoundVoc(voc.data(), int(voc.size()));
	// The encoded decoders straight, with the file's own loop tags and with given points.
	FDecodedSound decoded;
	if (S_DecodeSound(data, int(size), -1, -1, decoded) && decoded.HasLoop &&
	    (decoded.LoopStart < 0 || decoded.LoopEnd > int(decoded.Samples.size())))
	{
		__builtin_trap();
	}
	S_DecodeSound(data, int(size), 5, 3, decoded);
	TheSoundEngine = nullptr;
	SoundBackEnd = nullptr;
	return 0;
}
