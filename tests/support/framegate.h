// Shots of the tarvex program taken from the first frame drawn after a change, however slowly a
// loaded machine draws: a shot saves the last frame drawn, and a fixed wait after a change may
// pass without one. A test add-on opens a gate the console polls once a frame after the change is
// drawn, and the shot is taken then.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testfiles.h"

namespace testsupport
{
	// With `stampCorner`, every frame carries the number of the last change in the red of a
	// square in its top left corner, which a test reads back (FrameStampOf) and leaves out of its
	// comparisons (InFrameStampCorner).
	constexpr int FrameStampSize = 8, FrameStampStep = 60;

	// `netevent framestamp K`, sent in the tic of change K, reaches the handler through the game's
	// own command stream, behind the net commands (freeze, summon) of that tic; the first frame
	// drawn after it sets the CVar `framegate` to "afterK", which the console's polling alias runs.
	inline std::string FrameGateScript(bool stampCorner)
	{
		const std::string corner = "\t\tScreen.Clear(0, 0, " + std::to_string(FrameStampSize) + ", " +
		                           std::to_string(FrameStampSize) + ", Color(255, Stamp * " +
		                           std::to_string(FrameStampStep) + ", 0, 0));\n";
		return "version \"4.13\"\n"
		       "class FrameGate : StaticEventHandler\n"
		       "{\n"
		       "\tint Stamp;\n"
		       "\tui int Drawn;\n"
		       "\toverride void NetworkProcess(ConsoleEvent e)\n"
		       "\t{\n"
		       "\t\tif (e.Name == \"framestamp\") Stamp = e.Args[0];\n"
		       "\t}\n"
		       "\toverride void RenderOverlay(RenderEvent e)\n"
		       "\t{\n" +
		       (stampCorner ? corner : std::string()) +
		       "\t\tif (Stamp == Drawn) return;\n"
		       "\t\tDrawn = Stamp;\n"
		       "\t\tCVar.FindCVar(\"framegate\").SetString(String.Format(\"after%d\", Stamp));\n"
		       "\t}\n"
		       "}\n";
	}

	// The add-on, to be loaded with -file; false when it cannot be written.
	inline bool WriteFrameGateWad(const std::filesystem::path &path, bool stampCorner = false)
	{
		return WriteWad(path, {{"KSCRIPT", FrameGateScript(stampCorner)},
		                       {"CVARINFO", "user noarchive string framegate = \"waitframe\";\n"},
		                       {"MAPINFO", "gameinfo { AddEventHandlers = \"FrameGate\" }\n"}});
	}

	// The console script (for -exec) that runs `start`, then for each step its change and, once a
	// frame after it is drawn, its shot: "screenshot NAME" for a step's name, a plain "screenshot"
	// for an empty one. `end` follows the last shot. A change may hold waits, for what takes game
	// tics to settle (a power's layers, a team's change); the world may run on between a change
	// and its frame, so a shot to compare with another is of a frozen world or of what stands still.
	inline std::string GatedShots(const std::string &start,
	                              const std::vector<std::pair<std::string, std::string>> &steps,
	                              const std::string &end = "quit")
	{
		// A CVar's value stands in for an argument, not for a command's name: the gate's value
		// becomes an alias first.
		std::string script = "alias waitframe \"wait 1; alias framegatenext $framegate; framegatenext\"\n";
		auto change = [&](size_t k)
		{
			return steps[k].second + "; framegate waitframe; netevent framestamp " + std::to_string(k + 1) +
			       "; waitframe";
		};
		for (size_t k = 0; k < steps.size(); k++)
		{
			// The shot is taken at the start of the next tic, before the next change.
			script += "alias after" + std::to_string(k + 1) + " \"screenshot" +
			          (steps[k].first.empty() ? std::string() : " " + steps[k].first) + "; wait 2; " +
			          (k + 1 < steps.size() ? change(k + 1) : end) + "\"\n";
		}
		return script + start + "; " + change(0) + "\n";
	}

	inline bool InFrameStampCorner(size_t pixel, int width)
	{
		return pixel % size_t(width) < size_t(FrameStampSize) &&
		       pixel / size_t(width) < size_t(FrameStampSize);
	}

	// The share of pixels of two RGB pictures `width` pixels a row whose channels are all within
	// `tolerance`, outside the stamp's corner; -1 when either is missing or they differ in size.
	inline double AgreeingShare(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int width,
	                            int tolerance)
	{
		if (a.empty() || a.size() != b.size()) return -1;
		size_t agree = 0, compared = 0;
		for (size_t i = 0; i < a.size(); i += 3)
		{
			if (InFrameStampCorner(i / 3, width)) continue;
			compared++;
			bool near = true;
			for (size_t c = 0; c < 3; c++)
				near = near && std::abs(int(a[i + c]) - int(b[i + c])) <= tolerance;
			agree += near;
		}
		return double(agree) / double(compared);
	}

	// The change whose stamp an RGB picture of `width` pixels a row carries; -1 for none.
	inline int FrameStampOf(const std::vector<uint8_t> &rgb, int width, int tolerance = 8)
	{
		if (width < FrameStampSize || rgb.size() < size_t(width) * FrameStampSize * 3) return -1;
		const size_t at = (size_t(FrameStampSize / 2) * size_t(width) + FrameStampSize / 2) * 3;
		if (rgb[at + 1] > tolerance || rgb[at + 2] > tolerance) return -1;
		return (rgb[at] + FrameStampStep / 2) / FrameStampStep;
	}
} // namespace testsupport
