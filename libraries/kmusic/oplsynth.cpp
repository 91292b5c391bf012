// The OPL device: our own MIDI player driving emulated Yamaha OPL chips (libadplug's MAME, DOSBox
// and Nuked cores), with the instruments of the game's GENMIDI lump. Each chip is an emulator of
// its own; an OPL3 core gives 18 two-operator voices a chip and pans with its left and right
// output bits, the MAME core is an OPL2 of 9 voices with one output.
#include <adplug/emuopl.h>
#include <adplug/nemuopl.h>
#include <adplug/wemuopl.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

#include "kmusic/internal.h"

namespace kmusic
{
	namespace
	{
		// One operator's registers as GENMIDI keeps them.
		struct OPLOperator
		{
			uint8_t Characteristic, Attack, Sustain, Waveform, KeyScale, Level;
		};

		// Voice k of a record starts at byte 4 + 16k: six modulator bytes, the feedback byte, six
		// carrier bytes, one byte that is skipped, then the signed note offset in two bytes.
		struct OPLVoiceData
		{
			OPLOperator Modulator;
			uint8_t Feedback;
			OPLOperator Carrier;
			int16_t NoteOffset;
		};

		struct OPLInstrument
		{
			uint16_t Flags;
			uint8_t FineTune, FixedNote;
			OPLVoiceData Voices[2];
		};

		constexpr int GenMidiInstruments = 175;
		// Four header bytes plus two voices of 16 bytes each.
		constexpr size_t GenMidiRecord = 36;
		enum
		{
			GENMIDI_FIXED_PITCH = 1,
			GENMIDI_DOUBLE_VOICE = 4,
		};

		// Guards the vector returned by GenMidi(). Each synth plays from its own copy, so a later
		// SetGenMidi does not disturb notes that are sounding.
		std::mutex GenMidiLock;
		std::vector<OPLInstrument> &GenMidi()
		{
			static std::vector<OPLInstrument> instruments;
			return instruments;
		}

		OPLOperator ReadOperator(const uint8_t *d)
		{
			return {d[0], d[1], d[2], d[3], d[4], d[5]};
		}

		// Operator register offsets of the nine two-operator channels of one register bank.
		constexpr uint8_t ModulatorSlot[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};

		// The chip's sample rate: its 14.31818 MHz clock divided by 288.
		constexpr double ChipRate = 14318180.0 / 288.0;

		class OPLSynth : public MIDISynth
		{
		public:
			OPLSynth(std::vector<OPLInstrument> instruments, int core, int chips, bool fullPan, int rate)
			    : Instruments(std::move(instruments)), Core(core), Rate(rate), FullPan(fullPan)
			{
				for (int i = 0; i < chips; i++)
				{
					std::unique_ptr<Copl> chip;
					if (core == OPL_CORE_NUKED)
						chip = std::make_unique<CNemuopl>(rate);
					else if (core == OPL_CORE_DOSBOX)
						chip = std::make_unique<CWemuopl>(rate, true, true);
					else
						chip = std::make_unique<CEmuopl>(rate, true, false);
					chip->init();
					Chips.push_back(std::move(chip));
				}
				// With 9 voices a chip, Locate never yields bank 1, so the MAME core is never sent
				// a write for the second register set.
				VoicesPerChip = core == OPL_CORE_MAME ? 9 : 18;
				for (size_t c = 0; c < Chips.size(); c++)
				{
					Write(int(c), 0, 0x01, 0x20); // waveform selection on
					if (VoicesPerChip == 18)
					{
						Write(int(c), 1, 0x05, 0x01); // OPL3 mode
						Write(int(c), 1, 0x04, 0x00); // no four-operator channels
					}
					Write(int(c), 0, 0xBD, 0x00); // melodic mode, no rhythm section
				}
				Voices.resize(Chips.size() * size_t(VoicesPerChip));
				// Room for 4096 stereo frames, the largest chunk Render asks of a chip. The two
				// numbers must change together.
				Scratch.resize(4096 * 2);
			}

			void Event(uint8_t status, uint8_t data1, uint8_t data2) override
			{
				int channel = status & 15;
				switch (status & 0xF0)
				{
				case 0x80:
					NoteOff(channel, data1);
					break;
				case 0x90:
					// MIDI uses a note-on of velocity 0 as a note-off.
					if (data2 == 0)
						NoteOff(channel, data1);
					else
						NoteOn(channel, data1, data2);
					break;
				case 0xB0:
					Controller(channel, data1, data2);
					break;
				case 0xC0:
					// A new program affects later notes only; voices already sounding keep their
					// Data pointer.
					Channels[channel].Program = data1 & 127;
					break;
				case 0xE0:
					// Two 7-bit halves, low one first, centred on 0: data 0, 64 gives 8192 - 8192
					// = 0, and data 127, 127 gives 8191.
					Channels[channel].Bend = ((data2 & 127) << 7 | (data1 & 127)) - 8192;
					RetuneChannel(channel);
					break;
				default:
					break;
				}
			}

			void Render(float *out, int frames) override
			{
				// The chips are added into the buffer one after another, so it has to start from
				// silence.
				std::fill(out, out + size_t(frames) * 2, 0.f);
				int done = 0;
				while (done < frames)
				{
					int chunk = std::min(frames - done, 4096);
					for (auto &chip : Chips)
					{
						bool stereo = Core != OPL_CORE_MAME;
						// Only the part this chunk uses: a chunk ends at every MIDI event, often
						// after a few samples.
						std::fill_n(Scratch.begin(), size_t(chunk) * (stereo ? 2 : 1), int16_t(0));
						chip->update(Scratch.data(), chunk);
						float *dest = out + size_t(done) * 2;
						for (int i = 0; i < chunk; i++)
						{
							// The mono core writes one sample a frame, which goes to both sides;
							// the others interleave left and right.
							float l = stereo ? Scratch[size_t(i) * 2] : Scratch[size_t(i)];
							float r = stereo ? Scratch[size_t(i) * 2 + 1] : l;
							dest[i * 2] += l * OutputScale;
							dest[i * 2 + 1] += r * OutputScale;
						}
					}
					done += chunk;
				}
			}

			int SampleRate() const override { return Rate; }

			enum
			{
				OPL_CORE_MAME = 0,
				OPL_CORE_DOSBOX = 1,
				OPL_CORE_NUKED = 2,
			};

		private:
			// The starting RPN, 0x3FFF, is MIDI's "none selected", so data entry is ignored until
			// controllers 100 and 101 have picked parameter 0.
			struct ChannelState
			{
				int Program = 0;
				int Volume = 100, Expression = 127, Pan = 64;
				int Bend = 0;
				int BendRange = 2;
				int RPN = 0x3FFF;
				bool Sustain = false;
			};

			// Key is the note as it was played, which NoteOff matches; Note is the one used for
			// the pitch. They differ for fixed-pitch instruments. Data points into the synth's
			// Instruments vector, which must therefore not be resized or replaced while voices
			// exist.
			struct Voice
			{
				bool Active = false, Held = false;
				int Channel = 0, Key = 0, Note = 0, Velocity = 0;
				int Block = 0; // the last key-on register value
				const OPLVoiceData *Data = nullptr;
				// From the instrument's FineTune, with 128 as the centre: 192 gives (192 - 128) /
				// 64 = 1 semitone up.
				double Detune = 0; // semitones
				// Clock stamp of the key-on while the voice is active, and of the key-off once it
				// is free. FindVoice relies on both meanings.
				uint64_t Started = 0;
			};

			void Write(int chip, int bank, int reg, int value)
			{
				// The bank selection stays in the chip object between calls, so it is set before
				// every register write.
				Chips[size_t(chip)]->setchip(bank);
				Chips[size_t(chip)]->write(reg, value);
			}

			// Chip, register bank and channel of voice v.
			void Locate(size_t v, int &chip, int &bank, int &channel) const
			{
				// With 18 voices a chip, voice 31 is on chip 1 as its number 13, which is bank 1,
				// channel 4.
				chip = int(v / size_t(VoicesPerChip));
				int n = int(v % size_t(VoicesPerChip));
				bank = n / 9;
				channel = n % 9;
			}

			const OPLInstrument &InstrumentFor(int channel, int note) const
			{
				// Channel 9 is percussion: the note chooses the instrument, not the pitch. Note 35
				// gives record 128 and note 81 gives 174, the last of the 175.
				if (channel == 9) return Instruments[size_t(128 + std::clamp(note, 35, 81) - 35)];
				return Instruments[size_t(Channels[channel].Program)];
			}

			void NoteOn(int channel, int note, int velocity)
			{
				// Percussion notes outside the table stay silent; without this test the clamp in
				// InstrumentFor would play the first or last drum for them.
				if (channel == 9 && (note < 35 || note > 81)) return;
				const OPLInstrument &instrument = InstrumentFor(channel, note);
				int count = (instrument.Flags & GENMIDI_DOUBLE_VOICE) ? 2 : 1;
				for (int k = 0; k < count; k++)
				{
					size_t v = FindVoice(k == 0);
					// When only the second voice of a doubled instrument finds no room, the note
					// goes on with its first voice alone.
					if (v == Voices.size()) return;
					Voice &voice = Voices[v];
					// A voice taken from a playing note is keyed off first, because the chip
					// starts a new attack only when the key bit goes from 0 to 1. It must happen
					// before the reset below, which clears the Block value that KeyOff writes
					// back.
					if (voice.Active) KeyOff(v);
					voice = Voice{};
					voice.Active = true;
					voice.Channel = channel;
					voice.Key = note;
					voice.Note = note;
					voice.Velocity = velocity;
					voice.Data = &instrument.Voices[k];
					voice.Started = ++Clock;
					// The second voice of a doubled instrument sounds a little apart.
					voice.Detune = k == 1 ? (int(instrument.FineTune) - 128) / 64.0 : 0;
					if (instrument.Flags & GENMIDI_FIXED_PITCH) voice.Note = instrument.FixedNote;
					// The operators are loaded before Tune sets the key bit, so the attack does
					// not begin with the previous instrument's registers.
					LoadVoice(v);
					Tune(v, true);
				}
			}

			// The longest-free voice, else (for a note's first voice) the oldest playing one.
			size_t FindVoice(bool mayTake)
			{
				// Voices.size() stands for "none found" here and in NoteOn.
				size_t best = Voices.size();
				for (size_t v = 0; v < Voices.size(); v++)
					if (!Voices[v].Active &&
					    (best == Voices.size() || Voices[v].Started < Voices[best].Started))
						best = v;
				if (best != Voices.size() || !mayTake) return best;
				for (size_t v = 0; v < Voices.size(); v++)
					if (best == Voices.size() || Voices[v].Started < Voices[best].Started) best = v;
				return best;
			}

			void NoteOff(int channel, int note)
			{
				for (size_t v = 0; v < Voices.size(); v++)
				{
					Voice &voice = Voices[v];
					// A held voice has already had its note-off and waits for the pedal. The loop
					// goes on after a match, since a doubled instrument or a repeated note has
					// several voices with the same key.
					if (!voice.Active || voice.Channel != channel || voice.Key != note || voice.Held)
						continue;
					if (Channels[channel].Sustain)
						voice.Held = true;
					else
						KeyOff(v);
				}
			}

			void KeyOff(size_t v)
			{
				int chip, bank, channel;
				Locate(v, chip, bank, channel);
				// Writes the last block and high F-number bits again with just the key bit
				// cleared, so the release fades at the pitch the note had.
				Write(chip, bank, 0xB0 + channel, Voices[v].Block & ~0x20);
				Voices[v].Active = false;
				Voices[v].Held = false;
				// Stamping the release lets FindVoice reuse the voice that has been fading
				// longest, which cuts off fewer audible tails.
				Voices[v].Started = ++Clock;
			}

			// Attenuation in the chip's 0.75 dB steps for the note's velocity and channel volume.
			int Attenuation(const Voice &voice) const
			{
				const ChannelState &ch = Channels[voice.Channel];
				double gain = (voice.Velocity / 127.0) * (ch.Volume / 127.0) * (ch.Expression / 127.0);
				// The logarithm of zero has no finite value; 63 is the largest attenuation the
				// register holds.
				if (gain <= 0) return 63;
				// Amplitude follows the square of the gain, hence 40 and not 20. Velocity 64,
				// volume 100 and expression 127 give a gain of about 0.397, which is 16.1 dB or 21
				// steps.
				return int(std::lround(std::min(63.0, -40.0 * std::log10(gain) / 0.75)));
			}

			void WriteOperator(int chip, int bank, int slot, const OPLOperator &op, int level)
			{
				Write(chip, bank, 0x20 + slot, op.Characteristic);
				// One register holds both values: key scaling in the top two bits and attenuation
				// in the low six. The clamp keeps a large sum from spilling into the key scaling
				// bits.
				Write(chip, bank, 0x40 + slot, (op.KeyScale & 0xC0) | std::clamp(level, 0, 63));
				Write(chip, bank, 0x60 + slot, op.Attack);
				Write(chip, bank, 0x80 + slot, op.Sustain);
				Write(chip, bank, 0xE0 + slot, op.Waveform & 7);
			}

			void LoadVoice(size_t v)
			{
				int chip, bank, channel;
				Locate(v, chip, bank, channel);
				const Voice &voice = Voices[v];
				const OPLVoiceData &d = *voice.Data;
				int slot = ModulatorSlot[channel];
				int attenuation = Attenuation(voice);
				// With bit 0 set both operators are heard, so both follow the volume. Otherwise
				// the modulator shapes the timbre, and its level has to stay as the instrument
				// gives it or the tone would change with loudness.
				bool additive = d.Feedback & 1;
				WriteOperator(chip, bank, slot, d.Modulator,
				              (d.Modulator.Level & 63) + (additive ? attenuation : 0));
				WriteOperator(chip, bank, slot + 3, d.Carrier, (d.Carrier.Level & 63) + attenuation);
				// The output bits are written here and not in UpdateLevel, so a pan change takes
				// effect with the channel's next note. Pan 40 to 88 uses both outputs.
				int pan = Channels[voice.Channel].Pan;
				int outputs = Core == OPL_CORE_MAME || !FullPan ? 0x30
				              : pan < 40                        ? 0x10
				              : pan > 88                        ? 0x20
				                                                : 0x30;
				Write(chip, bank, 0xC0 + channel, (d.Feedback & 0x0F) | outputs);
			}

			// Rewrites just the attenuation of a sounding voice, by the same rule as LoadVoice;
			// the two must agree or a note would jump in level at its first volume change.
			void UpdateLevel(size_t v)
			{
				int chip, bank, channel;
				Locate(v, chip, bank, channel);
				const Voice &voice = Voices[v];
				const OPLVoiceData &d = *voice.Data;
				int slot = ModulatorSlot[channel];
				int attenuation = Attenuation(voice);
				if (d.Feedback & 1)
					Write(chip, bank, 0x40 + slot,
					      (d.Modulator.KeyScale & 0xC0) |
					          std::min(63, (d.Modulator.Level & 63) + attenuation));
				Write(chip, bank, 0x43 + slot,
				      (d.Carrier.KeyScale & 0xC0) | std::min(63, (d.Carrier.Level & 63) + attenuation));
			}

			// F-number and block for the voice's pitch (note, the voice's offset, bend, detune).
			void Tune(size_t v, bool keyOn)
			{
				Voice &voice = Voices[v];
				const ChannelState &ch = Channels[voice.Channel];
				double note =
				    voice.Note + voice.Data->NoteOffset + voice.Detune + ch.Bend / 8192.0 * ch.BendRange;
				double frequency = 440.0 * std::pow(2.0, (note - 69) / 12.0);
				int block = 0;
				double fnum = frequency * double(1 << 20) / ChipRate;
				// The F-number has ten bits, and 1023.5 would round to 1024. Note 69 starts at
				// about 9280 and is halved four times, giving block 4 and F-number 580. Pitches
				// still too high at block 7 are clamped below.
				while (fnum >= 1023.5 && block < 7)
				{
					fnum /= 2;
					block++;
				}
				int f = std::clamp(int(std::lround(fnum)), 0, 1023);
				int chip, bank, channel;
				Locate(v, chip, bank, channel);
				// Kept for KeyOff. For note 69 this is 16 | 2 | 0x20 = 0x32, with 0x44 left for
				// the low byte.
				voice.Block = (block << 2) | (f >> 8) | (keyOn ? 0x20 : 0);
				// The low byte goes first, as the next write may start the note.
				Write(chip, bank, 0xA0 + channel, f & 0xFF);
				Write(chip, bank, 0xB0 + channel, voice.Block);
			}

			// The key bit of these voices is already set, so writing it again bends the pitch
			// without restarting the envelope.
			void RetuneChannel(int channel)
			{
				for (size_t v = 0; v < Voices.size(); v++)
					if (Voices[v].Active && Voices[v].Channel == channel) Tune(v, true);
			}

			void Controller(int channel, int number, int value)
			{
				ChannelState &ch = Channels[channel];
				switch (number)
				{
				case 6: // data entry: the bend range
					if (ch.RPN == 0) ch.BendRange = std::clamp(value, 0, 24);
					break;
				case 7:
					ch.Volume = value;
					break;
				case 10:
					ch.Pan = value;
					break;
				case 11:
					ch.Expression = value;
					break;
				case 64:
					ch.Sustain = value >= 64;
					// Lifting the pedal ends the notes whose keys were released meanwhile; those
					// still pressed play on.
					if (!ch.Sustain)
						for (size_t v = 0; v < Voices.size(); v++)
							if (Voices[v].Active && Voices[v].Held && Voices[v].Channel == channel) KeyOff(v);
					return;
				case 100:
					// The parameter number arrives as two 7-bit halves, each replacing its own
					// part: from 0x3FFF, controller 101 with 0 leaves 0x7F, then 100 with 0 leaves
					// 0, the bend range.
					ch.RPN = (ch.RPN & 0x3F80) | value;
					return;
				case 101:
					ch.RPN = (ch.RPN & 0x7F) | (value << 7);
					return;
				case 120:
				case 123:
					// Voices held by the pedal end too. They still fade through their release.
					for (size_t v = 0; v < Voices.size(); v++)
						if (Voices[v].Active && Voices[v].Channel == channel) KeyOff(v);
					return;
				case 121:
					// Program, volume, pan and bend range survive this reset.
					ch.Expression = 127;
					ch.Bend = 0;
					ch.RPN = 0x3FFF;
					// Releases the pedal through the case above, so held notes end before the
					// remaining ones are retuned.
					Controller(channel, 64, 0);
					RetuneChannel(channel);
					break;
				default:
					return;
				}
				// Reached by the cases that break; those that return leave the levels alone.
				for (size_t v = 0; v < Voices.size(); v++)
					if (Voices[v].Active && Voices[v].Channel == channel) UpdateLevel(v);
			}

			// Sixteen-bit chip output to the float range, with room for several voices at once.
			static constexpr float OutputScale = 1.f / 32768.f;

			std::vector<OPLInstrument> Instruments;
			int Core;
			int Rate;
			// opl_fullpan: pan with the OPL3's outputs, else every voice on both (the MAME core has one).
			bool FullPan;
			int VoicesPerChip = 18;
			std::vector<std::unique_ptr<Copl>> Chips;
			std::vector<Voice> Voices;
			std::array<ChannelState, 16> Channels;
			std::vector<int16_t> Scratch;
			uint64_t Clock = 0;
		};
	} // namespace

	// Expects 175 records of 36 bytes, 6300 in all, starting at data itself. Null empties the
	// table, after which CreateOPLSynth fails until a new one is set.
	void SetGenMidi(const uint8_t *data)
	{
		std::vector<OPLInstrument> instruments;
		if (data != nullptr)
		{
			for (int i = 0; i < GenMidiInstruments; i++)
			{
				const uint8_t *d = data + size_t(i) * GenMidiRecord;
				OPLInstrument instrument;
				instrument.Flags = uint16_t(d[0] | d[1] << 8);
				instrument.FineTune = d[2];
				instrument.FixedNote = d[3];
				for (int k = 0; k < 2; k++)
				{
					const uint8_t *v = d + 4 + k * 16;
					instrument.Voices[k].Modulator = ReadOperator(v);
					instrument.Voices[k].Feedback = v[6];
					instrument.Voices[k].Carrier = ReadOperator(v + 7);
					// Little-endian and signed: bytes 0xF4, 0xFF become -12, an octave down.
					instrument.Voices[k].NoteOffset = int16_t(v[14] | v[15] << 8);
				}
				instruments.push_back(instrument);
			}
		}
		// Parsing is finished by now, so the lock is held just for the swap.
		std::lock_guard lock(GenMidiLock);
		GenMidi() = std::move(instruments);
	}

	std::unique_ptr<MIDISynth> CreateOPLSynth(const std::string &config, int rate)
	{
		std::vector<OPLInstrument> instruments;
		{
			std::lock_guard lock(GenMidiLock);
			instruments = GenMidi();
		}
		if (instruments.empty())
		{
			SetError("no GENMIDI instruments for the OPL synthesiser");
			return nullptr;
		}
		// The configuration text, when it is a number, names the core (the replay-gain key gives it).
		int core = IntSetting(KEY_OPL_CORE);
		// The empty test is needed because all_of is true for an empty range. A number beyond the
		// known cores is clamped, so "7" selects core 2.
		if (!config.empty() &&
		    std::all_of(config.begin(), config.end(), [](char c) { return c >= '0' && c <= '9'; }))
			core = std::atoi(config.c_str());
		core = std::clamp(core, 0, 2);
		int chips = std::clamp(IntSetting(KEY_OPL_NUMCHIPS), 1, 8);
		return std::make_unique<OPLSynth>(std::move(instruments), core, chips,
		                                  IntSetting(KEY_OPL_FULLPAN) != 0, rate);
	}
} // namespace kmusic
