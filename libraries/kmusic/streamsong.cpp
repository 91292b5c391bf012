// Streamed songs and sound decoders over libsndfile (WAV, FLAC, Ogg Vorbis, MP3 and the rest of
// what it reads), from memory. A song loops from its LOOP_START tag, without a gap: the fill that
// reaches the end goes on from the loop point in the same buffer.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <cstring>
#include <sndfile.h>

#include "kmusic/internal.h"

namespace kmusic
{
	namespace
	{
		// A read position over bytes owned elsewhere, with Pos kept between 0 and Size. libsndfile
		// holds a pointer to this struct, so both it and the bytes must stay in place until
		// sf_close.
		struct MemoryFile
		{
			const uint8_t *Data;
			sf_count_t Size;
			sf_count_t Pos = 0;
		};

		sf_count_t MemLength(void *user)
		{
			return static_cast<MemoryFile *>(user)->Size;
		}
		sf_count_t MemSeek(sf_count_t offset, int whence, void *user)
		{
			auto *f = static_cast<MemoryFile *>(user);
			sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->Pos : f->Size;
			sf_count_t pos = base + offset;
			// A refused seek leaves the position as it was. Seeking to exactly the end is allowed,
			// and the next read then returns 0.
			if (pos < 0 || pos > f->Size) return -1;
			f->Pos = pos;
			return pos;
		}
		sf_count_t MemRead(void *ptr, sf_count_t count, void *user)
		{
			auto *f = static_cast<MemoryFile *>(user);
			// Near the end this gives a short count, which libsndfile takes as the end of the
			// data.
			sf_count_t n = std::clamp<sf_count_t>(f->Size - f->Pos, 0, count);
			if (n > 0) memcpy(ptr, f->Data + f->Pos, size_t(n));
			f->Pos += n;
			return n;
		}
		sf_count_t MemWrite(const void *, sf_count_t, void *)
		{
			return 0;
		}
		sf_count_t MemTell(void *user)
		{
			return static_cast<MemoryFile *>(user)->Pos;
		}
		SF_VIRTUAL_IO MemoryIO = {MemLength, MemSeek, MemRead, MemWrite, MemTell};

		// The number after a tag "NAME=" (any case), searched in the file's metadata area.
		bool FindTag(const uint8_t *data, size_t size, const char *name, uint32_t &value)
		{
			// The name must be given in capitals, since just the file's bytes are converted before
			// comparing.
			size_t n = strlen(name);
			size_t limit = std::min<size_t>(size, 1u << 20);
			for (size_t i = 0; i + n < limit; i++)
			{
				size_t k = 0;
				while (k < n && toupper(data[i + k]) == name[k])
					k++;
				if (k < n || data[i + n] != '=') continue;
				size_t p = i + n + 1;
				// A tag without a digit after the "=" is passed over and the search goes on.
				if (p >= limit || !isdigit(data[p])) continue;
				uint64_t v = 0;
				// Stopping once v reaches the 32-bit limit keeps long digit strings from
				// overflowing the 64-bit sum; the result is then capped. value is left untouched
				// when no tag is found.
				while (p < limit && isdigit(data[p]) && v < 0xffffffffu)
					v = v * 10 + uint64_t(data[p++] - '0');
				value = uint32_t(std::min<uint64_t>(v, 0xffffffffu));
				return true;
			}
			return false;
		}

		class StreamSong : public Song
		{
		public:
			~StreamSong() override
			{
				// Runs before the members are destroyed, so Memory and Data are still valid while
				// libsndfile closes.
				if (File != nullptr) sf_close(File);
			}

			bool Open(std::vector<uint8_t> &&data, std::string &error)
			{
				// The bytes move into the member first, because Memory and the open file point
				// into them from here on.
				Data = std::move(data);
				Memory = {Data.data(), sf_count_t(Data.size())};
				File = sf_open_virtual(&MemoryIO, SFM_READ, &Info, &Memory);
				if (File == nullptr)
				{
					error = "unknown song format";
					return false;
				}
				// File stays open on this path; the destructor closes it.
				if (Info.channels < 1 || Info.channels > 2 || Info.samplerate <= 0)
				{
					error = "unsupported channel count or sample rate";
					return false;
				}
				bool startGiven = false, endGiven = false;
				uint32_t start = 0, end = 0;
				FindLoopTags(Data.data(), Data.size(), &start, &startGiven, &end, &endGiven);
				// A start outside the file becomes 0, and an end that is not after the start, or
				// lies past the file, becomes the file's length. With 1000 frames, start 200 and
				// end 150 loop from 200 to 1000. LoopEnd itself is not played.
				LoopStart = startGiven && sf_count_t(start) < Info.frames ? sf_count_t(start) : 0;
				LoopEnd = endGiven && sf_count_t(end) > LoopStart && sf_count_t(end) <= Info.frames
				              ? sf_count_t(end)
				              : Info.frames;
				return true;
			}

			bool Start(int, bool loop) override
			{
				if (sf_seek(File, 0, SEEK_SET) < 0) return false;
				Position = 0;
				Looping = loop;
				Playing = true;
				return true;
			}

			bool Fill(void *buffer, int bytes) override
			{
				auto *out = static_cast<float *>(buffer);
				sf_count_t frames = bytes / int(sizeof(float) * size_t(Info.channels));
				sf_count_t done = 0;
				bool wrapped = false;
				while (Playing && done < frames)
				{
					sf_count_t want = frames - done;
					// Stops the read at the loop end, so that frames after it are never heard
					// while looping.
					if (Looping) want = std::min(want, LoopEnd - Position);
					sf_count_t got = want > 0 ? sf_readf_float(File, out + done * Info.channels, want) : 0;
					done += got;
					Position += got;
					if (got < want || (Looping && Position >= LoopEnd))
					{
						// Two empty reads in a row, with a jump to the loop point between them,
						// mean that nothing can be decoded there; without the wrapped test this
						// loop would never end.
						if (!Looping || (got == 0 && wrapped) || sf_seek(File, LoopStart, SEEK_SET) < 0)
						{
							Playing = false;
							break;
						}
						Position = LoopStart;
						wrapped = got == 0;
					}
				}
				// A song that ends inside the buffer is padded with silence. That call still
				// returns true, and the next one, with nothing decoded, returns false.
				if (done < frames)
					memset(out + done * Info.channels, 0,
					       size_t(frames - done) * sizeof(float) * size_t(Info.channels));
				return done > 0;
			}

			void GetStreamInfo(KMusicStreamInfo &info) override
			{
				info.SampleRate = Info.samplerate;
				info.NumChannels = Info.channels;
				// Mono gets half the bytes of stereo, so both cover the same time: a setting of 64
				// gives 65536 bytes for stereo and 32768 for mono.
				info.BufferSize =
				    std::clamp(IntSetting(KEY_STREAMBUFFERSIZE), 16, 1024) * 1024 / (3 - Info.channels);
			}

			std::string Stats() const override
			{
				return "stream, " + std::to_string(Info.samplerate) + " Hz, " +
				       std::to_string(Info.channels) + " channel(s), loop from " + std::to_string(LoopStart);
			}

		private:
			std::vector<uint8_t> Data;
			MemoryFile Memory{nullptr, 0};
			SNDFILE *File = nullptr;
			SF_INFO Info = {};
			sf_count_t LoopStart = 0, LoopEnd = 0, Position = 0;
		};
	} // namespace

	// Opens the data merely to see whether libsndfile knows the format. StreamSong::Open can still
	// refuse it, for instance for having six channels.
	bool IsStreamedAudio(const std::vector<uint8_t> &data)
	{
		MemoryFile memory{data.data(), sf_count_t(data.size())};
		SF_INFO info = {};
		SNDFILE *file = sf_open_virtual(&MemoryIO, SFM_READ, &info, &memory);
		if (file == nullptr) return false;
		sf_close(file);
		return true;
	}

	Song *OpenStreamSong(std::vector<uint8_t> &&data, std::string &error)
	{
		auto *song = new StreamSong;
		// The vector is moved from even when opening fails, so the caller cannot go on using its
		// contents. On success the caller owns the song.
		if (!song->Open(std::move(data), error))
		{
			delete song;
			return nullptr;
		}
		return song;
	}
} // namespace kmusic

// Borrows the sound's bytes instead of copying them, so the caller must keep them until
// SoundDecoder_Close.
struct KMusicDecoderRecord
{
	kmusic::MemoryFile Memory{nullptr, 0};
	SNDFILE *File = nullptr;
	SF_INFO Info = {};
};

extern "C"
{
	// Reports the tags as written, in sample frames, without checking them against the sound's
	// length; a value not given is set to 0.
	void FindLoopTags(const uint8_t *data, size_t size, uint32_t *start, bool *startGiven, uint32_t *end,
	                  bool *endGiven)
	{
		uint32_t value = 0, length = 0;
		*startGiven = kmusic::FindTag(data, size, "LOOP_START", value) ||
		              kmusic::FindTag(data, size, "LOOPSTART", value);
		*start = *startGiven ? value : 0;
		*endGiven =
		    kmusic::FindTag(data, size, "LOOP_END", value) || kmusic::FindTag(data, size, "LOOPEND", value);
		// A length counts only when no end tag exists. Start 1000 and length 5000 give the end
		// 6000.
		if (!*endGiven && kmusic::FindTag(data, size, "LOOPLENGTH", length))
		{
			*endGiven = true;
			value = *start + length;
		}
		*end = *endGiven ? value : 0;
	}

	KMusicDecoder CreateDecoder(const uint8_t *data, size_t size, bool)
	{
		auto *decoder = new KMusicDecoderRecord;
		decoder->Memory = {data, sf_count_t(size)};
		decoder->File = sf_open_virtual(&kmusic::MemoryIO, SFM_READ, &decoder->Info, &decoder->Memory);
		if (decoder->File == nullptr || decoder->Info.channels < 1 || decoder->Info.channels > 2)
		{
			if (decoder->File != nullptr) sf_close(decoder->File);
			delete decoder;
			return nullptr;
		}
		return decoder;
	}

	void SoundDecoder_GetInfo(KMusicDecoder decoder, int *samplerate, int *channels, int *type)
	{
		*samplerate = decoder->Info.samplerate;
		*channels = decoder->Info.channels - 1;
		*type = 1;
	}

	// Returns the number of bytes written, in whole frames; 0 means the end. A length that is no
	// multiple of the frame size is rounded down.
	size_t SoundDecoder_Read(KMusicDecoder decoder, void *buffer, size_t length)
	{
		// Read as floats and clipped here: lossy decoders overshoot full scale, and libsndfile's own
		// conversion to 16 bits wraps such samples round to the other extreme (a full-scale click).
		// The scale of 32768 gives 16-bit files back exactly.
		sf_count_t items = sf_count_t(length / 2) / decoder->Info.channels * decoder->Info.channels;
		auto *out = static_cast<int16_t *>(buffer);
		float chunk[4096];
		sf_count_t done = 0;
		while (done < items)
		{
			sf_count_t want = std::min<sf_count_t>(items - done, sf_count_t(std::size(chunk)) / 2 * 2);
			// sf_read_float needs a count divisible by the channel count.
			want -= want % decoder->Info.channels;
			if (want <= 0) break;
			sf_count_t got = sf_read_float(decoder->File, chunk, want);
			for (sf_count_t i = 0; i < got; i++)
				out[done + i] = int16_t(std::clamp(std::lrint(double(chunk[i]) * 32768.0), -32768L, 32767L));
			if (got <= 0) break;
			done += got;
			// A short read means the sound has ended, so another attempt is pointless.
			if (got < want) break;
		}
		return size_t(done) * 2;
	}

	void SoundDecoder_Close(KMusicDecoder decoder)
	{
		if (decoder == nullptr) return;
		// Closed before the record is deleted, as the open file still refers to its Memory.
		if (decoder->File != nullptr) sf_close(decoder->File);
		delete decoder;
	}
}
