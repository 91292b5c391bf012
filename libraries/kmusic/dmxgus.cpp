// The IWAD's DMXGUS instrument map: which GUS patch plays each General MIDI instrument and drum
// for each amount of GUS memory. The GUS device turns it into a Timidity configuration for the
// patch synthesis that serves it.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

#include "kmusic/internal.h"

namespace kmusic
{
	namespace
	{
		std::string Trim(const std::string &s)
		{
			const size_t a = s.find_first_not_of(" \t\r");
			if (a == std::string::npos) return "";
			return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
		}

		// A whole number of 0-255, else -1.
		int Number(const std::string &field)
		{
			const std::string t = Trim(field);
			if (t.empty() || t.size() > 3 || t.find_first_not_of("0123456789") != std::string::npos)
				return -1;
			const int v = atoi(t.c_str());
			return v <= 255 ? v : -1;
		}
	} // namespace

	std::string DmxGusConfiguration(const std::string &lump, int memsize, const std::string &patchdir)
	{
		// Each line: the instrument (0-127, drums 128 + note), the patch it borrows with 256, 512,
		// 768 and 1024 KB of GUS memory, and its own patch's name. Comment lines begin with '#'.
		std::map<int, std::string> names;
		std::map<int, int> borrowed;
		std::istringstream in(lump);
		std::string line;
		while (std::getline(in, line))
		{
			const std::string t = Trim(line);
			if (t.empty() || t[0] == '#') continue;
			std::vector<std::string> fields;
			std::stringstream split(t);
			std::string field;
			while (std::getline(split, field, ','))
				fields.push_back(field);
			if (fields.size() != 6) continue;
			const int instrument = Number(fields[0]);
			const std::string name = Trim(fields[5]);
			// Names become file names in the configuration: visible characters only (a space, a
			// control character or a '#' would end the name early), and no folders.
			const bool plain =
			    std::all_of(name.begin(), name.end(),
			                [](char c) { return c > ' ' && c < 127 && c != '/' && c != '\\' && c != '#'; });
			if (instrument < 0 || name.empty() || !plain) continue;
			int column = instrument;
			if (memsize >= 1 && memsize <= 4) column = Number(fields[size_t(memsize)]);
			if (column < 0) continue;
			names[instrument] = name;
			borrowed[instrument] = column;
		}
		std::string melodic = "bank 0\n", drums = "drumset 0\n";
		for (const auto &[instrument, column] : borrowed)
		{
			auto patch = names.find(column);
			if (patch == names.end()) continue;
			const std::string entry = std::to_string(instrument & 127) + " " + patch->second + ".pat\n";
			(instrument < 128 ? melodic : drums) += entry;
		}
		std::string config;
		if (!patchdir.empty()) config = "dir " + patchdir + "\n";
		return config + melodic + drums;
	}
} // namespace kmusic
