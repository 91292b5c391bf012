// The IVF movie player over libvpx: the header, the frame walk (12-byte frame headers, each
// frame's data handed to the decoder), the catch-up over frames the clock has passed, and the
// images uploaded in their planar layout.
#include "framework/drawing2d/movies/vpxplayer.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include "framework/filesystem/filesystem.h"
#include "framework/textures/formats/imageformats.h"
#include "framework/utility/printf.h"

struct VpxPlayer::FCodec
{
	vpx_codec_ctx_t Context = {};
	vpx_codec_iface_t *Interface = nullptr;
	bool Initialised = false;
	vpx_codec_iter_t Iterator = nullptr;
	bool HasImage = false;
	~FCodec()
	{
		if (Initialised) vpx_codec_destroy(&Context);
	}
};

namespace
{
	uint32_t Get32(const uint8_t *p)
	{
		return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
	}
	unsigned Get16(const uint8_t *p)
	{
		return unsigned(p[0]) | (unsigned(p[1]) << 8);
	}

	// The cue sounds of one frame; -1 stops every sound.
	void CheckCues(const TDynArray<int> &cues, int frame, int flags)
	{
		for (unsigned i = 0; i + 1 < cues.Size(); i += 2)
		{
			if (cues[i] != frame) continue;
			if (cues[i + 1] == -1)
			{
				if (MovieSoundHooks.StopAllSounds != nullptr) MovieSoundHooks.StopAllSounds();
			}
			else if (MovieSoundHooks.StartSound != nullptr)
				MovieSoundHooks.StartSound(cues[i + 1], flags);
		}
	}
} // namespace

bool ReadIvfHeader(FileReader &reader, FIvfHeader &header)
{
	uint8_t bytes[32];
	if (!reader.isOpen() || reader.Read(bytes, 32) != 32) return false;
	if (memcmp(bytes, "DKIF", 4) != 0 || Get16(bytes + 4) != 0 || Get16(bytes + 6) != 32) return false;
	if (memcmp(bytes + 8, "VP80", 4) == 0)
		header.Vp9 = false;
	else if (memcmp(bytes + 8, "VP90", 4) == 0)
		header.Vp9 = true;
	else
		return false;
	header.Width = int(Get16(bytes + 12));
	header.Height = int(Get16(bytes + 14));
	header.Rate = Get32(bytes + 16);
	header.Scale = Get32(bytes + 20);
	header.FrameCount = Get32(bytes + 24);
	// The pictures' own bounds, before the codec or the textures allocate for one.
	return header.FrameCount != 0 && imageformat::SizeIsSane(header.Width, header.Height);
}

VpxPlayer::VpxPlayer(FileReader &&reader, TDynArray<int> &&cues, int flags, int frametime)
    : Reader(std::move(reader)), Codec(std::make_unique<FCodec>()), FrameTime(frametime),
      Cues(std::move(cues)), Flags(flags)
{
}

VpxPlayer::~VpxPlayer()
{
	Audio.Close();
	Song.reset();
}

bool VpxPlayer::Open(FString &error)
{
	if (!ReadIvfHeader(Reader, Header))
	{
		error = "Failed reading IVF header\n";
		return false;
	}
	Duration =
	    Header.Rate != 0 && Header.Scale != 0 ? uint64_t(Header.Scale) * 1000000000 / Header.Rate : 33333333;
	CueScale = FrameTime >= 1 && Header.Rate != 0
	               ? double(Header.Scale) * 120 / (double(Header.Rate) * FrameTime)
	               : 0;
	vpx_codec_dec_cfg_t config = {1, unsigned(Header.Width), unsigned(Header.Height)};
	Codec->Interface = Header.Vp9 ? vpx_codec_vp9_dx() : vpx_codec_vp8_dx();
	if (vpx_codec_dec_init(&Codec->Context, Codec->Interface, &config, 0) != VPX_CODEC_OK)
	{
		error = "Error initializing VPX codec.\n";
		return false;
	}
	Codec->Initialised = true;
	// Sized here as well as at the start: a frame texture first sized in the tic of its first
	// frame shows black on the Vulkan device.
	Textures.SetSize(AnimTexture::VPX, Header.Width, Header.Height);
	return true;
}

void VpxPlayer::Start()
{
	if (Audio.Active())
		Audio.SetPaused(false);
	else if (AudioLump >= 0 && !SongTried)
	{
		SongTried = true;
		Song.reset(
		    MovieStreamService->OpenSong(fileSystem.OpenFileReader(AudioLump, FileSys::ReaderIndependent)));
		if (Song == nullptr)
			PrintfEx(PRINT_HIGHLIGHT, "Failed to decode %s\n", fileSystem.GetLumpFullName(AudioLump));
	}
	Textures.SetSize(AnimTexture::VPX, Header.Width, Header.Height);
}

bool VpxPlayer::PullVpxAudio(void *buffer, int length, void *self)
{
	return static_cast<VpxPlayer *>(self)->Song->Fill(buffer, length);
}

const void *VpxPlayer::DecodeNextFrame()
{
	vpx_image_t *image = nullptr;
	if (Codec->HasImage)
	{
		image = vpx_codec_get_frame(&Codec->Context, &Codec->Iterator);
		if (image == nullptr) Codec->HasImage = false;
	}
	if (image == nullptr)
	{
		uint8_t frameHeader[12];
		if (Reader.Read(frameHeader, 12) != 12) return nullptr;
		const uint32_t size = Get32(frameHeader);
		// A frame of no bytes, or of more than the file has left, ends the movie.
		if (size == 0 || int64_t(size) > Reader.GetLength() - Reader.Tell()) return nullptr;
		FrameData.resize(size);
		if (Reader.Read(FrameData.data(), size) != int64_t(size)) return nullptr;
		// A key frame of another size than the header's is refused before libvpx allocates for
		// it: its size comes from the frame alone and is bounded by nothing else.
		vpx_codec_stream_info_t info = {};
		info.sz = sizeof(info);
		if (vpx_codec_peek_stream_info(Codec->Interface, FrameData.data(), size, &info) == VPX_CODEC_OK &&
		    info.is_kf && (int(info.w) != Header.Width || int(info.h) != Header.Height))
			return nullptr;
		if (vpx_codec_decode(&Codec->Context, FrameData.data(), size, nullptr, 0) != VPX_CODEC_OK)
			return nullptr;
		int corrupted = 0;
		if (vpx_codec_control(&Codec->Context, VP8D_GET_FRAME_CORRUPTED, &corrupted) != VPX_CODEC_OK)
			return nullptr;
		Codec->Iterator = nullptr;
		image = vpx_codec_get_frame(&Codec->Context, &Codec->Iterator);
		Codec->HasImage = image != nullptr;
	}
	// A picture of another size than the header's would be read past its planes.
	if (image == nullptr || int(image->d_w) != Header.Width || int(image->d_h) != Header.Height)
		return nullptr;
	return image;
}

bool VpxPlayer::ShowImage(const void *decoded)
{
	const auto *image = static_cast<const vpx_image_t *>(decoded);
	if (image->fmt != VPX_IMG_FMT_I420 && image->fmt != VPX_IMG_FMT_I422 && image->fmt != VPX_IMG_FMT_I444 &&
	    image->fmt != VPX_IMG_FMT_I440)
		return false;
	AnimTexture::FPlanarImage planes;
	planes.Format = int(image->fmt);
	for (int p = 0; p < 3; p++)
	{
		planes.Planes[p] = image->planes[p];
		planes.Strides[p] = image->stride[p];
	}
	Textures.SetFrame(nullptr, &planes);
	return true;
}

bool VpxPlayer::Frame(uint64_t clock)
{
	if (Failed) return false;
	// The song's stream starts with the first clock past 0; a song that cannot play is closed.
	if (!Audio.Active() && Song != nullptr && clock != 0)
	{
		int bufferSize = 0, rate = 0, channels = 0;
		if (!Song->Begin(bufferSize, rate, channels) ||
		    !Audio.Create(rate, std::abs(channels), channels < 0 ? 2 : 4, channels > 0, PullVpxAudio, this))
			Song.reset();
	}
	clock = Audio.AdjustClock(clock);
	if (clock < NextFrameTime) return true;
	NextFrameTime += Duration;
	// Frames the clock has passed are decoded and not shown.
	while (clock >= NextFrameTime && uint32_t(Index) < Header.FrameCount)
	{
		if (DecodeNextFrame() == nullptr) break;
		Index++;
		NextFrameTime += Duration;
	}
	bool result = false;
	if (uint32_t(Index) < Header.FrameCount)
	{
		const void *image = DecodeNextFrame();
		if (image == nullptr || !ShowImage(image))
		{
			PrintfEx(PRINT_HIGHLIGHT, "Failed reading next frame\n");
			Failed = true;
		}
		else
			result = true;
		Index++;
		if (uint32_t(Index) >= Header.FrameCount) result = false;
	}
	// A header's scale and rate may make the cue frames grow past any frame number.
	const double scaled = CueScale > 0 ? Index * CueScale : Index;
	const int cueFrame = scaled < double(INT_MAX) ? int(scaled) : INT_MAX;
	if (cueFrame > LastCueFrame)
	{
		if (AudioLump < 0) CheckCues(Cues, cueFrame, (Flags & 1) ? 0x20 : 0);
		LastCueFrame = cueFrame;
	}
	return result;
}

void VpxPlayer::Stop()
{
	Audio.SetPaused(true);
	if (!(Flags & 1) && MovieSoundHooks.StopAllSounds != nullptr) MovieSoundHooks.StopAllSounds();
}
