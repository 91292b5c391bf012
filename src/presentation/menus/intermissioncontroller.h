// The intermission controller, which walks a sequence's actions, and the screens it makes of them:
// a picture, a fade, typed text, a scroll between two pictures and the cast call. The screen-job
// runner (screenjobs.h) ticks, feeds and draws the controller; everything runs on the main thread.
#pragma once

#include <cstdint>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"

struct InputEventData;
struct FIntermissionDescriptor;
class FIntermissionAction;
struct FState;
class AActor;

class DIntermissionScreen : public DObject
{
	DECLARE_CLASS(DIntermissionScreen, DObject)

public:
	struct Overlay
	{
		FName mCondition = NAME_None;
		int32_t mPic = -1;
		double mX = 0, mY = 0;
	};

	void OnDestroy() override;
	virtual void Init(FIntermissionAction *action, bool first);
	virtual void Start();
	// -1 asks the controller for the next action.
	virtual int Responder(const InputEventData *event);
	virtual int Ticker();
	virtual void Drawer();

	int32_t mDuration = 0;
	int32_t mBackground = -1;
	FString mSubtitle;
	FString mMusic;
	int32_t mMusicOrder = 0;
	bool mMusicLooping = true;
	bool mFlatfill = false;
	bool mFirst = false;
	TDynArray<Overlay> mOverlays;
	int32_t mTicker = 0;

protected:
	// Draws the background (palette colour 0 without one) and the overlays whose condition holds.
	void DrawBackground();
	bool OverlayShown(const Overlay &overlay) const;
};

class DIntermissionScreenFader : public DIntermissionScreen
{
	DECLARE_CLASS(DIntermissionScreenFader, DIntermissionScreen)

public:
	void Init(FIntermissionAction *action, bool first) override;
	int Ticker() override;
	void Drawer() override;
	int32_t mFadeType = 0;
	// The black overlay's alpha the last frame used (0..255), for the tests of the fade.
	int32_t mLastAlpha = 0;
};

class DIntermissionScreenText : public DIntermissionScreen
{
	DECLARE_CLASS(DIntermissionScreenText, DIntermissionScreen)

public:
	void Init(FIntermissionAction *action, bool first) override;
	int Responder(const InputEventData *event) override;
	void Drawer() override;
	// The tic at which the whole text shows.
	int FullTextTic() const;
	// How many characters the current tic shows (all of them with a text speed of 0).
	int ShownCharacters() const;

	FString mText;
	int32_t mTextSpeed = 2;
	int32_t mPositionX = 0, mPositionY = 0;
	int32_t mTextDelay = 10;
	int32_t mTextLength = 0;
	int32_t mTextColor = 11;
	bool mDefaultPosition = false;
};

class DIntermissionScreenScroller : public DIntermissionScreen
{
	DECLARE_CLASS(DIntermissionScreenScroller, DIntermissionScreen)

public:
	void Init(FIntermissionAction *action, bool first) override;
	int Responder(const InputEventData *event) override;
	void Drawer() override;
	// Where the two pictures stand at the current tic, in picture units of the laid-out pair
	// (x for a sideways scroll, y for an upright one); the laid-out height; false when a
	// picture is missing.
	bool Layout(double *pos1, double *pos2, int *height) const;

	int32_t mPicture1 = -1, mPicture2 = -1;
	int32_t mInitialDelay = 0;
	int32_t mScrollTime = 640;
	int32_t mScrollDirection = 1;
};

struct FCastSoundEntry
{
	uint8_t mAttackKind = 0;
	uint8_t mFrame = 0;
	int32_t mSound = 0;
	FString mSoundName;
};

class DIntermissionScreenCast : public DIntermissionScreen
{
	DECLARE_CLASS(DIntermissionScreenCast, DIntermissionScreen)

public:
	void Init(FIntermissionAction *action, bool first) override;
	int Responder(const InputEventData *event) override;
	int Ticker() override;
	void Drawer() override;
	// The console player's skin when the member is a player class in its own sprite, else 0.
	int CastSkin() const;

	FString mCastName;
	PClassInfo *mCastClass = nullptr;
	AActor *mCastDefaults = nullptr;
	TDynArray<FCastSoundEntry> mAttackSounds;
	int32_t mStateTics = 0;
	int32_t mCastTranslation = 0;
	FState *mCastState = nullptr;
	FState *mAttackState = nullptr;
	FState *mPlayerAttackState = nullptr;
	bool mDying = false;
	bool mAttacking = false;
	int32_t mFrameCount = 0;
	int32_t mMeleeNext = 0;

private:
	void CheckAttackSound();
	// The state `offset` states after `base`, when both lie in the cast class's own states.
	FState *StateAfter(FState *base, int offset) const;
	int StateTics(FState *state, bool endlessStays) const;
};

class DIntermissionController : public DObject
{
	DECLARE_CLASS(DIntermissionController, DObject)
	DECLARE_POINTERS

public:
	void OnDestroy() override;
	bool NextPage();
	void Start();
	bool Ticker();
	bool Responder(const InputEventData *event);
	void Drawer();
	// The live screen, or null.
	DIntermissionScreen *Screen();

	FIntermissionDescriptor *mDesc = nullptr;
	DIntermissionScreen *mScreen = nullptr;
	bool mOwnsDescriptor = false;
	bool mFirstScreen = true;
	bool mAdvance = false;
	int32_t mActionIndex = 0;
	bool mEnding = false;
	// Links followed since the last action that made a screen: a ring of links without actions
	// ends after as many hops as the table has sequences.
	int32_t mLinkHops = 0;
};

// Makes a controller with its first screen; null when the sequence shows nothing.
DIntermissionController *F_CreateIntermission(FIntermissionDescriptor *desc, bool ownsDescriptor,
                                              bool ending);
// Destroys the live controllers that run `desc` (all of them with null).
void F_DestroyControllersOf(FIntermissionDescriptor *desc);
void F_DestroyAllControllers();
// `testfinale`'s hand-over of a controller to the game flow's runner.
void F_RunTestController(DIntermissionController *controller);

// Hooks the game fills (null: skipped): the wipe a wiper action asks of the next frame, the
// return to the title of a finished sequence, the player-0 body an overlay's condition reads, and
// the hand-over of a controller to the runner.
struct FIntermissionHooks
{
	void (*SetWipe)(int wipetype) = nullptr;
	AActor *(*PlayerBody)() = nullptr;
	void (*RunController)(DIntermissionController *controller) = nullptr;
};
extern FIntermissionHooks IntermissionHooks;

// The full-screen subtitle box over a cutscene.
void DrawFullscreenSubtitle(class FFont *font, const char *text);
