// Tracker modules over libxmp (MOD, S3M, XM, IT and the other formats it reads) or, when player
// 1 is asked for, libdumb (IT, XM, S3M and MOD), and game-music files over libgme (VGM, NSF, SPC, GBS and the
// rest of its emulators), both as 16-bit stereo streams. A module's order is its start position; a game-music
// file's order is its track.
#include <algorithm>
#include <cstring>
#include <dumb.h>
#include <gme/gme.h>
#include <mutex>
#include <xmp.h>

#include "kmusic/internal.h"

namespace kmusic
{
	namespace
	{
		// mod_samplerate: 0 is the default rate; other values were checked by the settings call.
		int ModuleRate()
		{
			int rate = IntSetting(KEY_MOD_SAMPLERATE);
			return rate > 0 ? rate : 44100;
		}

		int StreamBufferBytes()
		{
			return std::clamp(IntSetting(KEY_STREAMBUFFERSIZE), 16, 1024) * 1024;
		}

		class ModuleSong : public Song
		{
		public:
			~ModuleSong() override
			{
				if (Context == nullptr) return;
				if (Started) xmp_end_player(Context);
				if (Loaded) xmp_release_module(Context);
				xmp_free_context(Context);
			}

			bool Open(const std::vector<uint8_t> &data, std::string &error)
			{
				Context = xmp_create_context();
				if (Context == nullptr)
				{
					error = "out of memory";
					return false;
				}
				if (xmp_load_module_from_memory(Context, data.data(), long(data.size())) != 0)
				{
					error = "unknown song format";
					return false;
				}
				Loaded = true;
				xmp_get_module_info(Context, &Info);
				// libxmp keeps a sample whose data the file lacks with its length and loop but no
				// data, and its player writes through the missing data once the loop comes round:
				// such a module is refused.
				for (int i = 0; Info.mod != nullptr && i < Info.mod->smp; i++)
				{
					const xmp_sample &sample = Info.mod->xxs[i];
					if (sample.len > 0 && sample.data == nullptr && (sample.flg & XMP_SAMPLE_LOOP))
					{
						error = "module: a looping sample without its data";
						return false;
					}
				}
				return true;
			}

			bool Start(int subsong, bool loop) override
			{
				std::lock_guard lock(Lock);
				if (Started) xmp_end_player(Context);
				Rate = ModuleRate();
				Started = xmp_start_player(Context, Rate, 0) == 0;
				if (!Started)
				{
					SetError("the module player did not start");
					return false;
				}
				static const int interpolation[3] = {XMP_INTERP_NEAREST, XMP_INTERP_LINEAR,
				                                     XMP_INTERP_SPLINE};
				xmp_set_player(Context, XMP_PLAYER_INTERP,
				               interpolation[std::clamp(IntSetting(KEY_MOD_INTERP), 0, 2)]);
				if (subsong > 0 && Info.mod != nullptr && subsong < Info.mod->len)
					xmp_set_position(Context, subsong);
				Pending.clear();
				PendingAt = 0;
				Looping = loop;
				Playing = true;
				return true;
			}

			bool SetSubsong(int subsong) override
			{
				std::lock_guard lock(Lock);
				if (!Started || Info.mod == nullptr || subsong < 0 || subsong >= Info.mod->len) return false;
				Pending.clear();
				PendingAt = 0;
				return xmp_set_position(Context, subsong) >= 0;
			}

			bool Fill(void *buffer, int bytes) override
			{
				std::lock_guard lock(Lock);
				bytes &= ~3;
				if (!Playing || !Started)
				{
					memset(buffer, 0, size_t(bytes));
					return false;
				}
				// Frame by frame, so that an unlooped module ends at its last frame: libxmp's own
				// buffer fill goes on into the module's restart before it reports the end.
				auto *out = static_cast<uint8_t *>(buffer);
				int done = 0;
				while (done < bytes)
				{
					if (PendingAt >= Pending.size())
					{
						xmp_frame_info frame;
						if (xmp_play_frame(Context) != 0) break;
						xmp_get_frame_info(Context, &frame);
						if (!Looping && frame.loop_count > 0) break;
						auto *from = static_cast<const uint8_t *>(frame.buffer);
						Pending.assign(from, from + std::max(frame.buffer_size, 0));
						PendingAt = 0;
						if (Pending.empty()) continue;
					}
					size_t n = std::min(Pending.size() - PendingAt, size_t(bytes - done));
					memcpy(out + done, Pending.data() + PendingAt, n);
					PendingAt += n;
					done += int(n);
				}
				if (done < bytes)
				{
					memset(out + done, 0, size_t(bytes - done));
					Playing = false;
				}
				return done > 0;
			}

			void GetStreamInfo(KMusicStreamInfo &info) override
			{
				info.SampleRate = Rate;
				info.NumChannels = -2;
				info.BufferSize = StreamBufferBytes();
			}

			std::string Stats() const override
			{
				std::string text = "module";
				if (Info.mod != nullptr) text += std::string(", ") + Info.mod->type;
				return text + ", " + std::to_string(Rate) + " Hz";
			}

		private:
			std::mutex Lock;
			xmp_context Context = nullptr;
			xmp_module_info Info = {};
			bool Loaded = false, Started = false;
			int Rate = 44100;
			std::vector<uint8_t> Pending;
			size_t PendingAt = 0;
		};

		// libdumb's player: IT, XM, S3M and MOD, told apart by their signatures.
		class DumbSong : public Song
		{
		public:
			~DumbSong() override
			{
				if (Renderer != nullptr) duh_end_sigrenderer(Renderer);
				if (Duh != nullptr) unload_duh(Duh);
			}

			bool Open(const std::vector<uint8_t> &data)
			{
				// libdumb divides by an IT module's initial tempo, where the format's tempi start
				// at 32; a 0 there is refused, and libxmp, which reads it safely, plays the song.
				if (data.size() > 0x33 && memcmp(data.data(), "IMPM", 4) == 0 && data[0x33] == 0)
					return false;
				Data = data;
				DUMBFILE *file =
				    dumbfile_open_memory(reinterpret_cast<const char *>(Data.data()), long(Data.size()));
				if (file == nullptr) return false;
				auto has = [&](size_t at, const char *text) {
					return Data.size() >= at + strlen(text) &&
					       memcmp(Data.data() + at, text, strlen(text)) == 0;
				};
				if (has(0, "IMPM"))
					Duh = dumb_read_it_quick(file);
				else if (has(0, "Extended Module: "))
					Duh = dumb_read_xm_quick(file);
				else if (has(44, "SCRM"))
					Duh = dumb_read_s3m_quick(file);
				else if (Data.size() >= 1084)
					Duh = dumb_read_mod_quick(file);
				dumbfile_close(file);
				return Duh != nullptr;
			}

			bool Start(int subsong, bool loop) override
			{
				std::lock_guard lock(Lock);
				Looping = loop;
				Rate = ModuleRate();
				if (!Restart(subsong)) return false;
				Playing = true;
				return true;
			}

			bool SetSubsong(int subsong) override
			{
				std::lock_guard lock(Lock);
				return Restart(subsong);
			}

			bool Fill(void *buffer, int bytes) override
			{
				std::lock_guard lock(Lock);
				bytes &= ~3;
				auto *out = static_cast<uint8_t *>(buffer);
				long frames = bytes / 4, done = 0;
				if (Playing && Renderer != nullptr)
				{
					dumb_resampling_quality = std::clamp(IntSetting(KEY_MOD_INTERP), 0, DUMB_RQ_N_LEVELS - 1);
					float volume = FloatSetting(KEY_MOD_DUMB_MASTERVOLUME);
					done = duh_render(Renderer, 16, 0, volume, 65536.f / float(Rate), frames, out);
				}
				if (done < frames)
				{
					memset(out + done * 4, 0, size_t(frames - done) * 4);
					Playing = false;
				}
				return done > 0;
			}

			void GetStreamInfo(KMusicStreamInfo &info) override
			{
				info.SampleRate = Rate;
				info.NumChannels = -2;
				info.BufferSize = StreamBufferBytes();
			}

			std::string Stats() const override { return "module (DUMB), " + std::to_string(Rate) + " Hz"; }

		private:
			bool Restart(int order)
			{
				if (Renderer != nullptr) duh_end_sigrenderer(Renderer);
				Renderer = dumb_it_start_at_order(Duh, 2, std::max(order, 0));
				if (Renderer == nullptr)
				{
					SetError("the module player did not start");
					return false;
				}
				// An unlooped module ends where it would start again.
				if (!Looping)
				{
					DUMB_IT_SIGRENDERER *it = duh_get_it_sigrenderer(Renderer);
					dumb_it_set_loop_callback(it, dumb_it_callback_terminate, nullptr);
					dumb_it_set_xm_speed_zero_callback(it, dumb_it_callback_terminate, nullptr);
				}
				return true;
			}

			std::mutex Lock;
			std::vector<uint8_t> Data;
			DUH *Duh = nullptr;
			DUH_SIGRENDERER *Renderer = nullptr;
			int Rate = 44100;
		};

		// A track without a length in the file plays this long when it does not loop.
		constexpr int DefaultTrackMilliseconds = 150000;

		class GameMusicSong : public Song
		{
		public:
			~GameMusicSong() override
			{
				if (Emu != nullptr) gme_delete(Emu);
			}

			bool Open(const std::vector<uint8_t> &data, std::string &error)
			{
				Rate = ModuleRate();
				if (!PlausibleClocks(data))
				{
					error = "game music: a chip clock out of range";
					return false;
				}
				if (!SafeVgmCommands(data))
				{
					error = "game music: a VGM command stream this player cannot read safely";
					return false;
				}
				if (IsGbs(data))
				{
					error = "game music: Game Boy (GBS) songs are not played";
					return false;
				}
				// Its PC Engine player reads through addresses a song's header makes up.
				if (IsHes(data))
				{
					error = "game music: PC Engine (HES) songs are not played";
					return false;
				}
				if (const char *failure = gme_open_data(data.data(), long(data.size()), &Emu, Rate))
				{
					Emu = nullptr;
					error = std::string("game music: ") + failure;
					return false;
				}
				return true;
			}

			bool Start(int subsong, bool loop) override
			{
				std::lock_guard lock(Lock);
				Looping = loop;
				if (!StartTrack(subsong)) return false;
				Playing = true;
				return true;
			}

			bool SetSubsong(int subsong) override
			{
				std::lock_guard lock(Lock);
				return StartTrack(subsong);
			}

			bool Fill(void *buffer, int bytes) override
			{
				std::lock_guard lock(Lock);
				bytes &= ~3;
				if (!Playing)
				{
					memset(buffer, 0, size_t(bytes));
					return false;
				}
				// A looping track that has an end in its file starts again.
				if (gme_track_ended(Emu) && (!Looping || !StartTrack(Track)))
				{
					memset(buffer, 0, size_t(bytes));
					Playing = false;
					return false;
				}
				if (gme_play(Emu, bytes / 2, static_cast<short *>(buffer)) != nullptr)
				{
					memset(buffer, 0, size_t(bytes));
					Playing = false;
					return false;
				}
				return true;
			}

			void GetStreamInfo(KMusicStreamInfo &info) override
			{
				info.SampleRate = Rate;
				info.NumChannels = -2;
				info.BufferSize = StreamBufferBytes();
			}

			std::string Stats() const override
			{
				gme_type_t type = gme_type(Emu);
				return std::string("game music, ") + (type != nullptr ? gme_type_system(type) : "?") +
				       ", track " + std::to_string(Track + 1) + " of " +
				       std::to_string(gme_track_count(Emu)) + ", " + std::to_string(Rate) + " Hz";
			}

		private:
			// libgme emulates a VGM's chips at the clocks its header gives and resamples from
			// there: a damaged clock of hundreds of MHz makes every buffer take minutes, and one
			// of a few hundred Hz, or an SN76489 at 13 MHz, overruns its resampling buffer, which
			// it asserts (an abort). The chips it plays (SN76489, YM2413, YM2151 near 3.6 MHz,
			// YM2612 near 7.7 MHz) are held to their systems' ranges; 0 means no such chip, and
			// the top two bits of a clock are flags.
			static bool PlausibleClocks(const std::vector<uint8_t> &data)
			{
				if (data.size() < 0x34 || memcmp(data.data(), "Vgm ", 4) != 0) return true;
				// Each chip's clock field and the range its real systems run it in, with room.
				static const struct
				{
					size_t At;
					uint32_t Max;
				} chips[] = {{0x0C, 4500000}, {0x10, 4500000}, {0x2C, 8500000}, {0x30, 4500000}};
				for (const auto &chip : chips)
				{
					// A field of flags alone still makes libgme set the chip up, at a clock of 0.
					uint32_t raw = Le32(data, chip.At), clock = raw & 0x3FFFFFFF;
					if (raw != 0 && (clock < MinChipClock || clock > chip.Max)) return false;
				}
				return true;
			}
			static constexpr uint32_t MinChipClock = 1000000;

			// libgme's Game Boy player runs a GBS file's own code, and its processor crashes on a
			// jump or a call into memory it left unmapped, which any file's code can make; the
			// format is refused rather than run.
			static bool IsGbs(const std::vector<uint8_t> &d)
			{
				return d.size() >= 3 && memcmp(d.data(), "GBS", 3) == 0;
			}
			static bool IsHes(const std::vector<uint8_t> &d)
			{
				return d.size() >= 4 && memcmp(d.data(), "HESM", 4) == 0;
			}

			static uint32_t Le32(const std::vector<uint8_t> &d, size_t at)
			{
				return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
				       uint32_t(d[at + 3]) << 24;
			}

			// libgme's VGM player trusts the command stream: it reads sample data where a seek
			// puts it and walks past the file's end. A stream is passed on only when it holds
			// nothing but the commands that player knows, each inside the file, ends with the end
			// command, and keeps every sample read and seek inside its data blocks; the loop
			// point is the start of one of the commands before the end (the player goes on from
			// there, so a loop into unread bytes is as bad as unread bytes) and the tags' header
			// lies inside the file. A YM2612 write needs an FM clock: without one libgme writes
			// into a chip it never set up.
			static bool SafeVgmCommands(const std::vector<uint8_t> &d)
			{
				if (d.size() < 0x40 || memcmp(d.data(), "Vgm ", 4) != 0) return true;
				uint32_t version = Le32(d, 0x08);
				size_t start = 0x40;
				if (version >= 0x150 && Le32(d, 0x34) != 0) start = 0x34 + size_t(Le32(d, 0x34));
				uint32_t loop = Le32(d, 0x1C), tags = Le32(d, 0x14);
				if (tags != 0 && (0x14 + uint64_t(tags) + 12 > d.size())) return false;
				if (start >= d.size()) return false;
				const uint64_t loopAt = loop != 0 ? 0x1C + uint64_t(loop) : 0;
				bool loopOnACommand = loop == 0;
				const bool fm = (Le32(d, 0x10) | Le32(d, 0x2C)) != 0;
				uint64_t pcmSize = 0, pcmPos = 0;
				for (size_t p = start; p < d.size();)
				{
					uint8_t c = d[p];
					size_t length;
					if (c == 0x66) return loopOnACommand;
					if (p == loopAt) loopOnACommand = true;
					if (c == 0x4F || c == 0x50)
						length = 2;
					else if ((c == 0x52 || c == 0x53) && !fm)
						return false;
					else if ((c >= 0x51 && c <= 0x54) || c == 0x61)
						length = 3;
					else if (c == 0x62 || c == 0x63 || (c >= 0x70 && c <= 0x7F))
						length = 1;
					else if (c >= 0x80 && c <= 0x8F)
					{
						if (pcmPos >= pcmSize) return false;
						pcmPos++;
						length = 1;
					}
					else if (c == 0xE0)
					{
						if (p + 5 > d.size()) return false;
						pcmPos = Le32(d, p + 1);
						if (pcmPos > pcmSize) return false;
						length = 5;
					}
					else if (c == 0x67)
					{
						if (p + 7 > d.size() || d[p + 1] != 0x66) return false;
						uint32_t size = Le32(d, p + 3);
						if (d[p + 2] == 0) pcmSize += size;
						length = 7 + size_t(size);
					}
					else
						return false;
					if (length > d.size() - p) return false;
					p += length;
				}
				return false;
			}

			bool StartTrack(int track)
			{
				if (track < 0 || track >= gme_track_count(Emu))
				{
					SetError("no track " + std::to_string(track) + " in the song");
					return false;
				}
				if (const char *failure = gme_start_track(Emu, track))
				{
					SetError(std::string("game music: ") + failure);
					return false;
				}
				Track = track;
				gme_set_stereo_depth(Emu, std::clamp(double(FloatSetting(KEY_GME_STEREODEPTH)), 0.0, 1.0));
				if (!Looping)
				{
					gme_info_t *info = nullptr;
					int length = DefaultTrackMilliseconds;
					if (gme_track_info(Emu, &info, track) == nullptr && info != nullptr)
					{
						if (info->length > 0)
							length = info->length;
						else if (info->loop_length > 0)
							length = std::max(info->intro_length, 0) + info->loop_length * 2;
						gme_free_info(info);
					}
					gme_set_fade(Emu, length);
				}
				return true;
			}

			std::mutex Lock;
			Music_Emu *Emu = nullptr;
			int Rate = 44100;
			int Track = 0;
		};
	} // namespace

	bool IsGameMusic(const uint8_t *data, size_t size)
	{
		return size >= 4 && *gme_identify_header(data) != 0;
	}

	bool IsModule(const std::vector<uint8_t> &data)
	{
		return xmp_test_module_from_memory(data.data(), long(data.size()), nullptr) == 0;
	}

	Song *OpenModuleSong(const std::vector<uint8_t> &data, std::string &error)
	{
		// mod_preferred_player or $modplayer 1: libdumb, for the formats it reads.
		if (IntSetting(KEY_MODPLAYER) == 1)
		{
			auto *dumb = new DumbSong;
			if (dumb->Open(data)) return dumb;
			delete dumb;
		}
		auto *song = new ModuleSong;
		if (!song->Open(data, error))
		{
			delete song;
			return nullptr;
		}
		return song;
	}

	Song *OpenGameMusicSong(const std::vector<uint8_t> &data, std::string &error)
	{
		auto *song = new GameMusicSong;
		if (!song->Open(data, error))
		{
			delete song;
			return nullptr;
		}
		return song;
	}
} // namespace kmusic
