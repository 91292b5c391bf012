// The Creative Voice File decoder: what reaches LoadSoundRaw for each block layout, and the
// files that give no sound.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/sound/soundrenderer.h"
#include "framework/utility/printf.h"

namespace
{

	// LoadSoundVoc, inherited from the base, decodes the file and hands the result to the virtual
	// LoadSoundRaw. This override copies what it receives, so a test can look at the samples after
	// the call has returned.
	class CapturingBackEnd : public NullSoundRenderer
	{
	public:
		FSoundHandle LoadSoundRaw(uint8_t *data, int length, int frequency, int channels, int bits,
		                          int loopStart, int loopEnd) override
		{
			Samples.assign(data, data + length);
			Frequency = frequency;
			Channels = channels;
			Bits = bits;
			LoopStart = loopStart;
			LoopEnd = loopEnd;
			Calls++;
			// Any non-null value will do: the tests only tell it from null and never follow it.
			return reinterpret_cast<FSoundHandle>(uintptr_t(1));
		}
		std::vector<uint8_t> Samples;
		int Frequency = 0, Channels = 0, Bits = 0, LoopStart = 0, LoopEnd = 0, Calls = 0;
	};

	// The signature is 19 characters plus the 0x1a byte, 20 of the 26 header bytes. The remaining
	// six stay zero, which the decoder accepts.
	std::vector<uint8_t> VocHeader()
	{
		std::vector<uint8_t> v(26, 0);
		memcpy(v.data(), "Creative Voice File\x1a", 20);
		return v;
	}

	// Appends a type byte, the payload length as 24 bits with the low byte first, then the
	// payload. The end marker, type 0, has no length, so tests push that single byte themselves.
	void Block(std::vector<uint8_t> &v, int type, const std::vector<uint8_t> &payload)
	{
		v.push_back(uint8_t(type));
		size_t n = payload.size();
		v.push_back(uint8_t(n));
		v.push_back(uint8_t(n >> 8));
		v.push_back(uint8_t(n >> 16));
		for (uint8_t b : payload)
			v.push_back(b);
	}

	// Builds the payload of a type 1 block: divisor, codec, then the sample bytes. The block
	// length is therefore two more than the number of sample bytes.
	std::vector<uint8_t> SoundBlock(int divisor, int codec, int bytes, uint8_t value = 0x40)
	{
		std::vector<uint8_t> p(size_t(bytes) + 2, value);
		p[0] = uint8_t(divisor);
		p[1] = uint8_t(codec);
		return p;
	}

	TEST(VocDecoder, OneCodecZeroBlockGivesItsBytesAtItsRate)
	{
		auto v = VocHeader();
		// The rate is 1000000 / (256 - divisor), so a divisor of 156 gives 1000000 / 100 = 10000.
		Block(v, 1, SoundBlock(156, 0, 98));
		v.push_back(0);
		CapturingBackEnd back;
		EXPECT_NE(back.LoadSoundVoc(v.data(), int(v.size())), nullptr);
		EXPECT_EQ(back.Samples.size(), 98u);
		EXPECT_EQ(back.Frequency, 10000);
		EXPECT_EQ(back.Channels, 1);
		EXPECT_EQ(back.Bits, 8);
		EXPECT_EQ(back.LoopStart, -1);
		EXPECT_EQ(back.LoopEnd, -1);
	}

	TEST(VocDecoder, RepeatBlocksBecomeLoopPointsAndSilenceIsTheMiddleValue)
	{
		auto v = VocHeader();
		Block(v, 1, SoundBlock(156, 0, 10));
		// A repeat count of 0xffff means without end. The block comes after 10 samples, so the
		// loop starts at 10; the type 7 block follows 5 more and ends it at 15.
		Block(v, 6, {0xff, 0xff});
		Block(v, 3, {4, 0, 156}); // 5 samples of silence
		Block(v, 7, {});
		v.push_back(0);
		CapturingBackEnd back;
		ASSERT_NE(back.LoadSoundVoc(v.data(), int(v.size())), nullptr);
		ASSERT_EQ(back.Samples.size(), 15u);
		EXPECT_EQ(back.LoopStart, 10);
		EXPECT_EQ(back.LoopEnd, 15);
		// Eight-bit samples are unsigned, so silence is 0x80 and not zero.
		for (int i = 10; i < 15; i++)
			EXPECT_EQ(back.Samples[i], 0x80);
	}

	// 16,383 silence blocks of 65,536 16-bit samples each claim 2 GiB from a 115 KB file: the
	// sound keeps its first 64 MiB, as an encoded one does, and says so.
	TEST(VocDecoder, SilenceBlocksPastTheSoundLimitKeepTheBeginning)
	{
		auto v = VocHeader();
		// Codec 4 is 16-bit, so these four bytes are two samples, and each silence sample after
		// them takes two bytes.
		Block(v, 1, SoundBlock(156, 4, 4, 0x11));
		// Each block stores its length less one, 0xffff for 65,536 samples, or 131,072 bytes. The
		// 16,383 blocks come to 2,147,352,576 bytes, just under what a signed 32-bit int can hold;
		// one more would pass it.
		for (int i = 0; i < 16383; i++)
			Block(v, 3, {0xff, 0xff, 156});
		v.push_back(0);
		// Static, so that the lambda can use it without a capture; a capturing lambda does not
		// convert to a plain function pointer.
		static std::string printed;
		printed.clear();
		const PrintStringFunc previous = SetPrintStringHook(
		    [](int, const char *text)
		    {
			    printed += text;
			    return int(strlen(text));
		    });
		CapturingBackEnd back;
		ASSERT_NE(back.LoadSoundVoc(v.data(), int(v.size())), nullptr);
		EXPECT_EQ(back.Samples.size(), size_t(64) << 20);
		EXPECT_EQ(back.Samples[0], 0x11);
		EXPECT_EQ(back.Samples.back(), 0);
		SetPrintStringHook(previous);
		EXPECT_NE(printed.find("Sound data decodes to more than 64 MiB; only its beginning is kept"),
		          std::string::npos)
		    << printed;
	}

	TEST(VocDecoder, SixteenBitSilenceIsZeros)
	{
		auto v = VocHeader();
		Block(v, 1, SoundBlock(156, 4, 4, 0x11));
		// A stored length of 1 means two samples, four bytes at 16 bits. They follow the four
		// sound bytes and make eight in all.
		Block(v, 3, {1, 0, 156});
		CapturingBackEnd back;
		ASSERT_NE(back.LoadSoundVoc(v.data(), int(v.size())), nullptr);
		EXPECT_EQ(back.Bits, 16);
		ASSERT_EQ(back.Samples.size(), 8u);
		for (int i = 4; i < 8; i++)
			EXPECT_EQ(back.Samples[i], 0);
	}

	TEST(VocDecoder, NewSoundDataBlockTakesRateAndChannelsFromItsHeader)
	{
		auto v = VocHeader();
		std::vector<uint8_t> p(20, 0x22);
		// Low bytes first: rate 0xac44 = 44100, 16 bits, 2 channels, codec 4, then four reserved
		// bytes. These 12 bytes are not samples, so 8 of the 20 are left.
		const uint8_t header[12] = {0x44, 0xac, 0, 0, 16, 2, 4, 0, 0, 0, 0, 0};
		for (int i = 0; i < 12; i++)
			p[size_t(i)] = header[i];
		Block(v, 9, p);
		CapturingBackEnd back;
		ASSERT_NE(back.LoadSoundVoc(v.data(), int(v.size())), nullptr);
		EXPECT_EQ(back.Frequency, 44100);
		EXPECT_EQ(back.Channels, 2);
		EXPECT_EQ(back.Bits, 16);
		EXPECT_EQ(back.Samples.size(), 8u);
	}

	TEST(VocDecoder, FilesThatGiveNoSound)
	{
		struct Case
		{
			const char *what;
			std::vector<uint8_t> data;
		};
		std::vector<Case> cases;
		auto codec1 = VocHeader();
		Block(codec1, 1, SoundBlock(156, 1, 10));
		cases.push_back({"codec 1", codec1});
		auto shortType1 = VocHeader();
		Block(shortType1, 1, {156});
		// The continuation has no valid sound block to continue, so its bytes must not turn the
		// file into a sound.
		Block(shortType1, 2, {1, 2, 3});
		cases.push_back({"type 1 shorter than its header", shortType1});
		auto shortType9 = VocHeader();
		Block(shortType9, 9, {0x44, 0xac, 0, 0, 8, 1});
		cases.push_back({"type 9 shorter than its header", shortType9});
		auto unknown = VocHeader();
		// A good sound block comes first, which shows that an unknown type rejects the whole file
		// and not just the rest of it.
		Block(unknown, 1, SoundBlock(156, 0, 10));
		Block(unknown, 12, {1});
		cases.push_back({"unknown block", unknown});
		auto continuation = VocHeader();
		Block(continuation, 2, {1, 2, 3});
		cases.push_back({"continuation first", continuation});
		auto mismatch = VocHeader();
		Block(mismatch, 1, SoundBlock(156, 0, 10));
		// The divisor is the same in both blocks; only the codec differs, and samples of 8 and 16
		// bits cannot be joined into one sound.
		Block(mismatch, 1, SoundBlock(156, 4, 10));
		cases.push_back({"codec change", mismatch});
		cases.push_back({"header only", VocHeader()});
		auto notvoc = VocHeader();
		notvoc[0] = 'X';
		Block(notvoc, 1, SoundBlock(156, 0, 10));
		cases.push_back({"no signature", notvoc});
		for (auto &c : cases)
		{
			CapturingBackEnd back;
			EXPECT_EQ(back.LoadSoundVoc(c.data.data(), int(c.data.size())), nullptr) << c.what;
			// A null result alone could hide a load whose handle was dropped. Zero calls shows
			// that the file was turned down before the back end saw any data.
			EXPECT_EQ(back.Calls, 0) << c.what;
		}
	}

	TEST(VocDecoder, ABlockRunningPastTheDataIsNotRead)
	{
		auto v = VocHeader();
		Block(v, 1, SoundBlock(156, 0, 10));
		Block(v, 2, std::vector<uint8_t>(20, 7));
		// Fifteen of the continuation's 20 bytes remain, but the block is dropped whole and not
		// cut short, so only the first block's 10 samples arrive.
		v.resize(v.size() - 5); // the continuation claims more than there is
		CapturingBackEnd back;
		ASSERT_NE(back.LoadSoundVoc(v.data(), int(v.size())), nullptr);
		EXPECT_EQ(back.Samples.size(), 10u);
	}

} // namespace
