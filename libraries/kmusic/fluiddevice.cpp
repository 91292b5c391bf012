// The FluidSynth device: a synthesiser of libfluidsynth with a SoundFont 2 found through the
// engine's font readers, so every file a patch set names is read through them.
#include <cstring>
#include <fluidsynth.h>
#include <mutex>
#include <omp.h>

#include "kmusic/internal.h"

namespace kmusic
{
	namespace
	{
		// The font reader whose files FluidSynth's loader opens while a font loads. Fonts load on
		// the thread that makes the synthesiser, one at a time.
		std::mutex LoadLock;
		void *LoadingFont = nullptr;

		void *FontOpen(const char *filename)
		{
			const KMusicCallbacks &cb = Callbacks();
			if (LoadingFont != nullptr && cb.SF_OpenFile != nullptr)
			{
				return cb.SF_OpenFile(LoadingFont, filename);
			}
			return nullptr;
		}
		int FontRead(void *buf, fluid_long_long_t count, void *handle)
		{
			auto *reader = static_cast<KMusicCustomReader *>(handle);
			if (count < 0 || count > 0x7fffffff) return FLUID_FAILED;
			long got = reader->read(reader, buf, int32_t(count));
			return got == long(count) ? FLUID_OK : FLUID_FAILED;
		}
		int FontSeek(void *handle, fluid_long_long_t offset, int origin)
		{
			auto *reader = static_cast<KMusicCustomReader *>(handle);
			return reader->seek(reader, long(offset), origin) == 0 ? FLUID_OK : FLUID_FAILED;
		}
		fluid_long_long_t FontTell(void *handle)
		{
			auto *reader = static_cast<KMusicCustomReader *>(handle);
			return reader->tell(reader);
		}
		int FontClose(void *handle)
		{
			auto *reader = static_cast<KMusicCustomReader *>(handle);
			reader->close(reader);
			return FLUID_OK;
		}

		// FluidSynth reports through its own logger; the library's messages take its errors.
		void FluidLog(int level, const char *message, void *)
		{
			Message(level <= FLUID_ERR ? 50 : 5, std::string("FluidSynth: ") + message);
		}

		// The file named by a Timidity-style configuration line `soundfont "path"`.
		std::string FontFileOfConfig(const std::string &text)
		{
			size_t at = text.find("soundfont");
			if (at == std::string::npos) return "";
			size_t open = text.find('"', at);
			size_t close = open == std::string::npos ? open : text.find('"', open + 1);
			if (close == std::string::npos) return "";
			return text.substr(open + 1, close - open - 1);
		}

		std::string ReadAll(KMusicCustomReader *reader)
		{
			std::string text;
			char buf[1024];
			long n;
			while ((n = reader->read(reader, buf, sizeof(buf))) > 0 && text.size() < 65536)
				text.append(buf, size_t(n));
			reader->close(reader);
			return text;
		}

		class FluidSynthDevice : public MIDISynth
		{
		public:
			~FluidSynthDevice() override
			{
				if (Synth != nullptr) delete_fluid_synth(Synth);
				if (FluidSettings != nullptr) delete_fluid_settings(FluidSettings);
			}

			bool Open(const std::string &patchset, int rate)
			{
				static std::once_flag logs;
				std::call_once(
				    logs,
				    []
				    {
					    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
						    fluid_set_log_function(level, FluidLog, nullptr);
				    });
				Rate = rate;
				FluidSettings = new_fluid_settings();
				fluid_settings_setnum(FluidSettings, "synth.sample-rate", rate);
				fluid_settings_setnum(FluidSettings, "synth.gain", FloatSetting(KEY_FLUID_GAIN));
				fluid_settings_setint(FluidSettings, "synth.reverb.active",
				                      IntSetting(KEY_FLUID_REVERB) != 0);
				fluid_settings_setint(FluidSettings, "synth.chorus.active",
				                      IntSetting(KEY_FLUID_CHORUS) != 0);
				fluid_settings_setint(FluidSettings, "synth.polyphony", IntSetting(KEY_FLUID_VOICES));
				fluid_settings_setint(FluidSettings, "synth.cpu-cores", IntSetting(KEY_FLUID_THREADS));
				Synth = new_fluid_synth(FluidSettings);
				if (Synth == nullptr)
				{
					SetError("FluidSynth could not be started");
					return false;
				}
				fluid_synth_set_interp_method(Synth, -1, IntSetting(KEY_FLUID_INTERP));
				return LoadFont(patchset);
			}

			// FluidSynth loads a font's samples in an OpenMP loop across every core; its idle
			// workers spin, and on a busy machine (the game's own threads, a build) one load of a
			// small font took a quarter of a second and most of every core. A load on the calling
			// thread alone takes a few milliseconds.
			static int LoadOneThreaded(fluid_synth_t *synth, const char *file)
			{
				const int threads = omp_get_max_threads();
				omp_set_num_threads(1);
				const int id = fluid_synth_sfload(synth, file, 1);
				omp_set_num_threads(threads);
				return id;
			}

			bool LoadFont(const std::string &patchset)
			{
				const KMusicCallbacks &cb = Callbacks();
				std::lock_guard lock(LoadLock);
				if (cb.OpenSoundFont == nullptr)
				{
					// Without the engine's readers the name is a file on disk.
					if (LoadOneThreaded(Synth, patchset.c_str()) != FLUID_FAILED) return true;
					SetError("failed to load the SoundFont " + patchset);
					return false;
				}
				void *font = cb.OpenSoundFont(patchset.c_str(), KMUSIC_SF_SF2);
				if (font == nullptr)
				{
					SetError("no SoundFont found for \"" + patchset + "\"");
					return false;
				}
				std::string file;
				if (KMusicCustomReader *config = cb.SF_OpenFile(font, nullptr))
					file = FontFileOfConfig(ReadAll(config));
				if (file.empty())
				{
					cb.SF_Close(font);
					SetError("the SoundFont \"" + patchset + "\" names no file");
					return false;
				}
				fluid_sfloader_t *loader = new_fluid_defsfloader(FluidSettings);
				fluid_sfloader_set_callbacks(loader, FontOpen, FontRead, FontSeek, FontTell, FontClose);
				fluid_synth_add_sfloader(Synth, loader);
				LoadingFont = font;
				int id = LoadOneThreaded(Synth, file.c_str());
				LoadingFont = nullptr;
				cb.SF_Close(font);
				if (id == FLUID_FAILED)
				{
					SetError("failed to load the SoundFont " + file);
					return false;
				}
				return true;
			}

			void Event(uint8_t status, uint8_t a, uint8_t b) override
			{
				int channel = status & 15;
				switch (status & 0xF0)
				{
				case 0x80:
					fluid_synth_noteoff(Synth, channel, a);
					break;
				case 0x90:
					if (b == 0)
						fluid_synth_noteoff(Synth, channel, a);
					else
						fluid_synth_noteon(Synth, channel, a, b);
					break;
				case 0xA0:
					fluid_synth_key_pressure(Synth, channel, a, b);
					break;
				case 0xB0:
					fluid_synth_cc(Synth, channel, a, b);
					break;
				case 0xC0:
					fluid_synth_program_change(Synth, channel, a);
					break;
				case 0xD0:
					fluid_synth_channel_pressure(Synth, channel, a);
					break;
				case 0xE0:
					fluid_synth_pitch_bend(Synth, channel, a | (b << 7));
					break;
				default:
					break;
				}
			}

			void Render(float *out, int frames) override
			{
				if (frames > 0) fluid_synth_write_float(Synth, frames, out, 0, 2, out, 1, 2);
			}

			bool SettingChanged(int key) override
			{
				if (key == KEY_FLUID_GAIN)
				{
					fluid_synth_set_gain(Synth, FloatSetting(KEY_FLUID_GAIN));
					return true;
				}
				return false;
			}

			int SampleRate() const override { return Rate; }

		private:
			fluid_settings_t *FluidSettings = nullptr;
			fluid_synth_t *Synth = nullptr;
			int Rate = 44100;
		};
	} // namespace

	std::unique_ptr<MIDISynth> CreateFluidSynth(const std::string &patchset, int rate)
	{
		auto device = std::make_unique<FluidSynthDevice>();
		if (!device->Open(patchset, rate)) return nullptr;
		return device;
	}
} // namespace kmusic
