// Switches and buttons: a used switch texture flips to its switched picture, and a repeatable
// or animated switch keeps a DActiveButton that plays its frames and, after its wait, the paired
// return definition. The switch definitions are the texture animations' (FindSwitch); the reach
// test tells line activation whether the user can touch the switch part of a line.
#pragma once

#include <cstdint>

#include "simulation/records/dthinker.h"
#include "simulation/records/mapgeometry.h"

struct FSwitchSide;

class DActiveButton : public DThinker
{
	DECLARE_CLASS(DActiveButton, DThinker)
public:
	// The wait of a repeatable switch before it returns.
	static constexpr uint32_t ReturnWait = 35;

	DActiveButton() = default;
	// Starts the button on its first frame.
	void InitButton(Side *side, int part, FSwitchSide *def, const DVector2 &pos, bool useagain);

	void Serialize(FSerializer &arc) override;
	void PostSerialize() override;
	void Tick() override;
	// Moves to the next frame and sets its timer; true when the button is finished.
	bool AdvanceFrame();

	Side *m_Side = nullptr;
	uint8_t m_Part = 0; // ESideTexturePos
	bool m_bFlippable = false;
	bool m_bReturning = false;
	FSwitchSide *m_SwitchDef = nullptr;
	int32_t m_Frame = -1;
	uint32_t m_Timer = 0;
	DVector2 m_Pos{0, 0};

private:
	// The definition being played: the paired one while returning.
	FSwitchSide *Playing() const;
	void ShowFrame(FSwitchSide *def);
};

// The click of a switch: the definition's own sound, else the exit button's for the specials
// that leave the map and the normal button's for any other. Null when the definition names a
// sound the sound engine has no name for.
const char *SwitchSoundName(const FSwitchSide *def, int special);

// Flips the first switch among the side's top, middle and bottom textures and starts its button
// when it needs one; `quest`, when given, tells whether the switch is a quest panel. False when
// no part of the side is a switch.
bool ChangeSwitchTexture(Side *side, bool useAgain, uint8_t special, bool *quest = nullptr);

// Whether `user` can reach the switch part of `line` on side `sideno`, from `optpos` when given.
bool CheckSwitchRange(AActor *user, Line *line, int sideno, const DVector3 *optpos = nullptr);
