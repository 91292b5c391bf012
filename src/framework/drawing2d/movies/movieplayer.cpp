// The movie players: the choice by signature with the name's fallbacks, the ANM player on the
// 120-tick clock with its cue sounds, and the MoviePlayer natives the movie jobs call.
#include "framework/drawing2d/movies/movieplayer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/movies/vpxplayer.h"
#include "framework/filesystem/filesystem.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/musicservice.h"

namespace
{
	void ServiceStartSound(int soundid, int flags)
	{
		SoundService->StartSoundByID(soundid, 0, flags, 1, 0, 0);
	}
	void ServiceStopAllSounds()
	{
		SoundService->StopAllSounds();
	}
} // namespace

// The sound counter stays null until something else sets it, so code that uses the hooks tests
// each pointer before calling it.
FMovieSoundHooks MovieSoundHooks = {ServiceStartSound, ServiceStopAllSounds, nullptr};

namespace
{
	// Starts the cue sounds of a shown frame; -1 stops every sound.
	void CheckCues(const TDynArray<int> &cues, int frame, int flags)
	{
		// Cues are a flat list of frame and sound pairs. Testing `i + 1` drops an odd entry at the
		// end and also copes with an empty list. Cues sharing a frame run in list order, so a -1
		// also stops those started just before it.
		for (unsigned i = 0; i + 1 < cues.Size(); i += 2)
		{
			if (cues[i] != frame) continue;
			const int sound = cues[i + 1];
			if (sound == -1)
			{
				if (MovieSoundHooks.StopAllSounds != nullptr) MovieSoundHooks.StopAllSounds();
			}
			else if (MovieSoundHooks.StartSound != nullptr)
				MovieSoundHooks.StartSound(sound, flags);
		}
	}

	int FindMovieLump(const char *name)
	{
		return fileSystem.CheckNumForFullName(name);
	}
} // namespace

AnmPlayer::AnmPlayer(std::vector<uint8_t> &&file, TDynArray<int> &&cues, const FMovieFrameTimes &times,
                     int flags)
    : File(std::move(file)), Cues(std::move(cues)), Times(times), Flags(flags)
{
}

bool AnmPlayer::Open()
{
	// The reader works on the file without the spare zero byte at its end.
	const int size = int(File.size()) - 1;
	if (size < 4 || Anim.Open(File.data(), size) != 0) return false;
	// Little-endian count: bytes 2C 01 00 00 give 300. A count with its top bit set turns negative
	// and is refused by the test below, as zero is.
	NumFrames = int(uint32_t(File[8]) | (uint32_t(File[9]) << 8) | (uint32_t(File[10]) << 16) |
	                (uint32_t(File[11]) << 24));
	if (NumFrames < 1) return false;
	Textures.SetSize(AnimTexture::Paletted, FAnmFile::Width, FAnmFile::Height);
	return true;
}

// Shows at most one frame a call, so after a delay the picture catches up one frame per call
// instead of skipping any. The frames build on `CurrentFrame`, which counts from 1.
bool AnmPlayer::Frame(uint64_t clock)
{
	// Multiplying before dividing keeps the fraction of a second: 25,000,000 ns becomes tick 3.
	const uint64_t tick = clock * 120 / 1000000000;
	// A frame is let through one tick before it is due: with `NextTick` at 12 it shows from tick
	// 11. At the start `NextTick` is 0, so the first call shows a frame at once.
	if (tick + 1 < NextTick) return true;
	Textures.SetFrame(Anim.Palette(), Anim.DecodeFrame(unsigned(CurrentFrame)));
	// The due time grows from the last due time, not from the present tick, so late calls cause no
	// drift. With times 24, 12, 60 and ten frames, frame 1 adds 24, frames 2 to 7 add 12 and later
	// ones 60. The floor of 0 keeps a negative time from wrapping the unsigned sum.
	NextTick += uint64_t(std::max(CurrentFrame == 1              ? Times.First
	                              : CurrentFrame < NumFrames - 2 ? Times.Normal
	                                                             : Times.Last,
	                              0));
	CheckCues(Cues, CurrentFrame, (Flags & 1) ? 0x20 : 0);
	if (!(Flags & 1) && CurrentFrame == NumFrames && MovieSoundHooks.CountSoundsPlaying != nullptr &&
	    MovieSoundHooks.CountSoundsPlaying() > 0)
		return true;
	CurrentFrame++;
	return CurrentFrame < NumFrames;
}

void AnmPlayer::Stop()
{
	if (!(Flags & 1) && MovieSoundHooks.StopAllSounds != nullptr) MovieSoundHooks.StopAllSounds();
}

// ---- the streamed players' sound ----

bool FMovieAudio::Create(int sampleRate, int channels, int bytesPerSample, bool isFloat, MovieStreamFill fill,
                         void *userdata)
{
	// `AdjustClock` divides by the sample rate, so a stream must not exist with a rate of zero.
	if (sampleRate <= 0 || channels <= 0) return false;
	// The music is stopped before the stream is tried, and it is not restarted here when no stream
	// can be made.
	MusicService->StopMusic(true);
	SampleRate = sampleRate;
	Offset = 0;
	// The buffer holds a 25th of a second in bytes: 22050 Hz, two channels and 2 bytes a sample
	// give 882 * 2 * 2 = 3528.
	Stream = MovieStreamService->CreateStream((sampleRate / 25) * channels * bytesPerSample, sampleRate,
	                                          channels, isFloat, fill, userdata);
	return Stream != nullptr;
}

// Clearing the pointer makes a second call harmless, which matters because the destructor closes
// again after an owner's own `Close`.
void FMovieAudio::Close()
{
	if (Stream == nullptr) return;
	MovieStreamService->StopStream(Stream);
	Stream = nullptr;
}

void FMovieAudio::SetPaused(bool paused)
{
	if (Stream != nullptr) Stream->SetPaused(paused);
}

uint64_t FMovieAudio::AdjustClock(uint64_t clock)
{
	// A nonzero `Offset` means the sound has ended, and the caller's clock is shifted by it from
	// then on. The clamp keeps a negative sum from becoming a huge unsigned time.
	if (Stream == nullptr || Offset != 0) return uint64_t(std::max<int64_t>(int64_t(clock) + Offset, 0));
	uint64_t samples = 0, latency = 0;
	Stream->PlayedSamples(samples, latency);
	// Whole seconds and the remainder are converted apart, so the product with 1,000,000,000 stays
	// small on long movies. At 22050 Hz, 33075 samples give 1 s + 0.5 s; a latency of 40 ms leaves
	// 1.46 s. Until the played time exceeds the latency the result is held at 0.
	const int64_t t =
	    std::max<int64_t>(int64_t(samples / uint64_t(SampleRate) * 1000000000 +
	                              samples % uint64_t(SampleRate) * 1000000000 / uint64_t(SampleRate)) -
	                          int64_t(latency),
	                      0);
	// Keeps the picture's time continuous when the sound runs out: if it stopped at 10 s while the
	// caller's clock read 10.2 s, the offset is -0.2 s, and a clock of 11 s later gives 10.8 s.
	if (Stream->HasEnded()) Offset = t - int64_t(clock);
	return uint64_t(t);
}

// The stream gets the player as its user data, so the player and its decoder must outlive the
// stream.
bool MvePlayer::PullMveAudio(void *buffer, int length, void *self)
{
	return static_cast<MvePlayer *>(self)->Decoder.PullAudio(buffer, length);
}

bool MvePlayer::Frame(uint64_t clock)
{
	// The stream is made at the first nonzero clock and tried once only. If that fails, the
	// decoder drops its sound, since nothing would ever empty its packet queue.
	if (Decoder.AudioEnabled() && !AudioTried && clock != 0)
	{
		AudioTried = true;
		if (!Audio.Create(Decoder.SampleRate(), Decoder.NumChannels(), 2, false, PullMveAudio, this))
			Decoder.DropAudio();
	}
	return Decoder.AdvanceVideo(Audio.AdjustClock(clock));
}

// ---- Smacker ----

SmkPlayer::SmkPlayer(FileReader &&reader, TDynArray<int> &&cues, int flags)
    : Handle(SmkOpenReader(std::move(reader))), Cues(std::move(cues)), Flags(flags)
{
	Setup();
}

void SmkPlayer::Setup()
{
	// An unreadable file leaves the sizes and the frame time at zero; the caller must check
	// `IsValid` before using the player.
	if (!Handle.valid) return;
	SmkFrameSize(Handle, Width, Height);
	NumFrames = SmkFrameCount(Handle);
	// Slack past the picture, as the frame textures read whole rows.
	Pixels.assign(size_t(Width) * Height + std::max(Width, Height), 0);
	SmkPalette(Handle, Palette);
	// A rate field that gives under one frame a second is read as one.
	const float fps = std::max(SmkFrameRate(Handle), 1.f);
	// Nanoseconds a frame: 10 frames a second give 100,000,000. The lower bound on the rate above
	// also rules out dividing by zero.
	FrameTime = uint64_t(1000000000.f / fps);
	// Sized here as well as at the start: a frame texture first sized in the tic of its first
	// frame shows black on the Vulkan device.
	Textures.SetSize(AnimTexture::Paletted, int(Width), int(Height));
	if (SmkTrackCount(Handle) > 0 && SoundService->SoundEnabled())
	{
		SmkTrackInfo(Handle, 0, SampleRate, Channels, BufferSize);
		if (BufferSize != 0)
		{
			// `BufferSize` is in bytes, the vector in 16-bit samples, hence the half.
			Samples.assign(BufferSize / 2, 0);
			HasAudio = true;
		}
		// Only track 0 feeds the stream, so the others are muted.
		for (int track = 1; track < SmackerDecoder::MaxTracks; track++)
			SmkMuteTrack(Handle, track);
	}
	if (!HasAudio)
		for (int track = 0; track < SmackerDecoder::MaxTracks; track++)
			SmkMuteTrack(Handle, track);
}

SmkPlayer::~SmkPlayer()
{
	// The stream goes first because its callback still reads from the handle and the sample
	// buffer.
	Audio.Close();
	if (Handle.valid) SmkClose(Handle);
}

void SmkPlayer::Start()
{
	Textures.SetSize(AnimTexture::Paletted, int(Width), int(Height));
	Audio.SetPaused(false);
}

// Fills the stream's buffer from decoded samples, decoding more whenever the last batch is used
// up. Leftover samples stay between `ReadIndex` and `SampleCount` for the next call.
bool SmkPlayer::PullSmkAudio(void *buffer, int length, void *self)
{
	auto *player = static_cast<SmkPlayer *>(self);
	auto *out = static_cast<uint8_t *>(buffer);
	int written = 0;
	while (written < length)
	{
		if (player->ReadIndex >= player->SampleCount)
		{
			player->ReadIndex = player->SampleCount = 0;
			const uint32_t bytes =
			    SmkAudio(player->Handle, 0, reinterpret_cast<uint8_t *>(player->Samples.data()));
			// Bounding the count by the vector keeps the copy below within `Samples`, whatever
			// byte count is reported.
			player->SampleCount = std::min<size_t>(bytes / 2, player->Samples.size());
			if (player->SampleCount == 0)
			{
				// False means that nothing at all was written. A buffer already begun is padded
				// with silence and still counts as filled.
				if (written == 0) return false;
				memset(out + written, 0, size_t(length - written));
				return true;
			}
		}
		const size_t n =
		    std::min<size_t>(player->SampleCount - player->ReadIndex, size_t(length - written) / 2);
		if (n == 0)
		{
			// An odd byte left: the buffer ends on half a sample.
			memset(out + written, 0, size_t(length - written));
			return true;
		}
		memcpy(out + written, player->Samples.data() + player->ReadIndex, n * 2);
		player->ReadIndex += n;
		written += int(n * 2);
	}
	return true;
}

bool SmkPlayer::Frame(uint64_t clock)
{
	if (HasAudio && !AudioTried && clock != 0)
	{
		AudioTried = true;
		if (!Audio.Create(int(SampleRate), Channels, 2, false, PullSmkAudio, this))
		{
			// With track 0 muted and `HasAudio` off, the cue sounds take over from this very
			// frame.
			SmkMuteTrack(Handle, 0);
			HasAudio = false;
		}
	}
	clock = Audio.AdjustClock(clock);
	const uint64_t frame = clock / FrameTime;
	if (Screen2D != nullptr) Screen2D->ClearScreen(0xFF000000);
	// At 100 ms a frame, picture 0 is due at 0 ms and picture 1 at 100 ms. One picture is decoded
	// a call, so a late clock is caught up without skipping.
	if (frame >= uint64_t(Shown))
	{
		// Counted before the cues are checked, so the first picture matches cues for frame 1.
		Shown++;
		SmkNextFrame(Handle);
		SmkPalette(Handle, Palette);
		SmkFramePixels(Handle, Pixels.data());
		Textures.SetFrame(Palette, Pixels.data());
		if (!HasAudio) CheckCues(Cues, Shown, (Flags & 1) ? 0x10020 : 0x10000);
	}
	// A frame cut off by the end of the file ends the movie there.
	if (SmkTruncated(Handle)) return false;
	return Shown < NumFrames;
}

void SmkPlayer::Stop()
{
	// The stream is paused, not closed, so `Start` can resume it. Cue sounds are stopped only for
	// a movie without its own sound and with flag bit 0 clear.
	Audio.SetPaused(true);
	if (!HasAudio && !(Flags & 1) && MovieSoundHooks.StopAllSounds != nullptr)
		MovieSoundHooks.StopAllSounds();
}

std::unique_ptr<MoviePlayer> CreateMoviePlayer(const char *filename, TDynArray<int> &&cues,
                                               const FMovieFrameTimes *times, int flags, FString &error)
{
	error = "";
	int lump = -1;
	// A movie with sound cues may have a substitute IVF movie of the same name.
	if (cues.Size() > 0)
	{
		FString ivf = filename;
		const long dot = ivf.LastIndexOf('.');
		const long slash = ivf.LastIndexOf('/');
		// A dot counts as an extension only after the last slash: "movies/intro.smk" loses ".smk",
		// while "v1.0/intro" keeps its whole name.
		if (dot > slash) ivf.Truncate(size_t(dot));
		ivf += ".ivf";
		lump = FindMovieLump(ivf.GetText());
	}
	if (lump < 0) lump = FindMovieLump(filename);
	// A name with a drive letter ("c:/...") is tried again without it.
	if (lump < 0 && strlen(filename) > 2 && isalpha(uint8_t(filename[0])) && filename[1] == ':' &&
	    filename[2] == '/')
		lump = FindMovieLump(filename + 3);
	if (lump < 0)
	{
		error.Format("%s: Unable to open video\n", filename);
		return nullptr;
	}
	FileData data = fileSystem.ReadFile(lump);
	const uint8_t *bytes = data.bytes();
	const size_t size = data.size();
	// The length test comes first, so a file shorter than the magic is a mismatch and is not read
	// past its end.
	auto starts = [&](const char *magic, size_t at = 0)
	{
		const size_t length = strlen(magic);
		return size >= at + length && memcmp(bytes + at, magic, length) == 0;
	};
	if (starts("LPF "))
	{
		// The file is copied to gain a spare zero byte, which `AnmPlayer::Open` takes off the size
		// again.
		std::vector<uint8_t> file(bytes, bytes + size);
		file.push_back(0);
		FMovieFrameTimes own;
		if (times != nullptr)
			own = *times;
		else
		{
			// No times given: the file's own rate (frames per second at offset 68), else 10.
			const int rate = size > 69 ? int(bytes[68]) | (int(bytes[69]) << 8) : 0;
			// Whole ticks a frame: a rate of 10 gives 12, 24 gives 5. Rates of 0 or above 120 fall
			// back to 12, which also avoids a division by zero or a time of 0.
			const int ticks = rate >= 1 && rate <= 120 ? 120 / rate : 12;
			own = {ticks, ticks, ticks};
		}
		auto player = std::make_unique<AnmPlayer>(std::move(file), std::move(cues), own, flags);
		if (!player->Open())
		{
			error.Format("%s: invalid ANM file.\n", filename);
			return nullptr;
		}
		return player;
	}
	// Worked out before the branches below, as they move `data` away and `bytes` points into it.
	// The fields are version 0, a header length of 32 and the codec's four characters at offset 8.
	const bool ivf = starts("DKIF") && size >= 12 && bytes[4] == 0 && bytes[5] == 0 && bytes[6] == 32 &&
	                 bytes[7] == 0 && (starts("VP80", 8) || starts("VP90", 8));
	if (starts("Interplay MVE File"))
	{
		// The decoder checks the whole signature and prints its own complaints.
		auto player = std::make_unique<MvePlayer>(SoundService->SoundEnabled());
		FileReader reader;
		reader.OpenMemoryArray(std::move(data));
		// `error` stays empty here, so `Movie_Create` prints nothing on top of the decoder's
		// message.
		if (!player->Open(std::move(reader))) return nullptr;
		return player;
	}
	if (starts("SMK2"))
	{
		// The lump found, whichever of the names found it.
		FileReader reader;
		reader.OpenMemoryArray(std::move(data));
		auto player = std::make_unique<SmkPlayer>(std::move(reader), std::move(cues), flags);
		if (!player->IsValid())
		{
			error.Format("%s: invalid SMK file.\n", filename);
			return nullptr;
		}
		return player;
	}
	if (ivf)
	{
		FileReader reader;
		reader.OpenMemoryArray(std::move(data));
		auto player = std::make_unique<VpxPlayer>(std::move(reader), std::move(cues), flags,
		                                          times != nullptr ? times->Normal : 0);
		if (!player->Open(error)) return nullptr;
		// The sound file named like the movie without its extension.
		static const char *const extensions[] = {"OGG", "FLAC", "MP3", "OPUS", "WAV"};
		// The base name comes from the lump found, so it also fits a movie reached through one of
		// the fallback names.
		FString base = fileSystem.GetLumpFullName(lump);
		const long dot = base.LastIndexOf('.');
		if (dot > base.LastIndexOf('/')) base.Truncate(size_t(dot));
		player->SetAudioLump(fileSystem.FindLumpWithExtensions(base.GetText(), extensions, 5));
		return player;
	}
	error.Format("%s: Unknown video format\n", filename);
	return nullptr;
}

// ---- the script natives ----

namespace
{
	MoviePlayer *Movie_Create(const FString &filename, TDynArray<int> *cues, int flags, int frametime,
	                          int firstframetime, int lastframetime)
	{
		FMovieFrameTimes times;
		// A `frametime` of -1 means no times at all, and the first and last times are then
		// ignored. Otherwise a -1 in either of those takes the normal time.
		const bool hastimes = frametime != -1;
		if (hastimes)
			times = {firstframetime == -1 ? frametime : firstframetime, frametime,
			         lastframetime == -1 ? frametime : lastframetime};
		TDynArray<int> taken;
		if (cues != nullptr) taken = std::move(*cues);
		FString error;
		std::unique_ptr<MoviePlayer> player = CreateMoviePlayer(filename.GetText(), std::move(taken),
		                                                        hastimes ? &times : nullptr, flags, error);
		if (player == nullptr && !error.IsEmpty()) Printf("\x1cK%s", error.GetText());
		// Ownership passes to the script side, and `Movie_Destroy` is what deletes the player.
		return player.release();
	}

	void Movie_Start(MoviePlayer *self)
	{
		// The time the start takes is no game time.
		I_FreezeClock(true);
		self->Start();
		I_FreezeClock(false);
	}

	bool Movie_Frame(MoviePlayer *self, double clock)
	{
		// Negative clocks become 0, because converting a negative double to an unsigned integer is
		// undefined. A zero clock also keeps the players from creating their sound stream yet.
		return self->Frame(clock > 0 ? uint64_t(clock) : 0);
	}

	int Movie_GetTexture(MoviePlayer *self)
	{
		return self->GetTexture();
	}

	void Movie_Destroy(MoviePlayer *self)
	{
		// `Stop` runs before the deletion, as the base destructor does not silence the cue sounds.
		// The pointer is dead afterwards.
		self->Stop();
		delete self;
	}
} // namespace

DEFINE_NATIVE_STATIC(_MoviePlayer, Create, Movie_Create);
DEFINE_NATIVE_METHOD(_MoviePlayer, Start, Movie_Start);
DEFINE_NATIVE_METHOD(_MoviePlayer, Frame, Movie_Frame);
DEFINE_NATIVE_METHOD(_MoviePlayer, GetTexture, Movie_GetTexture);
DEFINE_NATIVE_METHOD(_MoviePlayer, Destroy, Movie_Destroy);
