/*
 * Recognises MIDI data by its signature and turns it into lists of channel events timed in
 * seconds. MIDISource::Load is the way in: a MUS score is first rewritten as a Standard MIDI file,
 * so both kinds go through the same reader. That reader walks the track chunks, collects raw
 * events stamped in ticks, then sorts them and applies the tempo changes to get seconds. Failures
 * return false with a reason in the error argument, and a successful load leaves at least one
 * song, which the subsong lookup depends on.
 */
#include "kmusic/midisource.h"

#include <algorithm>
#include <cstring>

#include "kmusic/kmusic.h"

namespace kmusic
{
	// Recognising a format does not mean it can be loaded: the HMI, HMP and XMI kinds are told
	// apart here, but MIDISource::Load refuses them.
	int IdentifyMIDIType(const uint8_t *data, size_t size)
	{
		if (data == nullptr) return KMUSIC_MIDI_NONE;
		auto starts = [&](size_t at, const char *text)
		{
			size_t n = strlen(text);
			return size >= at + n && memcmp(data + at, text, n) == 0;
		};
		if (starts(0, "MThd")) return KMUSIC_MIDI_SMF;
		if (starts(0, "RIFF") && starts(8, "RMID")) return KMUSIC_MIDI_SMF;
		if (starts(0, "MUS\x1a")) return KMUSIC_MIDI_MUS;
		if (starts(0, "HMI-MIDISONG061595") || starts(0, "HMIMIDIP")) return starts(0, "HMIMIDIP") ? 4 : 3;
		if ((starts(0, "FORM") && starts(8, "XDIR")) || (starts(0, "CAT ") && starts(8, "XMID")))
			return KMUSIC_MIDI_XMI;
		return KMUSIC_MIDI_NONE;
	}

	// ---- MUS ----

	namespace
	{
		// Seven-bit groups are gathered lowest first and written highest first, with the top bit
		// set on all but the last: 200 becomes 0x81 0x48. Five bytes are enough for 32 bits.
		void PutVLQ(std::vector<uint8_t> &out, uint32_t value)
		{
			uint8_t bytes[5];
			int n = 0;
			do
			{
				bytes[n++] = uint8_t(value & 0x7f);
				value >>= 7;
			} while (value != 0 && n < 5);
			while (n > 1)
				out.push_back(bytes[--n] | 0x80);
			out.push_back(bytes[0]);
		}

		void PutBE32(std::vector<uint8_t> &out, uint32_t value)
		{
			for (int shift = 24; shift >= 0; shift -= 8)
				out.push_back(uint8_t(value >> shift));
		}

		// MUS channel 15 is percussion, MIDI channel 9; the channels above 8 move up by one to
		// make room for it.
		int MIDIChannelOfMUS(int channel)
		{
			if (channel == 15) return 9;
			return channel >= 9 ? channel + 1 : channel;
		}

		// Indexed by MUS controller number. Number 0 is a program change and is handled before the
		// lookup, so its entry is only a filler.
		constexpr uint8_t ControllerOfMUS[10] = {0, 0, 1, 7, 10, 11, 91, 93, 64, 67};
		// Indexed by MUS number less 10: 10 gives 120, all sound off, and 14 gives 121, reset all
		// controllers.
		constexpr uint8_t SystemOfMUS[5] = {120, 123, 126, 127, 121};
	} // namespace

	bool ConvertMUSToMIDI(const uint8_t *data, size_t size, std::vector<uint8_t> &out, std::string &error)
	{
		out.clear();
		if (size < 16 || memcmp(data, "MUS\x1a", 4) != 0)
		{
			error = "not a MUS score";
			return false;
		}
		size_t scoreLength = size_t(data[4] | (data[5] << 8));
		size_t scoreStart = size_t(data[6] | (data[7] << 8));
		if (scoreStart > size)
		{
			error = "MUS score starts beyond the data";
			return false;
		}
		// A score that claims more bytes than there are is read as far as the data goes.
		size_t end = std::min(size, scoreStart + scoreLength);

		std::vector<uint8_t> track;
		// 70 ticks a quarter note at 500000 microseconds a quarter: 140 ticks a second.
		const uint8_t tempo[] = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
		track.reserve(size * 2 + 64);
		for (uint8_t b : tempo)
			track.push_back(b);
		// A MUS note may leave out its volume and then takes the last one on its channel, 127
		// until one is given. The index is the MIDI channel, after mapping.
		uint8_t lastVolume[16];
		memset(lastVolume, 127, sizeof(lastVolume));
		uint32_t delay = 0;
		size_t pos = scoreStart;
		// delay gathers the ticks since the last event written. Only writing an event clears it,
		// so MUS events that produce nothing still pass their time on to the next one.
		auto event = [&](uint8_t status, int count, uint8_t a, uint8_t b)
		{
			PutVLQ(track, delay);
			delay = 0;
			track.push_back(status);
			track.push_back(a & 0x7f);
			if (count > 1) track.push_back(b & 0x7f);
		};
		bool finished = false;
		while (pos < end && !finished)
		{
			if (track.size() > MaxConvertedSize)
			{
				error = "the converted song is too large";
				return false;
			}
			uint8_t desc = data[pos++];
			// The low four bits are the channel, the next three the type, and the top bit says
			// that a delay follows the event.
			int type = (desc >> 4) & 7;
			int channel = MIDIChannelOfMUS(desc & 15);
			auto next = [&]() -> int { return pos < end ? data[pos++] : -1; };
			switch (type)
			{
			case 0:
			{
				int note = next();
				if (note < 0) break;
				event(uint8_t(0x80 | channel), 2, uint8_t(note), 64);
				break;
			}
			case 1:
			{
				int note = next();
				if (note < 0) break;
				if (note & 0x80)
				{
					int volume = next();
					if (volume < 0) break;
					lastVolume[channel] = uint8_t(volume & 0x7f);
				}
				event(uint8_t(0x90 | channel), 2, uint8_t(note), lastVolume[channel]);
				break;
			}
			case 2:
			{
				int bend = next();
				if (bend < 0) break;
				// The bend byte is scaled to MIDI's 14 bits: 128 becomes 8192, the centre, sent as
				// 0 and 64.
				int value = bend * 64;
				event(uint8_t(0xE0 | channel), 2, uint8_t(value & 0x7f), uint8_t(value >> 7));
				break;
			}
			case 3:
			{
				int number = next();
				if (number < 0) break;
				if (number >= 10 && number <= 14)
					event(uint8_t(0xB0 | channel), 2, SystemOfMUS[number - 10], 0);
				break;
			}
			case 4:
			{
				int number = next();
				int value = next();
				// If the number was missing, the value is missing too, so one check covers both.
				if (value < 0) break;
				if (number == 0)
					event(uint8_t(0xC0 | channel), 1, uint8_t(value), 0);
				else if (number < 10)
					event(uint8_t(0xB0 | channel), 2, ControllerOfMUS[number],
					      uint8_t(value > 127 ? 127 : value));
				break;
			}
			case 5:
				break;
			default:
				// Types 6 and 7 both end the score, and a delay after them is not read.
				finished = true;
				break;
			}
			if ((desc & 0x80) && !finished)
			{
				uint32_t time = 0;
				for (int i = 0; i < 4 && pos < end; i++)
				{
					uint8_t b = data[pos++];
					// Seven bits a byte, highest first: 0x81 0x0A is 1 * 128 + 10 = 138 ticks.
					time = (time << 7) | (b & 0x7f);
					if (!(b & 0x80)) break;
				}
				delay += time;
			}
		}
		// The ticks left over go before the end-of-track event, so a closing rest still counts in
		// the song's length.
		PutVLQ(track, delay);
		track.push_back(0xFF);
		track.push_back(0x2F);
		track.push_back(0x00);

		const uint8_t header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 70, 'M', 'T', 'r', 'k'};
		out.reserve(sizeof(header) + 4 + track.size());
		for (uint8_t b : header)
			out.push_back(b);
		PutBE32(out, uint32_t(track.size()));
		for (uint8_t b : track)
			out.push_back(b);
		return true;
	}

	// ---- Standard MIDI files ----

	namespace
	{
		struct RawEvent
		{
			uint64_t Tick;
			uint32_t Order; // track order then place in the track, for a stable merge
			uint8_t Status, Data1, Data2;
			uint32_t Tempo; // for tempo events (Status 0xFF)
		};

		// Appends to events, so several tracks can share one list. A track that stops without an
		// end event is accepted, and errors are kept for items cut off or malformed inside it.
		// Running status is set by channel messages alone; meta and system-exclusive events leave
		// it unchanged.
		bool ReadTrack(const uint8_t *p, size_t length, uint32_t trackIndex, std::vector<RawEvent> &events,
		               std::string &error)
		{
			size_t pos = 0;
			uint64_t tick = 0;
			uint8_t running = 0;
			uint32_t order = 0;
			auto vlq = [&](uint32_t &value) -> bool
			{
				value = 0;
				for (int i = 0; i < 4; i++)
				{
					if (pos >= length) return false;
					uint8_t b = p[pos++];
					value = (value << 7) | (b & 0x7f);
					if (!(b & 0x80)) return true;
				}
				return false;
			};
			while (pos < length)
			{
				uint32_t delta;
				if (!vlq(delta))
				{
					error = "bad variable-length number";
					return false;
				}
				tick += delta;
				if (pos >= length) break;
				uint8_t status = p[pos];
				if (status & 0x80)
					pos++;
				else if (running == 0)
				{
					error = "running status without a status";
					return false;
				}
				else
					status = running;

				if (status == 0xFF)
				{
					if (pos >= length) break;
					uint8_t type = p[pos++];
					uint32_t len;
					// pos never passes length, so the subtraction cannot wrap round.
					if (!vlq(len) || len > length - pos)
					{
						error = "meta event beyond the track";
						return false;
					}
					if (type == 0x2F)
					{
						// The end of the track counts for the song's length.
						events.push_back({tick, (trackIndex << 24) | order++, 0xFE, 0, 0, 0});
						return true;
					}
					if (type == 0x51 && len >= 3)
					{
						uint32_t tempo = uint32_t(p[pos] << 16 | p[pos + 1] << 8 | p[pos + 2]);
						// A tempo of 0 would stop time; it is passed over.
						if (tempo != 0)
						{
							events.push_back({tick, (trackIndex << 24) | order++, 0xFF, 0, 0, tempo});
						}
					}
					pos += len;
					continue;
				}
				if (status == 0xF0 || status == 0xF7)
				{
					uint32_t len;
					if (!vlq(len) || len > length - pos)
					{
						error = "system-exclusive event beyond the track";
						return false;
					}
					pos += len;
					continue;
				}
				if (status >= 0xF0)
				{
					// Other system messages carry no data in a file; they are skipped.
					continue;
				}
				running = status;
				// Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other
				// channel messages two.
				int count = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
				if (pos + size_t(count) > length)
				{
					error = "channel event beyond the track";
					return false;
				}
				uint8_t a = p[pos++] & 0x7f;
				uint8_t b = count > 1 ? (p[pos++] & 0x7f) : 0;
				if (events.size() >= MaxEvents)
				{
					error = "too many events";
					return false;
				}
				events.push_back({tick, (trackIndex << 24) | order++, status, a, b, 0});
			}
			return true;
		}

		MIDITrackSong TimeEvents(std::vector<RawEvent> &raw, int division)
		{
			// Ticks alone would not settle events at the same moment; Order keeps a program change
			// ahead of the note written after it.
			std::stable_sort(raw.begin(), raw.end(),
			                 [](const RawEvent &x, const RawEvent &y)
			                 { return x.Tick != y.Tick ? x.Tick < y.Tick : x.Order < y.Order; });
			MIDITrackSong song;
			song.Events.reserve(raw.size());
			double seconds = 0;
			uint64_t lastTick = 0;
			double secondsPerTick;
			bool smpte = division < 0;
			if (smpte)
			{
				// The high byte is the negated frame rate, the low byte the ticks a frame: 0xE728
				// is 25 frames of 40 ticks, 0.001 s a tick. A negative division has its top bit
				// set, so frames is at least 1.
				int frames = -(int8_t(division >> 8));
				double fps = frames == 29 ? 29.97 : frames;
				int perFrame = division & 0xff;
				secondsPerTick = 1.0 / (fps * (perFrame > 0 ? perFrame : 1));
			}
			else
			{
				secondsPerTick = 0.5 / (division > 0 ? division : 96);
			}
			for (const RawEvent &e : raw)
			{
				// The time since the last event is counted at the old tempo before a new one takes
				// effect. With 96 ticks a quarter, tick 96 falls at 0.5 s; a tempo of 1000000
				// there puts tick 192 at 1.5 s.
				seconds += double(e.Tick - lastTick) * secondsPerTick;
				lastTick = e.Tick;
				// An end marker has moved the time on but is not played, so Length reaches the end
				// of the longest track.
				if (e.Status == 0xFE) continue;
				if (e.Status == 0xFF)
				{
					if (!smpte) secondsPerTick = e.Tempo / 1e6 / (division > 0 ? division : 96);
					continue;
				}
				song.Events.push_back({seconds, e.Status, e.Data1, e.Data2});
			}
			song.Length = seconds;
			return song;
		}
	} // namespace

	bool ReadSMF(const uint8_t *data, size_t size, std::vector<MIDITrackSong> &songs, std::string &error)
	{
		songs.clear();
		// A RIFF MIDI file holds the Standard MIDI file in its "data" chunk.
		if (size >= 20 && memcmp(data, "RIFF", 4) == 0 && memcmp(data + 8, "RMID", 4) == 0)
		{
			size_t pos = 12;
			while (pos + 8 <= size)
			{
				uint32_t len = uint32_t(data[pos + 4] | data[pos + 5] << 8 | data[pos + 6] << 16 |
				                        uint32_t(data[pos + 7]) << 24);
				if (memcmp(data + pos, "data", 4) == 0)
				{
					size_t body = pos + 8;
					return ReadSMF(data + body, std::min<size_t>(len, size - body), songs, error);
				}
				if (len > size - pos - 8) break;
				// RIFF chunks are padded to an even length, so a 5-byte chunk takes 6 after its
				// 8-byte head.
				pos += 8 + len + (len & 1);
			}
			error = "RIFF MIDI without data";
			return false;
		}
		auto be32 = [&](size_t at)
		{
			return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 |
			       data[at + 3];
		};
		if (size < 14 || memcmp(data, "MThd", 4) != 0 || be32(4) < 6)
		{
			error = "not a Standard MIDI file";
			return false;
		}
		int format = data[8] << 8 | data[9];
		int division = int16_t(data[12] << 8 | data[13]);
		if (format > 2)
		{
			error = "unknown Standard MIDI file format";
			return false;
		}
		size_t headerLength = be32(4);
		if (headerLength > size - 8)
		{
			error = "header beyond the data";
			return false;
		}
		// A header longer than 6 bytes is stepped over whole. Its track count is not used: chunks
		// are read until the data runs out, and those other than MTrk are skipped.
		size_t pos = 8 + headerLength;
		std::vector<RawEvent> merged;
		uint32_t trackIndex = 0;
		while (pos + 8 <= size)
		{
			size_t length = be32(pos + 4);
			size_t body = pos + 8;
			// A track longer than the data is read as far as the data goes.
			if (length > size - body) length = size - body;
			if (memcmp(data + pos, "MTrk", 4) == 0)
			{
				std::vector<RawEvent> events;
				// Format 2 tracks are separate songs, each with its own tempo; in the other
				// formats they share one list, so a tempo in any track times them all.
				std::vector<RawEvent> &target = format == 2 ? events : merged;
				if (!ReadTrack(data + body, length, trackIndex & 0xff, target, error)) return false;
				if (merged.size() > MaxEvents)
				{
					error = "too many events";
					return false;
				}
				if (format == 2) songs.push_back(TimeEvents(events, division));
				trackIndex++;
			}
			pos = body + length;
		}
		// Formats 0 and 1 give one song even if no track was found, so the check below can only
		// fail for format 2.
		if (format != 2) songs.push_back(TimeEvents(merged, division));
		if (songs.empty())
		{
			error = "no tracks";
			return false;
		}
		return true;
	}

	// The type is taken from the caller, not detected from the data. Smf keeps the whole file,
	// converted or copied, after it has been read.
	bool MIDISource::Load(const uint8_t *data, size_t size, int type, std::string &error)
	{
		if (type == KMUSIC_MIDI_MUS)
		{
			if (!ConvertMUSToMIDI(data, size, Smf, error)) return false;
		}
		else if (type == KMUSIC_MIDI_SMF)
		{
			Smf.assign(data, data + size);
		}
		else
		{
			error = "unsupported MIDI format";
			return false;
		}
		return ReadSMF(Smf.data(), Smf.size(), Tracks, error);
	}

	const MIDITrackSong &MIDISource::Song(int subsong) const
	{
		// Needs a successful Load first, since the fallback assumes that Tracks is not empty.
		if (subsong < 0 || size_t(subsong) >= Tracks.size()) return Tracks[0];
		return Tracks[size_t(subsong)];
	}
} // namespace kmusic
