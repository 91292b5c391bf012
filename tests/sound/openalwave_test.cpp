// The OpenAL back end heard through OpenAL Soft's wave writer: the device opens with its sources
// and EFX, and an 8-bit sound played at its own rate and gain 0.5 comes out sample for sample.
// OpenAL Soft reads its configuration once per process, so every test here shares one: mono at
// 22050 Hz with 8 sources.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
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
	// Appends rather than replaces, so a test can search everything printed since SetUp cleared
	// the string. The tests also stream it into failed assertions, where it shows what the back
	// end said while opening.
	int CapturePrint(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	class OpenALWave : public ::testing::Test
	{
	protected:
		// Made once for the suite, since the process gets a single OpenAL Soft configuration. All
		// tests therefore write to the same wave path.
		static void SetUpTestSuite() { Writer = std::make_unique<testsupport::FInProcessWaveWriter>(); }
		static void TearDownTestSuite() { Writer.reset(); }
		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			// Without this, a test whose renderer wrote nothing could read the mix of the test
			// before it and pass.
			std::filesystem::remove(testsupport::FInProcessWaveWriter::Wave());
			Printed.clear();
			Old = SetPrintStringHook(CapturePrint);
			TheSoundEngine = &Engine;
		}
		void TearDown() override
		{
			SetPrintStringHook(Old);
			// The engine is a member of the fixture and dies with it, so the global pointer has to
			// be cleared here. SetUp points it at the new engine of the next test.
			TheSoundEngine = nullptr;
		}
		static inline std::unique_ptr<testsupport::FInProcessWaveWriter> Writer;
		PrintStringFunc Old = nullptr;
		FakeSoundEngine Engine;
	};

	TEST_F(OpenALWave, TheDeviceOpensWithEightSourcesAndEFX)
	{
		ASSERT_TRUE(LoadOpenALModule());
		OpenALSoundRenderer renderer;
		ASSERT_TRUE(renderer.IsValid()) << Printed;
		EXPECT_NE(Printed.find("I_InitSound: Initializing OpenAL\n"), std::string::npos) << Printed;
		EXPECT_NE(Printed.find("  EFX enabled\n"), std::string::npos) << Printed;
		// Together with the output rate below, this shows that the configured 8 sources and 22050
		// Hz are what the device really uses.
		EXPECT_EQ(renderer.NumSources(), 8u);
		EXPECT_FLOAT_EQ(renderer.GetOutputRate(), 22050.f);
	}

	TEST_F(OpenALWave, AnEightBitSampleAtHalfGainComesOutScaledBy128)
	{
		// One byte a frame at 22050 Hz makes 2205 samples exactly 100 ms, the length checked
		// below.
		std::vector<uint8_t> samples(2205);
		// The values run from 200 down to 11 and wrap. The first is 200, well off the silent
		// middle of 128, so the first non-zero frame of the mix is sample 0.
		for (size_t i = 0; i < samples.size(); i++)
			samples[i] = uint8_t(200 - (i * 7) % 190);
		// LoadSoundRaw gets a buffer it may write to, so the expected values are computed from the
		// untouched original.
		std::vector<uint8_t> copy = samples;
		{
			// The inner scope destroys the renderer, and closes its device, before the wave file
			// is read.
			OpenALSoundRenderer renderer;
			ASSERT_TRUE(renderer.IsValid()) << Printed;
			renderer.SetSfxVolume(0.5f);
			FSoundHandle sound = renderer.LoadSoundRaw(copy.data(), int(copy.size()), 22050, 1, 8, -1, -1);
			ASSERT_NE(sound, nullptr);
			EXPECT_EQ(renderer.GetSampleLength(sound), 2205u);
			EXPECT_EQ(renderer.GetMSLength(sound), 100u);
			FSoundChannel *chan = renderer.StartSound(sound, 1.f, 1.f, 0, nullptr, 0.f);
			ASSERT_NE(chan, nullptr);
			// Four times the sound's length, which leaves room for a slow start of the device
			// before UpdateSounds looks for finished voices.
			std::this_thread::sleep_for(std::chrono::milliseconds(400));
			renderer.UpdateSounds();
			// The voice played to its end and was handed back.
			EXPECT_EQ(Engine.GetChannels(), nullptr);
			renderer.UnloadSound(sound);
		}
		testsupport::WaveData wave =
		    testsupport::ReadWave(testsupport::FInProcessWaveWriter::Wave().string());
		ASSERT_TRUE(wave.Valid);
		ASSERT_EQ(wave.Channels, 1);
		ASSERT_EQ(wave.Rate, 22050);
		// How much silence precedes the sound depends on timing, so samples are compared from the
		// first non-zero frame on.
		size_t onset = 0;
		while (onset < wave.Frames() && wave.At(onset, 0) == 0)
			onset++;
		ASSERT_LT(onset + samples.size(), wave.Frames());
		int mismatches = 0;
		for (size_t i = 0; i < samples.size(); i++)
		{
			// Unsigned 8-bit samples are centred on 128. Widening to 16 bits multiplies by 256 and
			// the gain of 0.5 halves that: 200 becomes 72 * 128 = 9216, and 11 becomes -14976.
			int expected = (int(samples[i]) - 128) * 128;
			// A difference of 1 is allowed for rounding. The counter sits behind the &&, so it
			// grows only on a real mismatch; all of them are counted but only the first five are
			// printed.
			if (std::abs(wave.At(onset + i, 0) - expected) > 1 && mismatches++ < 5)
			{
				ADD_FAILURE() << "sample " << i << ": " << wave.At(onset + i, 0) << " != " << expected;
			}
		}
		EXPECT_EQ(mismatches, 0);
		// Nothing after the sound's end.
		for (size_t i = onset + samples.size(); i < wave.Frames(); i++)
			ASSERT_EQ(wave.At(i, 0), 0) << i;
	}

	TEST_F(OpenALWave, UnderWaterAToneDropsByTheUnderwaterPitch)
	{
		// 441 Hz: 50 samples a period at 22050.
		std::vector<uint8_t> tone(22050);
		for (size_t i = 0; i < tone.size(); i++)
			tone[i] = uint8_t(128 + std::lround(100 * std::sin(2 * M_PI * i / 50.0)));
		{
			OpenALSoundRenderer renderer;
			ASSERT_TRUE(renderer.IsValid());
			FListenerState listener;
			listener.Valid = true;
			listener.Underwater = true;
			// The listener goes under water before the sound starts, so the whole tone is played
			// at the lowered pitch.
			renderer.UpdateListener(&listener);
			FSoundHandle sound = renderer.LoadSoundRaw(tone.data(), int(tone.size()), 22050, 1, 8, -1, -1);
			ASSERT_NE(renderer.StartSound(sound, 1.f, 1.f, 0, nullptr, 0.f), nullptr);
			// The measured stretch ends 2205 + 11025 frames, or 600 ms, after the onset. The
			// one-second tone lasts about 1.26 s at the lower pitch, so it is still sounding when
			// it is stopped.
			std::this_thread::sleep_for(std::chrono::milliseconds(700));
			// The channel is stopped before its sound is unloaded, as the tone is still playing
			// here.
			Engine.StopAllChannels();
			renderer.UnloadSound(sound);
		}
		testsupport::WaveData wave =
		    testsupport::ReadWave(testsupport::FInProcessWaveWriter::Wave().string());
		ASSERT_TRUE(wave.Valid);
		size_t onset = 0;
		while (onset < wave.Frames() && wave.At(onset, 0) == 0)
			onset++;
		ASSERT_LT(onset + 11025, wave.Frames());
		// Rising zero crossings over half a second, a tenth of a second in.
		int crossings = 0;
		double first = -1, last = -1;
		for (size_t i = onset + 2205; i < onset + 2205 + 11025; i++)
		{
			// Strictly below zero and then at or above it, so a sample of exactly 0 is not counted
			// twice. The place is interpolated: -300 followed by 100 crosses 300 / 400 = 0.75 of a
			// sample after the first.
			if (wave.At(i - 1, 0) < 0 && wave.At(i, 0) >= 0)
			{
				// The crossing's place between the two samples.
				double at =
				    double(i - 1) + double(-wave.At(i - 1, 0)) / double(wave.At(i, 0) - wave.At(i - 1, 0));
				if (first < 0) first = at;
				last = at;
				crossings++;
			}
		}
		ASSERT_GT(crossings, 10);
		// N crossings enclose N - 1 periods. At about 350 Hz the half second holds some 175
		// crossings, so placing them between samples keeps the error far below the 1% allowed,
		// roughly 346.5 to 353.5 Hz.
		double frequency = (crossings - 1) * 22050.0 / (last - first);
		EXPECT_NEAR(frequency / 441.0, 0.7937, 0.7937 * 0.01) << frequency;
	}

	TEST_F(OpenALWave, StartSoundTakesTheLowestVoiceWhenAllAreBusy)
	{
		OpenALSoundRenderer renderer;
		ASSERT_TRUE(renderer.IsValid());
		SoundBackEnd = &renderer;
		// A steady value is enough, because only the voices are counted here. They loop, so none
		// ends and frees its source during the test.
		std::vector<uint8_t> samples(22050, 200);
		FSoundHandle sound = renderer.LoadSoundRaw(samples.data(), int(samples.size()), 22050, 1, 8, -1, -1);
		FListenerState listener;
		listener.Valid = true;
		FRolloffSettings rolloff;
		rolloff.RolloffType = ROLLOFF_Linear;
		rolloff.MinDistance = 200;
		rolloff.MaxDistance = 1200;
		// Fills all 8 sources with voices 100 to 800 units away along one axis, alike in
		// everything but distance.
		for (int i = 0; i < 8; i++)
		{
			FSoundVector pos{float(100 * (i + 1)), 0, 0};
			ASSERT_NE(renderer.StartSound3D(sound, &listener, 1.f, &rolloff, 1.f, 1.f, 0, pos, {}, 1,
			                                SSF_LOOP, nullptr, 0.f),
			          nullptr)
			    << i;
		}
		// A farther voice of the same priority is refused; a nearer one takes the farthest's place.
		EXPECT_EQ(renderer.StartSound3D(sound, &listener, 1.f, &rolloff, 1.f, 1.f, 0,
		                                FSoundVector{2000, 0, 0}, {}, 1, SSF_LOOP, nullptr, 0.f),
		          nullptr);
		EXPECT_NE(renderer.StartSound3D(sound, &listener, 1.f, &rolloff, 1.f, 1.f, 0, FSoundVector{50, 0, 0},
		                                {}, 1, SSF_LOOP, nullptr, 0.f),
		          nullptr);
		int count = 0;
		float farthest = 0;
		for (FSoundChannel *c = Engine.GetChannels(); c != nullptr; c = c->Next)
		{
			count++;
			farthest = std::max(farthest, c->DistanceSqr);
		}
		EXPECT_EQ(count, 8);
		// The start at 50 units pushed out the voice at 800, so the farthest one left is at 700.
		// DistanceSqr holds the square, 490000.
		EXPECT_FLOAT_EQ(farthest, 700.f * 700.f);
		// An unpositioned start always finds a voice.
		EXPECT_NE(renderer.StartSound(sound, 1.f, 1.f, 0, nullptr, 0.f), nullptr);
		Engine.StopAllChannels();
		EXPECT_EQ(Engine.GetChannels(), nullptr);
		renderer.UnloadSound(sound);
		// The renderer is a local of this test, so the global pointer is cleared before it goes
		// out of scope.
		SoundBackEnd = nullptr;
	}

} // namespace

namespace
{
	TEST_F(OpenALWave, TheMenusListTheDevicesAndTheOpenContextsResamplers)
	{
		ASSERT_TRUE(LoadOpenALModule());
		TDynArray<FString> devices, resamplers;
		S_AddOpenALDeviceOptions(devices);
		// The "Default" entry and at least one device that OpenAL names.
		ASSERT_GE(devices.Size(), 2u);
		EXPECT_STREQ(devices[0].GetText(), "Default");
		// Without a context there is nobody to ask.
		S_AddOpenALResamplerOptions(resamplers);
		ASSERT_EQ(resamplers.Size(), 1u);
		EXPECT_STREQ(resamplers[0].GetText(), "Default");

		OpenALSoundRenderer renderer;
		ASSERT_TRUE(renderer.IsValid()) << Printed;
		// The array still holds the "Default" of the first call; it has to come out with that
		// entry first and the context's resamplers behind it.
		S_AddOpenALResamplerOptions(resamplers);
		ASSERT_GE(resamplers.Size(), 3u);
		EXPECT_STREQ(resamplers[0].GetText(), "Default");
		bool linear = false;
		for (const FString &name : resamplers)
			linear = linear || name.CompareNoCase("Linear") == 0;
		EXPECT_TRUE(linear);
		// A second call gives the same list, not a longer one.
		unsigned count = resamplers.Size();
		S_AddOpenALResamplerOptions(resamplers);
		EXPECT_EQ(resamplers.Size(), count);
	}
} // namespace
