// MIDI sources: Standard MIDI files read into timed channel events, and MUS scores translated
// into Standard MIDI files first. Everything read stays inside the data it was given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kmusic
{
	struct MIDIEvent
	{
		double Seconds; // from the start of the song
		uint8_t Status; // a channel message: 0x80-0xEF
		uint8_t Data1, Data2;
	};

	// One playable song: its events in time order.
	struct MIDITrackSong
	{
		std::vector<MIDIEvent> Events;
		double Length = 0;
	};

	// The largest Standard MIDI file a MUS score may turn into.
	constexpr size_t MaxConvertedSize = 4u << 20;
	// The most events one song may hold.
	constexpr size_t MaxEvents = 8u << 20;

	int IdentifyMIDIType(const uint8_t *data, size_t size);

	// The MUS score as a type-0 Standard MIDI file at 140 ticks a second; false with a reason when
	// the score is not MUS or its output would be too large.
	bool ConvertMUSToMIDI(const uint8_t *data, size_t size, std::vector<uint8_t> &out, std::string &error);

	// Reads a Standard MIDI file: one song for types 0 and 1, one per track for type 2.
	bool ReadSMF(const uint8_t *data, size_t size, std::vector<MIDITrackSong> &songs, std::string &error);

	class MIDISource
	{
	public:
		bool Load(const uint8_t *data, size_t size, int type, std::string &error);
		const std::vector<uint8_t> &SMF() const { return Smf; }
		const std::vector<MIDITrackSong> &Songs() const { return Tracks; }
		// The song of a subsong number; out-of-range numbers give the first.
		const MIDITrackSong &Song(int subsong) const;

	private:
		std::vector<uint8_t> Smf;
		std::vector<MIDITrackSong> Tracks;
	};
} // namespace kmusic
