// A weapon layer over the view, for tests of the style and alpha a renderer draws it with: an
// add-on whose event handler opens layer 5 at the level's first tic, a fullbright square of one
// palette colour that fills the middle of the view, with the layer flags and alpha and the
// translucency of the player's body that the test names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "roommap.h"
#include "testfiles.h"
#include "thingpictures.h"

namespace testsupport
{
	// The palette index of the layer's square.
	constexpr uint8_t WeaponLayerIndex = 112;

	// One look at the layer: its flags (the PSPF_ values) and alpha, and the body's alpha (below
	// 1 the body is made translucent); no layer at all when `layer` is false. With `Charm` the
	// body carries an item whose AlterWeaponSprite draws the layers translucent at half.
	struct FWeaponLayerLook
	{
		const char *What;
		int Flags;
		double Alpha;
		double BodyAlpha;
		bool Layer = true;
		bool Charm = false;
		// The body carries the blur sphere's power.
		bool Blurred = false;
	};

	inline bool WriteWeaponLayerWad(const std::filesystem::path &path, const FWeaponLayerLook &look)
	{
		std::string script = R"(version "4.13"
// Layers may show only the states of weapons.
class StyleLayerSource : Weapon
{
	States
	{
	Over:
		TLAY A -1 Bright;
		Stop;
	}
}
class HalvingCharm : Inventory
{
	override void AlterWeaponSprite(WeaponDrawStyle vis, out int changed)
	{
		vis.RenderStyle = STYLE_Translucent;
		vis.Alpha = 0.5;
	}
}
class StyleLayerProbe : EventHandler
{
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (mo == null || level.maptime != 1) return;
		// Out of reach, so that nobody picks it up: the layer stays with its weapon's states.
		let source = Actor.Spawn("StyleLayerSource", (0, 0, 0));
		source.bSpecial = false;
		mo.player.SetPSprite(5, source.FindState("Over"));
		let layer = mo.player.FindPSprite(5);
		layer.Flags = @FLAGS@;
		layer.alpha = @ALPHA@;
		if (@CHARM@) mo.GiveInventory("HalvingCharm", 1);
		if (@BLURRED@) mo.GiveInventory("PowerInvisibility", 1);
		if (@BODY@ < 1) mo.A_SetRenderStyle(@BODY@, STYLE_Translucent);
	}
}
)";
		auto put = [&](const std::string &key, const std::string &value)
		{
			for (size_t at; (at = script.find(key)) != std::string::npos;)
				script.replace(at, key.size(), value);
		};
		put("@FLAGS@", std::to_string(look.Flags));
		put("@ALPHA@", std::to_string(look.Alpha));
		put("@BODY@", std::to_string(look.BodyAlpha));
		put("@CHARM@", look.Charm ? "true" : "false");
		put("@BLURRED@", look.Blurred ? "true" : "false");
		// A room of one light, so that the wall behind the layer shows alike in every run, whatever
		// tic a loaded machine's shot is of: behind MAP01's own view the middle read 6 in one run
		// and 32 in another under load, and the translucent looks are measured against it.
		std::vector<std::pair<std::string, std::string>> lumps = {
		    {"MAP01", ""},   {"TEXTMAP", RoomTextMap(256, {{1, 128, 128, 0}})},       {"ENDMAP", ""},
		    {"S_START", ""}, {"TLAYA0", SolidPatch(128, WeaponLayerIndex, -96, -36)}, {"S_END", ""}};
		if (look.Layer)
		{
			lumps.push_back({"KSCRIPT", script});
			lumps.push_back({"MAPINFO", "gameinfo\n{\n\tAddEventHandlers = \"StyleLayerProbe\"\n}\n"});
		}
		return WriteWad(path, lumps);
	}

	// The looks the tests take, with the share of the square's colour each should show at the
	// middle of the view (1 the square, 0 the scene behind it).
	struct FWeaponLayerCase
	{
		FWeaponLayerLook Look;
		double Share;
	};
	inline std::vector<FWeaponLayerCase> WeaponLayerCases()
	{
		constexpr int Alpha = 1 << 4, ForceAlpha = 1 << 7;
		return {
		    {{"a plain layer on a plain body", 0, 1, 1}, 1},
		    {{"its own alpha forced, at full", ForceAlpha, 1, 1}, 1},
		    {{"its own alpha forced, at half", ForceAlpha, 0.5, 1}, 0.5},
		    {{"its alpha times a body's at half", Alpha, 1, 0.5}, 0.5},
		    {{"a plain layer on a body at half", 0, 1, 0.5}, 0.5},
		    {{"an item's say at half", 0, 1, 1, true, true}, 0.5},
		    {{"an item's say under a forced alpha", ForceAlpha, 1, 1, true, true}, 1},
		};
	}
	// Checks every case against the scene without the layer and the plain square, with `middle`
	// giving the middle of the view's colour (three channels) for a look.
	inline void
	ExpectWeaponLayerShares(const std::function<std::vector<double>(const FWeaponLayerLook &)> &middle,
	                        double tolerance)
	{
		const std::vector<double> scene = middle({"no layer", 0, 1, 1, false});
		const std::vector<double> square = middle({"the square", 0, 1, 1});
		for (const FWeaponLayerCase &c : WeaponLayerCases())
		{
			SCOPED_TRACE(c.Look.What);
			const std::vector<double> seen = middle(c.Look);
			for (size_t k = 0; k < 3; k++)
				EXPECT_NEAR(seen[k], scene[k] + (square[k] - scene[k]) * c.Share, tolerance)
				    << "channel " << k;
		}
	}
	// The layer flag that draws a layer in its owner's colours.
	constexpr int WeaponLayerPlayerTranslated = 1 << 10;

	// With the player red: the square of a player-translated layer is drawn red, and stays green
	// without the flag; `middle` as for ExpectWeaponLayerShares.
	inline void
	ExpectWeaponLayerColours(const std::function<std::vector<double>(const FWeaponLayerLook &)> &middle)
	{
		for (const bool translated : {false, true})
		{
			SCOPED_TRACE(translated ? "player-translated" : "its own colours");
			const std::vector<double> seen =
			    middle({"a red player's layer", translated ? WeaponLayerPlayerTranslated : 0, 1, 1});
			if (translated)
				EXPECT_GT(seen[0], 2 * seen[1]) << "red over green";
			else
				EXPECT_GT(seen[1], 2 * seen[0]) << "green over red";
		}
	}
} // namespace testsupport
