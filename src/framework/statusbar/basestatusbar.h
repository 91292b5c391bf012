// DBaseStatusBar: the native base of script status bars. It holds the three layers of HUD
// messages, the mug shot's state, the crosshair growth and the attached player. What needs the
// screen, the player record or the face states is done by the status bar service (src/presentation/hud/);
// this class and its natives reach it through StatusBarService.
#pragma once

#include <cstdint>

#include "framework/statusbar/statusbarcore.h"
#include "framework/utility/fstring.h"

// A message the HUD shows for a while: Tick says when it has expired.
class DHUDMessageBase : public DObject
{
	DECLARE_CLASS(DHUDMessageBase, DObject)

public:
	// True once the message has run its time; a base message has none of its own.
	virtual bool Tick();
	virtual void Draw(int bottom, int visibility);
	virtual void ScreenSizeChanged() {}

	void Serialize(FSerializer &arc) override;
	size_t PropagateMark() override;

	DHUDMessageBase *Next = nullptr;
	uint32_t SBarID = 0;
};

// The face's state machine data; the status bar service runs it over the face states.
struct FMugShot
{
	int CurrentState = -1; // index into the face-state list, -1 none
	int RampageCounter = 0;
	int LastDamageDirection = 1;
	int HealthNow = -1;
	int HealthBefore = -1;
	// The weapons the player carried at the last tic, -1 before the first.
	int WeaponsOwned = -1;
	bool EvilGrin = false;
	bool DamageFaceActive = false;
	bool NormalPending = true;
	bool OuchActive = false;

	void Reset() { *this = FMugShot(); }
};

class DBaseStatusBar : public DStatusBarCore
{
	DECLARE_CLASS(DBaseStatusBar, DStatusBarCore)

public:
	static constexpr int NumLayers = 3;

	DBaseStatusBar();

	virtual void Tick();
	virtual void Draw(int state, double ticFrac);
	virtual void ScreenSizeChanged();
	// A pickup's flash: the crosshair shrinks back from this size over the next tics.
	virtual void GrowCrosshair();

	// Kept in descending order of id, the newer first among equal ids; a message with the same
	// non-zero id is replaced; layers past the last mean the first.
	void AttachMessage(DHUDMessageBase *msg, uint32_t id, int layer);
	DHUDMessageBase *DetachMessage(DHUDMessageBase *msg);
	DHUDMessageBase *DetachMessageID(uint32_t id);
	void DetachAllMessages();

	size_t PropagateMark() override;
	void OnDestroy() override;

	DObject *AltHudObject = nullptr;
	bool Centering = false;
	bool FixedOrigin = false;
	double CrosshairSize = 1.0;
	double Displacement = 0.0;
	bool ShowLog = false;
	int32_t artiflashTick = 0;
	double itemflashFade = 0.75;
	void *CPlayer = nullptr; // the player_t the bar shows
	FMugShot MugShot;
	DHUDMessageBase *Messages[NumLayers] = {};
};

// Reads an ACS global for the status bar's natives; the level scripts install it. `array` is -1
// for global variable `index`, else the global array of that number and `index` its element;
// with `text` the value's string text is stored there too. While it is null every global reads 0.
inline int (*ACSGlobalReader)(int array, int index, FString *text) = nullptr;

// A message's tic and screen-size change as the status bar runs them: the script override when
// the message's class has one (the status bar service installs these), else the native virtual.
inline bool (*HUDMessageTicker)(DHUDMessageBase *msg) = nullptr;
inline void (*HUDMessageResizer)(DHUDMessageBase *msg) = nullptr;

// Raised when the view window must be recomputed at the next frame (the view-size step clears it).
inline bool ViewSizeChanged = false;
