// An IVF writer for the tests over libvpx's encoder: VP8 or VP9 frames of a picture the caller
// paints into I420 planes, one IVF frame a picture, under the 32-byte header the caller's rate,
// scale and header fields give.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

namespace IvfWriter
{
	// Encodes painted pictures with libvpx and lays the result out as an IVF file in memory. Write
	// configures the encoder, then alternates painting, encoding and draining, so packets gather
	// in a body buffer while the count grows. The 32-byte header is put together last, because its
	// frame count is known only then. FHeader lets a caller put chosen values in the header
	// without changing what is encoded, and Paint is a ready-made picture source. A failed encoder
	// setup gives an empty vector.
	struct FHeader
	{
		uint16_t Version = 0, HeaderSize = 32;
		// 0: the frames written.
		uint32_t FrameCount = 0;
		// 0: the encoded size.
		uint16_t Width = 0, Height = 0;
	};

	// paint (frame, image): fills the image's three planes.
	inline std::vector<uint8_t> Write(bool vp9, int width, int height, int frames, uint32_t rate,
	                                  uint32_t scale, const std::function<void(int, vpx_image_t &)> &paint,
	                                  FHeader fields = {})
	{
		vpx_codec_iface_t *iface = vp9 ? vpx_codec_vp9_cx() : vpx_codec_vp8_cx();
		vpx_codec_enc_cfg_t config;
		if (vpx_codec_enc_config_default(iface, &config, 0) != VPX_CODEC_OK) return {};
		config.g_w = unsigned(width);
		config.g_h = unsigned(height);
		// One tick lasts scale/rate seconds: rate 30 and scale 1 make 1/30 s. Zeros are replaced
		// for the encoder alone; the header still gets the caller's zeros.
		config.g_timebase.num = int(scale == 0 ? 1 : scale);
		config.g_timebase.den = int(rate == 0 ? 30 : rate);
		config.g_threads = 1;
		// No lookahead, so a picture's packet does not wait for later pictures.
		config.g_lag_in_frames = 0;
		config.rc_target_bitrate = 2000;
		config.kf_max_dist = 4;
		vpx_codec_ctx_t codec;
		if (vpx_codec_enc_init(&codec, iface, &config, 0) != VPX_CODEC_OK) return {};
		vpx_codec_control(&codec, VP8E_SET_CPUUSED, 8);
		vpx_image_t image;
		vpx_img_alloc(&image, VPX_IMG_FMT_I420, unsigned(width), unsigned(height), 1);
		std::vector<uint8_t> body;
		uint32_t written = 0;
		auto drain = [&]()
		{
			vpx_codec_iter_t iter = nullptr;
			while (const vpx_codec_cx_pkt_t *packet = vpx_codec_get_cx_data(&codec, &iter))
			{
				// Packets of other kinds, such as statistics, have no place in the file.
				if (packet->kind != VPX_CODEC_CX_FRAME_PKT) continue;
				const uint32_t size = uint32_t(packet->data.frame.sz);
				const uint64_t pts = uint64_t(packet->data.frame.pts);
				// Each frame is preceded by 12 little-endian bytes, size then timestamp: a size of
				// 300 is stored as 2C 01 00 00.
				for (int b = 0; b < 4; b++)
					body.push_back(uint8_t(size >> (8 * b)));
				for (int b = 0; b < 8; b++)
					body.push_back(uint8_t(pts >> (8 * b)));
				const auto *data = static_cast<const uint8_t *>(packet->data.frame.buf);
				// Copied now, since the encoder owns the packet's memory and may reuse it on the
				// next encode call.
				body.insert(body.end(), data, data + size);
				written++;
			}
		};
		for (int f = 0; f < frames; f++)
		{
			paint(f, image);
			vpx_codec_encode(&codec, &image, f, 1, 0, VPX_DL_REALTIME);
			drain();
		}
		// A null image flushes whatever the encoder still holds.
		vpx_codec_encode(&codec, nullptr, -1, 1, 0, VPX_DL_REALTIME);
		drain();
		vpx_img_free(&image);
		vpx_codec_destroy(&codec);

		std::vector<uint8_t> out = {'D', 'K', 'I', 'F'};
		auto put16 = [&](unsigned v)
		{
			out.push_back(uint8_t(v));
			out.push_back(uint8_t(v >> 8));
		};
		auto put32 = [&](uint32_t v)
		{
			put16(v & 0xFFFF);
			put16(v >> 16);
		};
		put16(fields.Version);
		put16(fields.HeaderSize);
		out.insert(out.end(), {'V', 'P', uint8_t(vp9 ? '9' : '8'), '0'});
		put16(fields.Width != 0 ? fields.Width : unsigned(width));
		put16(fields.Height != 0 ? fields.Height : unsigned(height));
		put32(rate);
		put32(scale);
		put32(fields.FrameCount != 0 ? fields.FrameCount : written);
		put32(0);
		out.insert(out.end(), body.begin(), body.end());
		return out;
	}

	// A moving gradient with a square whose colour changes each frame.
	inline void Paint(int frame, vpx_image_t &image)
	{
		const int w = int(image.d_w), h = int(image.d_h);
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
				image.planes[0][y * image.stride[0] + x] = uint8_t(16 + ((x * 7 + y * 3 + frame * 20) % 220));
		// Chroma planes are half size, rounded up: a 17-pixel width has 9 samples.
		for (int y = 0; y < (h + 1) / 2; y++)
			for (int x = 0; x < (w + 1) / 2; x++)
			{
				const bool square = x >= 2 && x < 6 && y >= 2 && y < 6;
				// The cast wraps: at frame 7 the square's 270 becomes 14.
				image.planes[1][y * image.stride[1] + x] = uint8_t(square ? 60 + frame * 30 : 128 + x);
				image.planes[2][y * image.stride[2] + x] = uint8_t(square ? 200 - frame * 25 : 128 - y);
			}
	}
} // namespace IvfWriter
