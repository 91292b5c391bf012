// The decal library: every decal definition of the game, read once per start-up from the DECALDEF
// lumps. Templates say how a wall decal looks, groups pick one of their members by weight,
// animators say how a placed decal changes over time, colour ramps serve as decal translations,
// and actor classes name the decal they leave on walls. After reading the library is only read.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "framework/utility/random.h"
#include "framework/utility/name.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/dynarray.h"

class PClassInfo;
class FDecalTemplate;
class FDecalAnimator;
class DBaseDecal;
class DThinker;
struct Side;

class FDecalBase
{
	friend class FDecalLibrary;

public:
	FName Name = NAME_None;
	uint16_t ID = 0; // 0: no number
	// The classes whose DecalGenerator a `generator` statement set to this node.
	TDynArray<PClassInfo *> UserClasses;

	// The template this node stands for; a group picks one member on every call.
	virtual const FDecalTemplate *GetDecal() const { return nullptr; }
	// Redirects every link this node holds to `from` onto `to`.
	virtual void ReplaceReference(FDecalBase *from, FDecalBase *to) = 0;
	virtual ~FDecalBase() = default;

private:
	// The node's place in the library's list, which a redefinition takes over.
	uint32_t Slot = 0;
};

// Render-flag bits of templates and placed decals.
enum : uint16_t
{
	DECAL_FlipX = 0x0001,
	DECAL_FlipY = 0x0002,
	DECAL_FullBright = 0x0010,
	DECAL_RandomFlipX = 0x0100,
	DECAL_RandomFlipY = 0x0200,
	DECAL_WallSprite = 0x1000,
};

class FDecalTemplate : public FDecalBase
{
public:
	double ScaleX = 1.0, ScaleY = 1.0;
	uint32_t ShadeColor = 0; // 0x00RRGGBB, the nearest palette index in the top byte
	uint32_t Translation = 0;
	FBlendStyle RenderStyle = {1, 2, 3, 2}; // legacy style 1, Normal
	int32_t PicNum = -1;
	uint16_t RenderFlags = DECAL_WallSprite;
	bool bOpaqueBlood = false;
	double Alpha = 1.0;
	FDecalAnimator *Animator = nullptr;
	const FDecalTemplate *LowerDecal = nullptr;

	const FDecalTemplate *GetDecal() const override { return this; }
	void ReplaceReference(FDecalBase *from, FDecalBase *to) override;
	// Copies the template's look onto a placed decal and appends it to the side's list.
	void ApplyToDecal(DBaseDecal *decal, Side *wall) const;
};

struct FDecalChoice
{
	FDecalChoice *Next = nullptr;
	uint16_t Weight = 0;
	uint8_t Threshold = 0;
	FDecalBase *Member = nullptr;
};

class FDecalGroup : public FDecalBase
{
public:
	FDecalChoice *Choices = nullptr; // ascending by weight
	~FDecalGroup() override;

	const FDecalTemplate *GetDecal() const override;
	void ReplaceReference(FDecalBase *from, FDecalBase *to) override;
	// Inserts a member and recomputes the thresholds; a weight of 0 is left out.
	void AddChoice(FDecalBase *member, uint16_t weight);
	// The choice a random byte picks, null when none has a threshold that high.
	const FDecalChoice *ChoiceFor(uint8_t r) const;
};

class FDecalAnimator
{
public:
	FName Name = NAME_None;
	virtual ~FDecalAnimator() = default;
	// The thinkers that animate a decal just placed; null when the animator makes none.
	virtual DThinker *CreateThinker(DBaseDecal *decal, Side *wall) const = 0;
};

// Times are in tics.
class FDecalFaderAnim : public FDecalAnimator
{
public:
	DThinker *CreateThinker(DBaseDecal *decal, Side *wall) const override;
	int32_t DecayStart = 0, DecayTime = 0;
};

class FDecalStretcherAnim : public FDecalAnimator
{
public:
	DThinker *CreateThinker(DBaseDecal *decal, Side *wall) const override;
	int32_t StretchStart = 0, StretchTime = 0;
	double GoalX = -1, GoalY = -1; // -1: not stretched in that direction
};

class FDecalSliderAnim : public FDecalAnimator
{
public:
	DThinker *CreateThinker(DBaseDecal *decal, Side *wall) const override;
	int32_t SlideStart = 0, SlideTime = 0;
	double DistY = 0;
};

class FDecalColorerAnim : public FDecalAnimator
{
public:
	DThinker *CreateThinker(DBaseDecal *decal, Side *wall) const override;
	int32_t FadeStart = 0, FadeTime = 0;
	uint32_t GoalColor = 0;
};

class FDecalCombinerAnim : public FDecalAnimator
{
public:
	DThinker *CreateThinker(DBaseDecal *decal, Side *wall) const override;
	uint32_t FirstAnimator = 0, NumAnimators = 0; // a slice of the library's CombinerMembers
};

struct FDecalTranslation
{
	uint32_t StartColor = 0, EndColor = 0;
	FDecalTranslation *Next = nullptr;
	uint32_t ID = 0;
};

class FDecalLibrary
{
public:
	// The library goes with the process, after the translation tables it filled may have gone:
	// it frees its own definitions only.
	~FDecalLibrary() { FreeDefinitions(); }

	// Clears the library, reads every DECALDEF lump in lump order and resolves the decal names
	// the actor classes hold.
	void ReadAllDecals();
	// Reads one text as a DECALDEF lump would be read (tests, and each lump of ReadAllDecals).
	void ReadDecals(const char *lumpname, const FString &text, int lumpnum = -1);
	// Frees the definitions and empties the translation table of their colour ramps.
	void Clear();
	// Turns the decal names the actor classes' defaults hold into the definitions of those names.
	void ResolveGenerators();

	const FDecalTemplate *GetDecalByName(const char *name) const;
	const FDecalTemplate *GetDecalByNum(uint16_t id) const;
	// The node itself, unresolved; null when absent.
	FDecalBase *FindNode(FName name) const;
	FDecalAnimator *FindAnimator(FName name) const;

	FDecalTranslation *Translations = nullptr;
	TDynArray<uint8_t> TranslationStore; // 256-byte ramp rows
	TDynArray<FDecalAnimator *> Animators;
	TDynArray<FDecalAnimator *> CombinerMembers;
	// Every definition in the order it first appeared; a redefinition takes its slot.
	TDynArray<FDecalBase *> Nodes;

	static constexpr uint32_t MaxTranslationBytes = 65536;

private:
	friend class FDecalReader;
	void FreeDefinitions();
	void AddDecal(FDecalBase *node);
	void Link(FDecalBase *from, FDecalBase *to);
	void Unlink(FDecalBase *from, FDecalBase *to);
	uint32_t GetColorTranslation(uint32_t start, uint32_t end);

	std::unordered_map<int, FDecalBase *> ByName; // FName index
	std::unordered_map<uint16_t, FDecalBase *> ByNum;
	// Who links to a node (groups listing it, templates with it below): a redefinition redirects
	// only these rather than visiting the whole library. In the order the links were made.
	std::unordered_map<const FDecalBase *, TDynArray<FDecalBase *>> Referrers;
};

extern FDecalLibrary DecalLibrary;

// Installs the world service: the records' thinker answers with the decal library's look-up
// beside them. Start-up calls it in place of the records' own World_InstallService.
void World_InstallMechanicsService();
// The generator groups pick members with.
extern FNamedRNG pr_decalchoice;
