// The WildMidi device: libwildmidi's own sequencer and patch synthesis over a Timidity
// configuration. Its configuration and patch files are read through the engine's font readers.
// WildMidi keeps one configuration and rate for the whole process, so a song with another one
// starts the library again.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sndfile.h>
#include <wildmidi_lib.h>

#include "kmusic/internal.h"

namespace kmusic
{
	namespace
	{
		std::mutex WildLock;
		// The font WildMidi reads through while it runs on it: it loads a song's patches when the
		// song is opened, long after it read the configuration.
		void *ReadingFont = nullptr;
		void (*CloseReadingFont)(void *) = nullptr;
		// WildMidi is given the font's configuration under a name without a folder, so that the
		// files it names come to the font's reader as it wrote them, relative to the font: a
		// folder's, a zip's or a lump's patches alike.
		const char *const ConfigName = "timidity.cfg";
		bool ConfigPending = false;
		// A configuration made here (the GUS device's instrument map) that WildMidi reads in place
		// of the patch set's own.
		std::string GeneratedConfig;
		std::string OpenConfig;
		int OpenRate = 0;

		void ReadAllInto(KMusicCustomReader *reader, std::string &data)
		{
			char buf[65536];
			long n;
			while ((n = reader->read(reader, buf, sizeof(buf))) > 0 && data.size() < (64u << 20))
				data.append(buf, size_t(n));
			reader->close(reader);
		}

		// Whole files for WildMidi, one byte longer than the file as it asks.
		void *AllocateFile(const char *name, uint32_t *size)
		{
			const KMusicCallbacks &cb = Callbacks();
			const bool config = ConfigPending && strcmp(name, ConfigName) == 0;
			if (config) ConfigPending = false;
			std::string data;
			if (config && !GeneratedConfig.empty())
				data = GeneratedConfig;
			else if (ReadingFont == nullptr)
			{
				// Without the engine's readers, the files a generated configuration names are on disk.
				FILE *f = GeneratedConfig.empty() ? nullptr : fopen(name, "rb");
				if (f == nullptr) return nullptr;
				char buf[65536];
				size_t n;
				while ((n = fread(buf, 1, sizeof(buf), f)) > 0 && data.size() < (64u << 20))
					data.append(buf, n);
				fclose(f);
			}
			else
			{
				KMusicCustomReader *reader = cb.SF_OpenFile != nullptr
				                                 ? cb.SF_OpenFile(ReadingFont, config ? nullptr : name)
				                                 : nullptr;
				if (reader == nullptr) return nullptr;
				ReadAllInto(reader, data);
			}
			auto *out = static_cast<char *>(malloc(data.size() + 1));
			if (out == nullptr) return nullptr;
			memcpy(out, data.data(), data.size());
			out[data.size()] = 0;
			*size = uint32_t(data.size());
			return out;
		}

		void FreeFile(void *p)
		{
			free(p);
		}

		// The library started on the configuration; false with the error set.
		bool StartWildMidi(const std::string &config, int rate, const std::string &generated)
		{
			if (OpenRate == rate && OpenConfig == config && GeneratedConfig == generated) return true;
			if (OpenRate != 0) WildMidi_Shutdown();
			OpenRate = 0;
			const KMusicCallbacks &cb = Callbacks();
			if (ReadingFont != nullptr && CloseReadingFont != nullptr) CloseReadingFont(ReadingFont);
			ReadingFont = nullptr;
			GeneratedConfig = generated;
			uint16_t options = IntSetting(41) ? WM_MO_ENHANCED_RESAMPLING : 0;
			if (IntSetting(40)) options |= WM_MO_REVERB;
			if (cb.OpenSoundFont == nullptr && !generated.empty())
			{
				static _WM_VIO disk = {AllocateFile, FreeFile};
				ConfigPending = true;
				const int result = WildMidi_InitVIO(&disk, ConfigName, uint16_t(rate), options);
				ConfigPending = false;
				if (result == -1)
				{
					const char *error = WildMidi_GetError();
					SetError(std::string("WildMidi: ") + (error != nullptr ? error : "cannot start"));
					WildMidi_ClearError();
					GeneratedConfig.clear();
					return false;
				}
				WildMidi_MasterVolume(100);
				OpenConfig = config;
				OpenRate = rate;
				return true;
			}
			if (cb.OpenSoundFont == nullptr)
			{
				// Without the engine's readers the configuration is a file on disk.
				if (WildMidi_Init(config.c_str(), uint16_t(rate), options) == -1)
				{
					SetError("WildMidi cannot start on " + config);
					WildMidi_ClearError();
					return false;
				}
				WildMidi_MasterVolume(100);
				OpenConfig = config;
				OpenRate = rate;
				return true;
			}
			void *font = cb.OpenSoundFont(config.c_str(), KMUSIC_SF_GUS);
			if (font == nullptr)
			{
				SetError("no patch set found for \"" + config + "\"");
				return false;
			}
			static _WM_VIO vio = {AllocateFile, FreeFile};
			ReadingFont = font;
			CloseReadingFont = cb.SF_Close;
			ConfigPending = true;
			int result = WildMidi_InitVIO(&vio, ConfigName, uint16_t(rate), options);
			ConfigPending = false;
			if (result == -1)
			{
				ReadingFont = nullptr;
				GeneratedConfig.clear();
				cb.SF_Close(font);
				const char *error = WildMidi_GetError();
				SetError(std::string("WildMidi: ") + (error != nullptr ? error : "cannot start"));
				WildMidi_ClearError();
				return false;
			}
			// WildMidi's own player's level.
			WildMidi_MasterVolume(100);
			OpenConfig = config;
			OpenRate = rate;
			return true;
		}

		class WildMidiSong : public Song
		{
		public:
			~WildMidiSong() override
			{
				std::lock_guard lock(WildLock);
				if (Handle != nullptr) WildMidi_Close(Handle);
			}

			bool Open(std::vector<uint8_t> &&smf, const std::string &config, int rate,
			          const std::string &generated)
			{
				std::lock_guard lock(WildLock);
				Smf = std::move(smf);
				Rate = rate;
				if (!StartWildMidi(config, rate, generated)) return false;
				Handle = WildMidi_OpenBuffer(Smf.data(), uint32_t(Smf.size()));
				if (Handle == nullptr)
				{
					const char *error = WildMidi_GetError();
					SetError(std::string("WildMidi: ") + (error != nullptr ? error : "cannot read the song"));
					WildMidi_ClearError();
					return false;
				}
				return true;
			}

			bool Start(int, bool loop) override
			{
				std::lock_guard lock(WildLock);
				if (Played && !Rewind()) return false;
				Played = true;
				Looping = loop;
				Playing = true;
				return true;
			}

			// 16-bit stereo.
			bool Fill(void *buffer, int bytes) override
			{
				std::lock_guard lock(WildLock);
				auto *out = static_cast<int8_t *>(buffer);
				int done = 0;
				bool wrapped = false;
				while (Playing && done < bytes)
				{
					int got = WildMidi_GetOutput(Handle, out + done, uint32_t(bytes - done));
					if (got > 0)
					{
						done += got;
						wrapped = false;
						continue;
					}
					if (!Looping || wrapped)
					{
						Playing = false;
						break;
					}
					if (!Rewind())
					{
						Playing = false;
						break;
					}
					wrapped = true;
				}
				if (done < bytes) memset(out + done, 0, size_t(bytes - done));
				return done > 0;
			}

			void GetStreamInfo(KMusicStreamInfo &info) override
			{
				info.SampleRate = Rate;
				info.NumChannels = -2;
				info.BufferSize = std::clamp(IntSetting(KEY_STREAMBUFFERSIZE), 16, 1024) * 1024 / 2;
			}
			bool IsMIDI() const override { return true; }
			int Device() const override { return KMUSIC_DEV_WILDMIDI; }
			std::string Stats() const override { return "WildMidi, " + OpenConfig; }

		private:
			// Back to the start by opening the song again: WildMidi's seek to 0 drops the events
			// at 0, the first notes of most songs, so a looped song would lose them every time.
			bool Rewind()
			{
				if (Handle != nullptr) WildMidi_Close(Handle);
				Handle = WildMidi_OpenBuffer(Smf.data(), uint32_t(Smf.size()));
				return Handle != nullptr;
			}

			std::vector<uint8_t> Smf;
			midi *Handle = nullptr;
			bool Played = false;
			int Rate = 44100;
		};

		std::string ConfigOf(const std::string &config)
		{
			if (!config.empty()) return config;
			const std::string &setting = StringSetting(KEY_WILDMIDI_CONFIG);
			return setting.empty() ? "/etc/timidity/freepats.cfg" : setting;
		}
	} // namespace

	Song *OpenWildMidiSong(const std::vector<uint8_t> &smf, const std::string &config, int rate,
	                       std::string &error, const std::string &generated)
	{
		auto *song = new WildMidiSong;
		if (!song->Open(std::vector<uint8_t>(smf), ConfigOf(config), rate, generated))
		{
			error = KMusic_GetLastError();
			delete song;
			return nullptr;
		}
		return song;
	}

	bool WriteSongWave(Song &song, const char *file, int rate)
	{
		SF_INFO info = {};
		info.samplerate = rate;
		info.channels = 2;
		info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
		SNDFILE *out = sf_open(file, SFM_WRITE, &info);
		if (out == nullptr)
		{
			SetError(std::string("cannot write ") + file);
			return false;
		}
		song.Start(0, false);
		std::vector<int16_t> buffer(8192);
		while (song.Fill(buffer.data(), int(buffer.size() * 2)))
			sf_writef_short(out, buffer.data(), sf_count_t(buffer.size() / 2));
		sf_close(out);
		return true;
	}
} // namespace kmusic
