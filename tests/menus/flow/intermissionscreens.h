// What the in-process intermission runs read off the running screens: the patches of one drawn
// frame of the screen-job runner, the digits on a row of them, the running intermission screen of
// each kind, and keys posted as a player's.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/platform/eventqueue.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/drawing2d/screenjobrunner.h"
#include "presentation/menus/intermissioncontroller.h"
#include "presentation/menus/screenjobs.h"
#include "presentation/menus/statusscreen.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"

namespace InterScreens
{
	inline void PostKey(int code = 57)
	{
		InputEventData ev;
		ev.type = EV_KeyDown;
		ev.data1 = int16_t(code);
		D_PostEvent(&ev);
		ev.type = EV_KeyUp;
		D_PostEvent(&ev);
	}

	inline DStatusScreen *StatusScreen()
	{
		return gamestate == GameState_Cutscene ? ScreenJob_CurrentStatusScreen() : nullptr;
	}

	// A key given to the statistics screen at once: a posted one could arrive after the screen
	// ended and land on the screen behind it.
	inline void KeyToStatistics()
	{
		if (DStatusScreen *screen = StatusScreen())
		{
			InputEventData ev;
			ev.type = EV_KeyDown;
			ev.data1 = 57;
			StatusScreen_Responder(screen, &ev);
		}
	}

	// One drawn patch of a frame: its name and where its left, top and right edges fell.
	struct FDrawnPatch
	{
		std::string Name;
		int Left, Top, Right;
	};

	// The patches of one frame of the runner on a 4:3 screen of 320x240, where the classic
	// 320x200 layout keeps its x coordinates (and y is scaled back).
	inline std::vector<FDrawnPatch> DrawnFrame()
	{
		if (Screen2D == nullptr) return {};
		Screen2D->ClearCommands();
		Screen2D->Begin(320, 240);
		ScreenJob_RunFrame();
		Screen2D->End();
		std::vector<FDrawnPatch> patches;
		for (unsigned c = 0; c < Screen2D->Commands.Size(); c++)
		{
			const F2DCommand &cmd = Screen2D->Commands[c];
			if (cmd.Texture == nullptr) continue;
			for (int q = 0; q + 3 < cmd.VertCount; q += 4)
			{
				float left = 1e9f, right = -1e9f, top = 1e9f;
				for (int v = 0; v < 4; v++)
				{
					const F2DVertex &vert = Screen2D->Vertices[unsigned(cmd.VertIndex + q + v)];
					left = std::min(left, vert.x);
					right = std::max(right, vert.x);
					top = std::min(top, vert.y);
				}
				patches.push_back({cmd.Texture->Name.GetText(), int(std::lround(left)),
				                   int(std::lround(top / 1.2f)), int(std::lround(right))});
			}
		}
		Screen2D->ClearCommands();
		return patches;
	}

	// The names of a frame's patches in drawing order, runs of one name kept once.
	inline std::vector<std::string> Names(const std::vector<FDrawnPatch> &patches)
	{
		std::vector<std::string> names;
		for (const FDrawnPatch &p : patches)
			if (names.empty() || names.back() != p.Name) names.push_back(p.Name);
		return names;
	}

	inline const FDrawnPatch *Find(const std::vector<FDrawnPatch> &patches, const std::string &name)
	{
		for (const FDrawnPatch &p : patches)
			if (p.Name == name) return &p;
		return nullptr;
	}

	// The WINUM digits drawn on the row at y between x0 and x1, read left to right, and the
	// right edge of the last.
	inline std::string DigitsOnRow(const std::vector<FDrawnPatch> &patches, int y, int x0, int x1, int *right)
	{
		std::vector<std::pair<int, char>> digits;
		*right = -1;
		for (const FDrawnPatch &p : patches)
		{
			if (p.Name.size() != 6 || p.Name.compare(0, 5, "WINUM") != 0 || std::abs(p.Top - y) > 2 ||
			    p.Left < x0 || p.Left >= x1)
				continue;
			digits.push_back({p.Left, p.Name[5]});
			*right = std::max(*right, p.Right);
		}
		std::sort(digits.begin(), digits.end());
		std::string text;
		for (const auto &d : digits)
			text += d.second;
		return text;
	}

	inline DIntermissionScreen *RunningScreen()
	{
		if (gamestate != GameState_Cutscene) return nullptr;
		DIntermissionController *controller = ScreenJob_CurrentController();
		return controller != nullptr ? controller->Screen() : nullptr;
	}

	// The running intermission screen when it is exactly of class T.
	template <class T> T *Running()
	{
		DIntermissionScreen *screen = RunningScreen();
		return screen != nullptr && screen->GetClass() == RUNTIME_CLASS(T) ? static_cast<T *>(screen)
		                                                                   : nullptr;
	}

	inline std::string TextureName(int id)
	{
		FGameTexture *texture = id > 0 ? TexMan.GetGameTexture(id) : nullptr;
		return texture != nullptr ? texture->Name.GetText() : "";
	}

	inline bool InLevel(const char *map)
	{
		return gamestate == GameState_Level && CurrentLevel != nullptr &&
		       players[consoleplayer].mo != nullptr && CurrentLevel->MapName.CompareNoCase(map) == 0;
	}
} // namespace InterScreens
