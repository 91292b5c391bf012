// A parsed SBARINFO script: its settings, the nine bar blocks, the popups and the command tree.
// The parser (sbarinfo.cpp) builds it; the commands (sbarinfocommands.cpp) parse their own
// arguments and tick and draw over the bar that runs the script.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

class FScriptScanner;
class SBarInfo;
class SBarInfoMainBlock;
class DSBarInfo;

// An SBARINFO position: the value times two, bit 0 set for a centre-relative one.
struct SBarCoordinate
{
	int32_t Raw = 0;

	int Value() const { return Raw >> 1; }
	bool Relative() const { return (Raw & 1) != 0; }
	void Set(int value, bool relative) { Raw = int32_t(uint32_t(value) << 1) | (relative ? 1 : 0); }
	void Add(int n) { Raw = int32_t(uint32_t(Value() + n) << 1) | (Raw & 1); }
	// `-`? INT (`+` center)?; the centre only counts in a full-screen-offsets block.
	void Parse(FScriptScanner &sc, bool fullScreenOffsets);
};

class SBarInfoCommand
{
public:
	explicit SBarInfoCommand(SBarInfo *script) : script(script) {}
	virtual ~SBarInfoCommand() = default;
	SBarInfoCommand(const SBarInfoCommand &) = delete;
	SBarInfoCommand &operator=(const SBarInfoCommand &) = delete;

	virtual void Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar)
	{
		(void)block;
		(void)statusBar;
	}
	virtual void Parse(FScriptScanner &sc, bool fullScreenOffsets) = 0;
	virtual void Reset() {}
	virtual void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged)
	{
		(void)block;
		(void)statusBar;
		(void)hudChanged;
	}

	SBarInfo *script;
};

using SBarInfoCommandList = TDynArray<std::unique_ptr<SBarInfoCommand>>;

class SBarInfoCommandFlowControl : public SBarInfoCommand
{
public:
	using SBarInfoCommand::SBarInfoCommand;

	void Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar) override;
	void Parse(FScriptScanner &sc, bool fullScreenOffsets) override;
	void Reset() override;
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;

	// The next command of a block, made by keyword and not parsed yet; null at the block's `}`.
	SBarInfoCommand *NextCommand(FScriptScanner &sc);
	void ParseBlock(SBarInfoCommandList &list, FScriptScanner &sc, bool fullScreenOffsets);
	void SetTruth(bool value, const SBarInfoMainBlock *block, const DSBarInfo *statusBar);
	const SBarInfoCommandList &Active() const { return commands[truth ? 1 : 0]; }

	// List 1 runs while the condition holds, list 0 otherwise.
	SBarInfoCommandList commands[2];
	bool truth = false;
};

class SBarInfoNegatableFlowControl : public SBarInfoCommandFlowControl
{
public:
	using SBarInfoCommandFlowControl::SBarInfoCommandFlowControl;

	void Parse(FScriptScanner &sc, bool fullScreenOffsets) override;
	// The arguments between the optional `not` and the blocks.
	virtual void ParseNegatable(FScriptScanner &sc, bool fullScreenOffsets)
	{
		(void)sc;
		(void)fullScreenOffsets;
	}
};

class SBarInfoMainBlock : public SBarInfoCommandFlowControl
{
public:
	explicit SBarInfoMainBlock(SBarInfo *script) : SBarInfoCommandFlowControl(script) { truth = true; }

	void Parse(FScriptScanner &sc, bool fullScreenOffsets) override;
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;

	double alpha = 1.0;
	double currentAlpha = 1.0;
	bool forceScaled = false;
	bool fullScreenOffsets = false;
	int xOffset = 0, yOffset = 0;
};

struct SBarInfoPopup
{
	enum
	{
		TRANSITION_NONE = 0,
		TRANSITION_SLIDEINBOTTOM = 1,
		TRANSITION_PUSHUP = 2,
		TRANSITION_FADE = 3,
	};

	void Open()
	{
		opened = true;
		moving = true;
	}
	void Close()
	{
		opened = false;
		moving = true;
	}
	bool IsDoneMoving() const { return !moving; }
	void Tick();

	int transition = TRANSITION_NONE;
	bool opened = false;
	bool moving = false;
	int height = 320;
	int width = 200;
	int ispeed = 0;
	double speed = 0, speed2 = 0;
	double alpha = 1.0;
	int x = 320, y = 200;
	int displacementX = 0, displacementY = 0;
};

class SBarInfo
{
public:
	enum EBarKind
	{
		STBAR_NONE = 0,
		STBAR_FULLSCREEN,
		STBAR_NORMAL,
		STBAR_AUTOMAP,
		STBAR_INVENTORY,
		STBAR_INVENTORYFULLSCREEN,
		STBAR_POPUPLOG,
		STBAR_POPUPKEYS,
		STBAR_POPUPSTATUS,
		NUMHUDS
	};

	struct FProtrusion
	{
		double factor;
		int value;
	};

	SBarInfo();
	~SBarInfo();
	SBarInfo(const SBarInfo &) = delete;
	SBarInfo &operator=(const SBarInfo &) = delete;

	// Parses a lump (or, for tests and the fuzzer, a text) into this script.
	void ParseLump(int lump);
	void ParseText(const char *name, const char *text, int length);
	int NewImage(const char *name);
	void ResetHuds();

	TDynArray<FString> Images;
	SBarInfoMainBlock *huds[NUMHUDS] = {};
	SBarInfoPopup popups[3];
	bool automapbar = false;
	bool interpolateHealth = false;
	bool interpolateArmor = false;
	bool completeBorder = false;
	bool lowerHealthCap = true;
	char spacingCharacter = 0;
	int spacingAlignment = 1;
	int interpolationSpeed = 8;
	int armorInterpolationSpeed = 8;
	TDynArray<FProtrusion> protrusions;
	int height = 0;
	int gameType = 0;
	int resW = 320, resH = 200;
	// Whether any `statusbar` statement was read into the script.
	bool definesBars = false;

private:
	void ParseScanner(FScriptScanner &sc, int depth);
	void ParseStatusBar(FScriptScanner &sc, bool &baseSet);
	void ParseBase(FScriptScanner &sc, int depth);
	void ParsePopup(FScriptScanner &sc);
	void ParseProtrusion(FScriptScanner &sc);
};

// The two script slots: 0 the SBARINFO lumps, 1 the game's default bar (GAMEINFO "statusbar").
extern SBarInfo *SBarInfoScript[2];

// The command of that keyword, made with its defaults; null for an unknown keyword.
SBarInfoCommand *SBarInfo_MakeCommand(const char *keyword, SBarInfo *script);
// The text a drawstring or drawnumber command shows after its last tic; null for other commands.
const FString *SBarInfo_CommandText(const SBarInfoCommand *cmd);
