// The movie frame textures: the conversion of paletted, RGB and YUV frames into 32-bit pixels,
// and the pair of textures the players write in turn, each dropped from the device once written.
#include "common/textures/animtexture.h"

#include <algorithm>
#include <cstring>

#include "common/textures/texturehooks.h"
#include "common/textures/texturemanager.h"

// Converts movie frames into 32-bit pixels in main memory, alternating between two textures looked
// up by name. SetSize must come before SetFrame, because it sizes the pixel buffers. SetFrame then
// switches to the other texture, converts into it and has its device copy dropped through the
// hook, which does nothing while null. GetBgraBitmap lends the pixels out without copying them.
void (*ReleaseHardwareDataHook)(FGameTexture *texture) = nullptr;

namespace
{
	uint8_t Channel(float value)
	{
		// Clamping has to precede the cast, since converting an out-of-range float to uint8_t is
		// undefined. In range the cast truncates: 0.5 gives 127.
		if (value < 0) return 0;
		if (value > 1) return 255;
		return uint8_t(value * 255);
	}

	void ReleaseHardwareData(FGameTexture *texture)
	{
		if (texture != nullptr && ReleaseHardwareDataHook != nullptr) ReleaseHardwareDataHook(texture);
	}
} // namespace

void YUVToBgra(uint8_t yb, uint8_t ub, uint8_t vb, uint8_t *out)
{
	// Luma 16 to 235 is stretched to about 0 to 1: 16 gives 0.0003, 235 gives 1.0002.
	const float y = (float(yb) * 0.003921569f - 0.0625f) * 1.1643f;
	const float u = float(ub) * 0.003921569f - 0.5f;
	const float v = float(vb) * 0.003921569f - 0.5f;
	out[0] = Channel(y + 2.017f * u);
	out[1] = Channel(y - 0.39173f * u - 0.8129f * v);
	out[2] = Channel(y + 1.5958f * v);
	out[3] = 255;
}

void AnimTexture::SetFrameSize(int format, int width, int height)
{
	Width = uint16_t(width);
	Height = uint16_t(height);
	PixelFormat = format;
	// Sized from the narrowed members, so the buffer matches the loops in SetFrame. The zero fill
	// shows as transparent black until a frame arrives.
	Image.assign(size_t(Width) * size_t(Height) * 4, 0);
}

void AnimTexture::SetFrame(const uint8_t *palette, const void *frame)
{
	if (frame == nullptr) return;
	const size_t count = size_t(Width) * size_t(Height);
	uint8_t *out = Image.data();
	switch (PixelFormat)
	{
	case Paletted:
	{
		if (palette == nullptr) return;
		const auto *in = static_cast<const uint8_t *>(frame);
		for (size_t i = 0; i < count; i++, out += 4)
		{
			const uint8_t *rgb = palette + 3 * size_t(in[i]);
			out[0] = rgb[2], out[1] = rgb[1], out[2] = rgb[0], out[3] = 255;
		}
		break;
	}
	case RGB:
	{
		const auto *in = static_cast<const uint8_t *>(frame);
		for (size_t i = 0; i < count; i++, out += 4, in += 3)
			out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = 255;
		break;
	}
	case YUV:
	{
		const auto *in = static_cast<const uint8_t *>(frame);
		for (size_t i = 0; i < count; i++, out += 4, in += 4)
			YUVToBgra(in[0], in[1], in[2], out);
		break;
	}
	case VPX:
	{
		const auto *image = static_cast<const FPlanarImage *>(frame);
		int xshift, yshift;
		// The shifts map a luma position to its chroma sample: with xshift 1, columns 4 and 5 both
		// read sample 2. An unlisted format returns with the old picture intact.
		switch (image->Format)
		{
		case 258:
			xshift = 1, yshift = 1;
			break;
		case 261:
			xshift = 1, yshift = 0;
			break;
		case 263:
			xshift = 0, yshift = 1;
			break;
		case 262:
			xshift = 0, yshift = 0;
			break;
		default:
			return;
		}
		for (int y = 0; y < Height; y++)
		{
			const uint8_t *yrow = image->Planes[0] + size_t(y) * size_t(image->Strides[0]);
			const uint8_t *urow = image->Planes[1] + size_t(y >> yshift) * size_t(image->Strides[1]);
			const uint8_t *vrow = image->Planes[2] + size_t(y >> yshift) * size_t(image->Strides[2]);
			for (int x = 0; x < Width; x++, out += 4)
				YUVToBgra(yrow[x], urow[x >> xshift], vrow[x >> xshift], out);
		}
		break;
	}
	default:
		break;
	}
}

FPixelBuffer AnimTexture::GetBgraBitmap(const uint32_t *, int *translucency)
{
	if (translucency != nullptr) *translucency = 0;
	FPixelBuffer view;
	view.Width = Width;
	view.Height = Height;
	// This points into Image itself, so the view is valid only until SetFrameSize reassigns the
	// buffer.
	view.Borrowed = reinterpret_cast<const uint32_t *>(Image.data());
	view.ClipWidth = Width;
	view.ClipHeight = Height;
	// An empty picture has nothing to lend.
	if (Image.empty()) return FPixelBuffer(Width, Height);
	return view;
}

FMovieFrameTextures::FMovieFrameTextures()
{
	Frames[0] = TexMan.FindGameTexture("AnimTextureFrame1", ETextureUse::Override, TEXMAN_TryAnyType);
	Frames[1] = TexMan.FindGameTexture("AnimTextureFrame2", ETextureUse::Override, TEXMAN_TryAnyType);
	// SetSize and SetFrame use an unchecked static_cast, so a texture of another type found under
	// these names is dropped here.
	for (FGameTexture *&frame : Frames)
		if (frame != nullptr && dynamic_cast<AnimTexture *>(frame->GetTexture()) == nullptr) frame = nullptr;
}

FMovieFrameTextures::~FMovieFrameTextures()
{
	ReleaseHardwareData(Frames[0]);
	ReleaseHardwareData(Frames[1]);
}

void FMovieFrameTextures::Clean()
{
	ReleaseHardwareData(Frames[0]);
	ReleaseHardwareData(Frames[1]);
	Frames[0] = Frames[1] = nullptr;
}

void FMovieFrameTextures::SetSize(int format, int width, int height)
{
	for (FGameTexture *frame : Frames)
	{
		if (frame == nullptr) continue;
		static_cast<AnimTexture *>(frame->GetTexture())->SetFrameSize(format, width, height);
		// SetDisplaySize divides these texel sizes by the display size, so they are stored first;
		// the scales are then forced to 1.
		frame->TexelWidth = uint16_t(width);
		frame->TexelHeight = uint16_t(height);
		frame->SetDisplaySize(float(width), float(height));
		frame->ScaleX = frame->ScaleY = 1;
		ReleaseHardwareData(frame);
	}
}

void FMovieFrameTextures::SetFrame(const uint8_t *palette, const void *frame)
{
	Current = 1 - Current;
	FGameTexture *texture = Frames[Current];
	if (texture == nullptr) return;
	static_cast<AnimTexture *>(texture->GetTexture())->SetFrame(palette, frame);
	// Released after the write, so a stale device copy does not outlive the new pixels. The other
	// texture keeps the previous frame.
	ReleaseHardwareData(texture);
}
