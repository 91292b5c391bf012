// Streams of the OpenAL back end heard through OpenAL Soft's wave writer: what the fill callback
// delivers comes out sample for sample at the music volume, a playing stream tells its position
// and the output's latency, a callback that runs dry ends the stream, and unsupported formats are
// refused. The configuration is the one the other wave tests
// of this program use: mono at 22050 Hz, 8 sources. OpenAL Soft reads it once per process, so
// ctest runs each test on its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "framework/sound/oalsound/oalsoundrenderer.h"
#include "framework/console/cvars.h"
#include "framework/utility/printf.h"
#include "fakesoundbackend.h"
#include "wavefile.h"
#include "declaredcvars.h"

namespace
{
	std::string Printed;
	int CapturePrint(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	// A counter the callback turns into a saw-tooth of 16-bit samples; it stops after `Limit`
	// calls (negative: never).
	struct Source
	{
		int Next = 0;
		std::atomic<int> Calls{0};
		int Limit = -1;
		static int16_t SampleAt(int i) { return int16_t((i * 37) % 20000 - 10000); }
		static bool Fill(SoundStream *, void *buffer, int length, void *user)
		{
			auto *self = static_cast<Source *>(user);
			if (self->Limit >= 0 && self->Calls >= self->Limit) return false;
			self->Calls++;
			auto *out = static_cast<int16_t *>(buffer);
			for (int i = 0; i < length / 2; i++)
				out[i] = SampleAt(self->Next++);
			return true;
		}
	};

	class OpenALStream : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { Writer = std::make_unique<testsupport::FInProcessWaveWriter>(); }
		static void TearDownTestSuite() { Writer.reset(); }
		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			std::filesystem::remove(Wave);
			Printed.clear();
			Old = SetPrintStringHook(CapturePrint);
			TheSoundEngine = &Engine;
		}
		void TearDown() override
		{
			SetPrintStringHook(Old);
			TheSoundEngine = nullptr;
		}
		static inline std::unique_ptr<testsupport::FInProcessWaveWriter> Writer;
		static inline const std::filesystem::path Wave = testsupport::FInProcessWaveWriter::Wave();
		PrintStringFunc Old = nullptr;
		FakeSoundEngine Engine;
	};

	TEST_F(OpenALStream, TheCallbacksSamplesComeOutInOrderAtTheMusicVolume)
	{
		ASSERT_TRUE(LoadOpenALModule());
		Source source;
		{
			OpenALSoundRenderer renderer;
			ASSERT_TRUE(renderer.IsValid()) << Printed;
			renderer.SetMusicVolume(0.5f);
			// 8821 bytes of 16-bit mono become 8822, whole frames: a fifth of a second a buffer, more
			// than the thread's longest sleep.
			SoundStream *stream = renderer.CreateStream(Source::Fill, 8821, 1, 22050, &source);
			ASSERT_NE(stream, nullptr) << Printed;
			ASSERT_TRUE(stream->Play(true, 1.f));
			EXPECT_EQ(source.Calls.load(), 4);
			// A second of audio: far more than the four queued buffers, so the thread refilled them.
			std::this_thread::sleep_for(std::chrono::milliseconds(1000));
			EXPECT_FALSE(stream->IsEnded());
			EXPECT_GT(source.Calls.load(), 7);
			EXPECT_NE(std::string(stream->GetStats().GetText()).find("22050Hz"), std::string::npos);
			stream->Stop();
			EXPECT_TRUE(stream->IsEnded());
			delete stream;
		}
		testsupport::WaveData wave = testsupport::ReadWave(Wave.string());
		ASSERT_TRUE(wave.Valid);
		size_t onset = 0;
		while (onset < wave.Frames() && wave.At(onset, 0) == 0)
			onset++;
		// The first sample is -10000, halved.
		ASSERT_LT(onset + 11025, wave.Frames());
		int mismatches = 0;
		for (int i = 0; i < 11025; i++)
		{
			int expected = Source::SampleAt(i) / 2;
			if (std::abs(wave.At(onset + size_t(i), 0) - expected) > 1 && mismatches++ < 5)
				ADD_FAILURE() << "sample " << i << ": " << wave.At(onset + size_t(i), 0)
				              << " != " << expected;
		}
		EXPECT_EQ(mismatches, 0);
	}

	// A movie's picture follows the stream's position less the output's delay, so both must come
	// from the device: the wave writer mixes ahead by its periods.
	TEST_F(OpenALStream, APlayingStreamReportsItsPositionAndTheOutputsLatency)
	{
		Source source;
		OpenALSoundRenderer renderer;
		ASSERT_TRUE(renderer.IsValid()) << Printed;
		SoundStream *stream = renderer.CreateStream(Source::Fill, 2205 * 2, 1, 22050, &source);
		ASSERT_NE(stream, nullptr) << Printed;
		SoundStreamPosition before = stream->GetPlayPosition();
		EXPECT_EQ(before.samplesplayed, 0u);
		EXPECT_EQ(before.latency, 0u);
		ASSERT_TRUE(stream->Play(true, 1.f));
		SoundStreamPosition now;
		const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
		while ((now = stream->GetPlayPosition()).samplesplayed == 0 &&
		       std::chrono::steady_clock::now() < until)
			std::this_thread::yield();
		EXPECT_GT(now.samplesplayed, 0u);
		EXPECT_GT(now.latency, 0u);
		EXPECT_LT(now.latency, 1000000000u) << "nanoseconds";
		stream->Stop();
		delete stream;
	}

	TEST_F(OpenALStream, ACallbackThatRunsDryEndsTheStream)
	{
		Source source;
		source.Limit = 1;
		OpenALSoundRenderer renderer;
		ASSERT_TRUE(renderer.IsValid());
		SoundStream *stream = renderer.CreateStream(Source::Fill, 2205 * 2, 1, 22050, &source);
		ASSERT_NE(stream, nullptr);
		// One buffer of a tenth of a second is queued; the second call says there is no more.
		ASSERT_TRUE(stream->Play(true, 1.f));
		auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
		while (!stream->IsEnded() && std::chrono::steady_clock::now() < until)
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		EXPECT_TRUE(stream->IsEnded());
		// A callback with nothing at all does not start.
		Source empty;
		empty.Limit = 0;
		SoundStream *none = renderer.CreateStream(Source::Fill, 1000, 1, 22050, &empty);
		ASSERT_NE(none, nullptr);
		EXPECT_FALSE(none->Play(true, 1.f));
		delete none;
		// The renderer destroys the stream left open.
	}

	TEST_F(OpenALStream, ThirtyTwoBitIntegerSamplesAreRefused)
	{
		Source source;
		OpenALSoundRenderer renderer;
		ASSERT_TRUE(renderer.IsValid());
		EXPECT_EQ(renderer.CreateStream(Source::Fill, 1000, 4, 22050, &source), nullptr);
		EXPECT_NE(Printed.find("Unsupported format: 0x4\n"), std::string::npos) << Printed;
		// Every source is back in the pool: eight effects still start.
		EXPECT_EQ(renderer.NumSources(), 8u);
	}
} // namespace
