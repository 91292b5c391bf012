// DBaseStatusBar: the native base of script status bars. It holds the three layers of HUD
// messages, the mug shot and the top edge of the bar, which the view-size step reads as the
// bottom of the 3D view. Drawing and the mug shot's faces wait for the renderer and the face
// textures; until then Draw draws nothing and a mug shot has no face.
#pragma once

#include <cstdint>

#include "common/scriptruntime/objects/dobject.h"
#include "common/utility/fstring.h"

// A message the HUD shows for a while: Tick says when it has expired.
class DHUDMessageBase : public DObject
{
	DECLARE_CLASS(DHUDMessageBase, DObject)

public:
	// True once the message has run its time; the base message lasts until detached.
	virtual bool Tick();
	virtual void Draw(int bottom, int visibility);

	size_t PropagateMark() override;

	DHUDMessageBase *Next = nullptr;
	uint32_t SBarID = 0;
};

// The face of the status bar: its current state and the grin a new weapon asks for.
struct FMugShot
{
	FString State = "normal";
	bool WaitTillDone = false;
	bool Grin = false;

	void SetState(const char *state, bool waitTillDone, bool reset);
	// The texture of the face for the player's state; -1 while there are no face textures.
	int GetFace(void *player, const char *defaultFace, int accuracy, int stateflags);
};

class DBaseStatusBar : public DObject
{
	DECLARE_CLASS(DBaseStatusBar, DObject)

public:
	static constexpr int NumLayers = 3;

	virtual void Tick();
	virtual void Draw(int state, double ticFrac);
	virtual void ScreenSizeChanged();

	// A message with the same id is replaced; layers past the last mean the first.
	void AttachMessage(DHUDMessageBase *msg, uint32_t id, int layer);
	DHUDMessageBase *DetachMessage(DHUDMessageBase *msg);
	DHUDMessageBase *DetachMessageID(uint32_t id);
	void DetachAllMessages();

	size_t PropagateMark() override;
	void OnDestroy() override;

	DHUDMessageBase *Messages[NumLayers] = {};
	FMugShot MugShot;
	void *CPlayer = nullptr; // the player the bar shows
	int32_t TopOfStatusbar = 0;
};

// Reads an ACS global for the status bar's natives; the level scripts install it. `array` is -1
// for global variable `index`, else the global array of that number and `index` its element;
// with `text` the value's string text is stored there too. While it is null every global reads 0.
inline int (*ACSGlobalReader)(int array, int index, FString *text) = nullptr;

// Raised when the view window must be recomputed at the next frame (the view-size step clears it).
inline bool ViewSizeChanged = false;
