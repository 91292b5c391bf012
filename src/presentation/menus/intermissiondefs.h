// The intermission sequences: their action records, the table of named sequences, and the
// MAPINFO reader of `intermission` blocks and end-game forms that fills it. The controller that
// runs a sequence is in intermissioncontroller.h.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"

class FMapInfoParser;
class FScriptScanner;
class PClassInfo;
class DIntermissionController;

// What screen an action makes: a class, or one of the two actions that make none.
enum class EIntermissionKind : uint8_t
{
	Image,
	Fader,
	Wiper,
	Scroller,
	TextScreen,
	Cast,
	GotoTitle,
};

struct FIntermissionPatch
{
	FName mCondition = NAME_None; // None: always drawn
	FString mPicName;
	double mX = 0;
	double mY = 0;
};

struct FCastSound
{
	uint8_t mAttackKind = 0; // 0 missile, 1 melee, 255 any other word
	uint8_t mFrame = 0;      // states after the attack state
	FString mSound;
};

class FIntermissionAction
{
public:
	explicit FIntermissionAction(EIntermissionKind kind = EIntermissionKind::Image) : mKind(kind) {}
	virtual ~FIntermissionAction() = default;
	// Reads the key the parser has just read and its value; false when it is none of this kind's.
	virtual bool ParseKey(FMapInfoParser &parser);

	EIntermissionKind mKind;
	FString mMusic;
	int32_t mMusicOrder = 0;
	int32_t mCdTrack = 0; // read and kept; nothing plays a CD
	int32_t mCdId = 0;
	int32_t mDuration = 0; // 0 or less: until a key
	FString mBackground;   // a texture, "@" and a finale page number, or "$" and a label
	FString mSound;
	FString mSubtitle;
	bool mFlatfill = false;
	bool mMusicLooping = true;
	TDynArray<FIntermissionPatch> mOverlays;
};

class FIntermissionActionFader : public FIntermissionAction
{
public:
	FIntermissionActionFader() : FIntermissionAction(EIntermissionKind::Fader) {}
	bool ParseKey(FMapInfoParser &parser) override;
	int32_t mFadeType = 0; // 0 in, 1 out
};

class FIntermissionActionWiper : public FIntermissionAction
{
public:
	FIntermissionActionWiper() : FIntermissionAction(EIntermissionKind::Wiper) {}
	bool ParseKey(FMapInfoParser &parser) override;
	int32_t mWipeType = -1; // the game's wipe states: -1 default .. -5 fizzlefade
};

class FIntermissionActionScroller : public FIntermissionAction
{
public:
	FIntermissionActionScroller() : FIntermissionAction(EIntermissionKind::Scroller) {}
	bool ParseKey(FMapInfoParser &parser) override;
	FString mBackground2;
	int32_t mInitialDelay = 0;
	int32_t mScrollTime = 640;
	int32_t mScrollDirection = 1; // 0 left, 1 right, 2 up, 3 down
};

class FIntermissionActionTextscreen : public FIntermissionAction
{
public:
	FIntermissionActionTextscreen() : FIntermissionAction(EIntermissionKind::TextScreen) {}
	bool ParseKey(FMapInfoParser &parser) override;
	FString mText;
	int32_t mTextDelay = 10;
	int32_t mTextSpeed = 2;
	int32_t mPositionX = -1;
	int32_t mPositionY = -1;
	int32_t mTextColor = 11; // the untranslated colour
};

class FIntermissionActionCast : public FIntermissionAction
{
public:
	FIntermissionActionCast() : FIntermissionAction(EIntermissionKind::Cast) {}
	bool ParseKey(FMapInfoParser &parser) override;
	FString mCastName;
	FName mCastClass = NAME_None;
	TDynArray<FCastSound> mAttackSounds;
};

struct FIntermissionDescriptor
{
	FIntermissionDescriptor() = default;
	FIntermissionDescriptor(const FIntermissionDescriptor &) = delete;
	FIntermissionDescriptor &operator=(const FIntermissionDescriptor &) = delete;
	~FIntermissionDescriptor();

	FName mLink = NAME_None;                   // the sequence that follows the last action
	TDynArray<FIntermissionAction *> mActions; // owned
};

// The named sequences; the table owns its descriptors.
extern TMap<FName, FIntermissionDescriptor *> IntermissionDescriptors;

// Enters a descriptor under a name, deleting one that stood there.
void ReplaceIntermission(FName name, FIntermissionDescriptor *desc);
// The descriptor of a name, or null.
FIntermissionDescriptor *FindIntermission(FName name);
// Destroys the running controllers first, so none keeps a freed descriptor, then empties the table.
void ClearIntermissionDescriptors();

// MAPINFO: the block after the keyword `intermission`.
void ParseIntermissionBlock(FMapInfoParser &parser);
// MAPINFO: the end-game form of the word just read; the sequence it names, or None.
FName ParseEndGameForm(FMapInfoParser &parser);
FName CreateEndPicIntermissionDescriptor(const char *picture);

// The screen between clusters; null when it has nothing to show.
DIntermissionController *CreateTextScreenIntermission(const char *music, int musicorder, int cdtrack,
                                                      int cdid, const char *flat, const char *text,
                                                      bool textInLump, bool finalePic, bool lookupText,
                                                      bool ending, FName endsequence);
// Starts the sequence of a name; null when there is none, it has no action, or it goes to the title.
DIntermissionController *F_CreateNamedIntermission(FName name);

// The text of a text lump as a text screen shows it, or "Unknown text lump '%s'".
FString IntermissionTextLump(const char *name, bool *found);
