// The one GameInfoStruct of the running game and the reader of `gameinfo` blocks. Keys that store
// one value are table entries; the rest have their own branches.
#include "simulation/gamedata/mapinfo/gameinfo.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/mapinfo/mapinfoparser.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/textureservice.h"
#include "framework/utility/sourcelocation.h"

// Holds the settings of the running game and fills them from gameinfo blocks. ParseGameInfo reads
// one key at a time: keys with a single value are found in a table that gives the kind and the
// byte offset of the field, and the others go through a chain of branches with small readers for
// lists, fonts, music and numbers. Everything is written straight into the shared gameinfo, so a
// later block changes only what it names, and the values read before a script error stay. After
// the block the turbo variable's callback runs.
GameInfoStruct gameinfo;

const char *GameInfoStruct::GetFinalePage(unsigned n) const
{
	// Pages are counted from 1. With three pages, 0 and 4 both give the first one; with no pages
	// at all a fixed name is returned, so the subtraction below never underflows.
	if (finalePages.Size() == 0) return "-NOFLAT-";
	if (n == 0 || n > finalePages.Size()) n = 1;
	return finalePages[n - 1].GetChars();
}

bool CheckGameName(const char *name, bool chexisdoom)
{
	int type = gameinfo.gametype;
	// With chexisdoom set, a Chex game answers to "Doom" and no longer to "Chex"; without it, the
	// reverse holds.
	if (type == GAMETYPE_CHEX && chexisdoom) type = GAMETYPE_DOOM;
	const char *own = type == GAMETYPE_DOOM      ? "Doom"
	                  : type == GAMETYPE_HERETIC ? "Heretic"
	                  : type == GAMETYPE_HEXEN   ? "Hexen"
	                  : type == GAMETYPE_STRIFE  ? "Strife"
	                  : type == GAMETYPE_CHEX    ? "Chex"
	                                             : "";
	// The comparison ignores case, and a null name never matches.
	return name != nullptr && strcasecmp(name, own) == 0;
}

namespace
{
	// Each kind selects both the scanner call and the C++ type through which ReadSingleValue
	// writes the field.
	enum EValueKind
	{
		VK_String,
		VK_Int,
		VK_Float,
		VK_Double,
		VK_Name,
		VK_Bool,
		VK_Color,
	};

	// One table row: the key as written in the block, how its value is read, and where in
	// GameInfoStruct it goes.
	struct GameInfoKey
	{
		const char *Key;
		EValueKind Kind;
		size_t Offset;
	};

// The key and the field are given separately because they may differ: "menubackbutton" fills
// mBackButton and "hidepartimes" fills mHideParTimes. The kind has to agree with the field's type;
// the offset carries no type, so nothing checks this at compile time.
#define GI_KEY(key, kind, field)                                                                             \
	{                                                                                                        \
		key, kind, offsetof(GameInfoStruct, field)                                                           \
	}
	// offsetof on a struct with FString members is conditionally supported; GCC and Clang take it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
	const GameInfoKey SingleValueKeys[] = {
	    GI_KEY("titlePage", VK_String, titlePage),
	    GI_KEY("chatSound", VK_String, chatSound),
	    GI_KEY("finaleFlat", VK_String, finaleFlat),
	    GI_KEY("pausesign", VK_String, pausesign),
	    GI_KEY("quitSound", VK_String, quitSound),
	    GI_KEY("borderFlat", VK_String, borderFlat),
	    GI_KEY("SkyFlatName", VK_String, SkyFlatName),
	    GI_KEY("translator", VK_String, translator),
	    GI_KEY("CursorPic", VK_String, CursorPic),
	    GI_KEY("endoom", VK_String, endoom),
	    GI_KEY("menubackbutton", VK_String, mBackButton),
	    GI_KEY("cheatKey", VK_String, cheatKey),
	    GI_KEY("easyKey", VK_String, easyKey),
	    GI_KEY("defKickback", VK_Int, defKickback),
	    GI_KEY("fullscreenautoaspect", VK_Int, fullscreenautoaspect),
	    GI_KEY("definventorymaxamount", VK_Int, definventorymaxamount),
	    GI_KEY("defaultrespawntime", VK_Int, defaultrespawntime),
	    GI_KEY("defaultdropstyle", VK_Int, defaultdropstyle),
	    GI_KEY("textscreenx", VK_Int, textscreenx),
	    GI_KEY("textscreeny", VK_Int, textscreeny),
	    GI_KEY("titleTime", VK_Float, titleTime),
	    GI_KEY("advisoryTime", VK_Float, advisoryTime),
	    GI_KEY("pageTime", VK_Float, pageTime),
	    GI_KEY("telefogheight", VK_Double, telefogheight),
	    GI_KEY("gibfactor", VK_Double, gibfactor),
	    GI_KEY("dimamount", VK_Float, dimamount),
	    GI_KEY("bluramount", VK_Float, bluramount),
	    GI_KEY("BasicArmorClass", VK_Name, BasicArmorClass),
	    GI_KEY("HexenArmorClass", VK_Name, HexenArmorClass),
	    GI_KEY("backpacktype", VK_Name, backpacktype),
	    GI_KEY("althudclass", VK_Name, althudclass),
	    GI_KEY("MessageBoxClass", VK_Name, MessageBoxClass),
	    GI_KEY("HelpMenuClass", VK_Name, HelpMenuClass),
	    GI_KEY("MenuDelegateClass", VK_Name, MenuDelegateClass),
	    GI_KEY("menuslidercolor", VK_Name, mSliderColor),
	    GI_KEY("menusliderbackcolor", VK_Name, mSliderBackColor),
	    GI_KEY("menufontcolor_title", VK_Name, menufontcolor_title),
	    GI_KEY("menufontcolor_label", VK_Name, menufontcolor_label),
	    GI_KEY("menufontcolor_value", VK_Name, menufontcolor_value),
	    GI_KEY("menufontcolor_action", VK_Name, menufontcolor_action),
	    GI_KEY("menufontcolor_header", VK_Name, menufontcolor_header),
	    GI_KEY("menufontcolor_highlight", VK_Name, menufontcolor_highlight),
	    GI_KEY("menufontcolor_selection", VK_Name, menufontcolor_selection),
	    GI_KEY("defaultendsequence", VK_Name, defaultendsequence),
	    GI_KEY("defaultconversationmenuclass", VK_Name, defaultconversationmenuclass),
	    GI_KEY("statscreen_single", VK_Name, statusscreen_single),
	    GI_KEY("statscreen_coop", VK_Name, statusscreen_coop),
	    GI_KEY("statscreen_dm", VK_Name, statusscreen_dm),
	    GI_KEY("noloopfinalemusic", VK_Bool, noloopfinalemusic),
	    GI_KEY("drawreadthis", VK_Bool, drawreadthis),
	    GI_KEY("swapmenu", VK_Bool, swapmenu),
	    GI_KEY("dontcrunchcorpses", VK_Bool, dontcrunchcorpses),
	    GI_KEY("correctprintbold", VK_Bool, correctprintbold),
	    GI_KEY("forcetextinmenus", VK_Bool, forcetextinmenus),
	    GI_KEY("forcenogfxsubstitution", VK_Bool, forcenogfxsubstitution),
	    GI_KEY("intermissioncounter", VK_Bool, intermissioncounter),
	    GI_KEY("nightmarefast", VK_Bool, nightmarefast),
	    GI_KEY("norandomplayerclass", VK_Bool, norandomplayerclass),
	    GI_KEY("forcekillscripts", VK_Bool, forcekillscripts),
	    GI_KEY("nomergepickupmsg", VK_Bool, nomergepickupmsg),
	    GI_KEY("hidepartimes", VK_Bool, mHideParTimes),
	    GI_KEY("forceenablelightmaps", VK_Bool, forceEnableLightmaps),
	    GI_KEY("pickupcolor", VK_Color, pickupcolor),
	    GI_KEY("defaultbloodcolor", VK_Color, defaultbloodcolor),
	    GI_KEY("defaultbloodparticlecolor", VK_Color, defaultbloodparticlecolor),
	    GI_KEY("dimcolor", VK_Color, dimcolor),
	};
#pragma GCC diagnostic pop
#undef GI_KEY

	// The offset is counted in bytes, hence the step through char. T must be the type the field
	// really has, as a wider one would overwrite its neighbours.
	template <class T> T &Field(size_t offset)
	{
		return *reinterpret_cast<T *>(reinterpret_cast<char *>(&gameinfo) + offset);
	}

	bool ReadBool(FScriptScanner &sc)
	{
		sc.MustGetString();
		// Only the two words are accepted, so 1 or "yes" is an error. ScriptError throws, which is
		// why the last line is reached for "true" alone.
		if (sc.CurrentEquals("false")) return false;
		if (!sc.CurrentEquals("true")) sc.ScriptError("Expected '%s', got '%s'.", "true", sc.TokenText);
		return true;
	}

	void ReadSingleValue(FScriptScanner &sc, const GameInfoKey &key)
	{
		// A new kind needs a case here, with a field type that matches the rows using it.
		switch (key.Kind)
		{
		case VK_String:
			sc.MustGetString();
			Field<FString>(key.Offset) = sc.TokenText;
			break;
		case VK_Int:
			sc.MustGetNumber();
			Field<int32_t>(key.Offset) = sc.Number;
			break;
		case VK_Float:
			sc.MustGetFloat();
			// The scanner delivers a double, which is clamped on its way into the narrower field;
			// the double kind below stores it unchanged.
			Field<float>(key.Offset) = ClampToFloat(sc.Float);
			break;
		case VK_Double:
			sc.MustGetFloat();
			Field<double>(key.Offset) = sc.Float;
			break;
		case VK_Name:
			sc.MustGetString();
			Field<FName>(key.Offset) = FName(sc.TokenText);
			break;
		case VK_Bool:
			Field<bool>(key.Offset) = ReadBool(sc);
			break;
		case VK_Color:
		{
			sc.MustGetString();
			// The source position is handed along so that a message about a bad colour can name
			// the place.
			const FSourceLocation where(sc);
			// The mask drops the top byte and keeps red, green and blue: 0xFF102030 is stored as
			// 0x102030.
			Field<uint32_t>(key.Offset) = uint32_t(V_ColorFromString(sc.TokenText, &where)) & 0xFFFFFF;
			break;
		}
		}
	}

	// A music name with an optional ":order" suffix.
	void ReadMusic(FScriptScanner &sc, FString &music, int32_t &order)
	{
		sc.MustGetString();
		// The order is reset first, so a name without a suffix does not keep the order of an
		// earlier block.
		order = 0;
		if (const char *colon = strchr(sc.TokenText, ':'))
		{
			// "D_TITLE:3" gives the music D_TITLE and the order 3. A suffix that is not a number
			// gives 0. The text is cut at the first colon.
			order = atoi(colon + 1);
			music = FString(sc.TokenText, size_t(colon - sc.TokenText));
		}
		else
		{
			music = sc.TokenText;
		}
	}

	template <class F> void ReadList(FScriptScanner &sc, F &&add)
	{
		// The body runs before the comma is tested, so a list needs at least one entry, and a
		// trailing comma demands another. Each entry goes to the callback before the scanner reads
		// on, so the callback has to take its own copy.
		do
		{
			sc.MustGetString();
			add(sc.TokenText);
		} while (sc.CheckString(","));
	}

	// Page lists hold lump names: longer ones could never be found.
	void ReadPageList(FScriptScanner &sc, TDynArray<FName> &pages, const char *what)
	{
		// The length is checked before the entry is added: an eight-character name passes and one
		// of nine raises an error. Names ahead of it in the list have been added by then.
		ReadList(sc,
		         [&](const char *name)
		         {
			         if (strlen(name) > 8)
				         sc.ScriptError("Value for '%s' can not be longer than %d characters.", what, 8);
			         pages.Push(FName(name));
		         });
	}

	void ReadFont(FScriptScanner &sc, GameFontPair &font)
	{
		sc.MustGetString();
		font.fontname = FName(sc.TokenText);
		// The colour is optional and is cleared first, so a font given alone does not inherit the
		// colour set by an earlier block.
		font.color = NAME_None;
		if (sc.CheckString(","))
		{
			sc.MustGetString();
			font.color = FName(sc.TokenText);
		}
	}

	template <class T> void ReadNumbers(FScriptScanner &sc, T *values, int count)
	{
		for (int i = 0; i < count; i++)
		{
			// Exactly count numbers are required with a comma between each two; a shorter list is
			// an error, and nothing is filled in for it.
			if (i > 0) sc.MustGetStringName(",");
			sc.MustGetFloat();
			// The branch is chosen at compile time, so that arrays of float are clamped while
			// arrays of double keep the full value.
			if constexpr (std::is_same_v<T, float>)
				values[i] = ClampToFloat(sc.Float);
			else
				values[i] = sc.Float;
		}
	}

	void ReadBorder(FScriptScanner &sc)
	{
		GameBorder &border = gameinfo.Border;
		// A leading number selects the explicit form; anything else has to be one of the named
		// borders. CheckNumber leaves its result in sc.Number, which is used after this branch.
		if (!sc.CheckNumber())
		{
			sc.MustGetString();
			if (sc.CurrentEquals("DoomBorder") || sc.CurrentEquals("StrifeBorder"))
				border = {8,        8,        "brdr_tl", "brdr_t", "brdr_tr",
				          "brdr_l", "brdr_r", "brdr_bl", "brdr_b", "brdr_br"};
			else if (sc.CurrentEquals("HereticBorder"))
				border = {4, 16, "bordtl", "bordt", "bordtr", "bordl", "bordr", "bordbl", "bordb", "bordbr"};
			else
				sc.ScriptError("Unknown keyword '%s'", sc.TokenText);
			return;
		}
		border.offset = uint8_t(sc.Number);
		sc.MustGetStringName(",");
		sc.MustGetNumber();
		border.size = uint8_t(sc.Number);
		// The explicit form lists the right-hand patches first.
		FString *order[] = {&border.tr, &border.t,  &border.tl, &border.r,
		                    &border.l,  &border.br, &border.b,  &border.bl};
		// The array holds pointers into the border itself, so its order alone decides which patch
		// each string fills. The values are offset, size and then eight names, all separated by
		// commas.
		for (FString *patch : order)
		{
			sc.MustGetStringName(",");
			sc.MustGetString();
			*patch = sc.TokenText;
		}
	}
} // namespace

void FMapInfoParser::ParseGameInfo()
{
	sc.MustGetToken('{');
	while (sc.GetToken())
	{
		if (sc.TokenKind == '}') break;
		sc.RequireToken(TK_Identifier);
		// The key is copied because reading the equals sign and the value replaces the scanner's
		// text.
		FString key = sc.TokenText;
		// This is handled before the equals sign is demanded, since ParseCutscene takes over the
		// scanner directly behind the key.
		if (key.CompareNoCase("intro") == 0)
		{
			ParseCutscene(gameinfo.intro);
			continue;
		}
		sc.MustGetToken('=');

		const GameInfoKey *single = nullptr;
		// The table is asked first, so a key listed there never reaches the branches below. Case
		// is ignored, here and in the branches.
		for (const GameInfoKey &entry : SingleValueKeys)
		{
			if (key.CompareNoCase(entry.Key) == 0) single = &entry;
		}
		const char *k = key.GetText();
		// k points into the copied key and is valid for this pass of the loop only.
		auto is = [k](const char *name) { return strcasecmp(k, name) == 0; };
		if (single != nullptr)
		{
			ReadSingleValue(sc, *single);
		}
		else if (is("weaponslot"))
		{
			sc.MustGetNumber();
			// The range is checked before the number is used as an index into the slots.
			if (sc.Number < 0 || sc.Number > 9)
				sc.ScriptError("Weapon slot index must be in range [0..9].\n");
			TDynArray<FName> &slot = gameinfo.DefaultWeaponSlots[sc.Number];
			// Naming a slot replaces its whole weapon list: 3, "Shotgun", "SuperShotgun" leaves
			// slot 3 with just those two. The other slots are not touched.
			slot.Clear();
			sc.MustGetStringName(",");
			ReadList(sc, [&](const char *name) { slot.Push(FName(name)); });
		}
		else if (is("border"))
		{
			ReadBorder(sc);
		}
		else if (is("armoricons"))
		{
			sc.MustGetString();
			gameinfo.ArmorIcon1 = sc.TokenText;
			// With one icon only, the percentage and the second icon keep the values they had.
			if (sc.CheckString(","))
			{
				sc.MustGetFloat();
				gameinfo.Armor2Percent = sc.Float;
				sc.MustGetStringName(",");
				sc.MustGetString();
				gameinfo.ArmorIcon2 = sc.TokenText;
			}
		}
		else if (is("maparrow"))
		{
			sc.MustGetString();
			gameinfo.mapArrow = sc.TokenText;
			// Unlike the second armour icon, the cheat arrow is cleared when it is left out, so
			// one from an earlier block does not remain.
			gameinfo.cheatMapArrow = "";
			if (sc.CheckString(","))
			{
				sc.MustGetString();
				gameinfo.cheatMapArrow = sc.TokenText;
			}
		}
		else if (is("dialogue"))
		{
			sc.MustGetString();
			gameinfo.dialogue = sc.TokenText;
			// A new main dialogue also discards the additions gathered so far, so adddialogues has
			// to follow it to take effect.
			gameinfo.addDialogues.Clear();
		}
		else if (is("adddialogues"))
		{
			ReadList(sc, [](const char *name) { gameinfo.addDialogues.Push(FString(name)); });
		}
		else if (is("addcreditPage") || is("CreditPage"))
		{
			// The plain key starts the list afresh and the form with "add" extends it. Info pages,
			// player classes and quit messages work the same way.
			if (is("CreditPage")) gameinfo.creditPages.Clear();
			ReadPageList(sc, gameinfo.creditPages, "creditPages");
		}
		else if (is("finalePage"))
		{
			// There is no adding form for this list, so each occurrence replaces the pages.
			gameinfo.finalePages.Clear();
			ReadPageList(sc, gameinfo.finalePages, "finalePages");
		}
		else if (is("addinfoPage") || is("infoPage"))
		{
			if (is("infoPage")) gameinfo.infoPages.Clear();
			ReadPageList(sc, gameinfo.infoPages, "infoPages");
		}
		else if (is("addplayerclasses") || is("playerclasses"))
		{
			if (is("playerclasses")) gameinfo.PlayerClasses.Clear();
			ReadList(sc, [](const char *name) { gameinfo.PlayerClasses.Push(FName(name)); });
		}
		else if (is("precacheclasses"))
		{
			// The three precache lists only grow: entries from successive blocks add up, and
			// duplicates are not filtered out.
			ReadList(sc, [](const char *name) { gameinfo.PrecachedClasses.Push(FName(name)); });
		}
		else if (is("precachetextures"))
		{
			ReadList(sc, [](const char *name) { gameinfo.PrecachedTextures.Push(FString(name)); });
		}
		else if (is("precachesounds"))
		{
			// Classes and textures are stored by name, but a sound is looked up while the block is
			// read, and what is stored is the result of that lookup.
			ReadList(sc,
			         [](const char *name) { gameinfo.PrecachedSounds.Push(SoundService->FindSound(name)); });
		}
		else if (is("addeventhandlers") || is("eventhandlers"))
		{
			// Both spellings append; neither clears the handlers collected before.
			ReadList(sc, [](const char *name) { gameinfo.EventHandlers.Push(FString(name)); });
		}
		else if (is("addquitmessages") || is("quitmessages"))
		{
			if (is("quitmessages")) gameinfo.quitmessages.Clear();
			ReadList(sc, [](const char *text) { gameinfo.quitmessages.Push(FString(text)); });
		}
		else if (is("titleMusic"))
		{
			ReadMusic(sc, gameinfo.titleMusic, gameinfo.titleOrder);
		}
		else if (is("finaleMusic"))
		{
			ReadMusic(sc, gameinfo.finaleMusic, gameinfo.finaleOrder);
		}
		else if (is("intermissionMusic"))
		{
			ReadMusic(sc, gameinfo.intermissionMusic, gameinfo.intermissionOrder);
		}
		else if (is("statusbar"))
		{
			sc.MustGetString();
			gameinfo.statusbar = sc.TokenText;
			// The index of the file that holds the definition is kept beside the name. Text that
			// does not come from a lump has no such file and gets -1.
			gameinfo.statusbarfile = sc.LumpIndex >= 0 ? fileSystem.GetLumpFileIndex(sc.LumpIndex) : -1;
		}
		else if (is("statusbarclass"))
		{
			sc.MustGetString();
			gameinfo.statusbarclass = FName(sc.TokenText);
			// The class records its own file, apart from the one of the statusbar key, since the
			// two keys may come from different files.
			gameinfo.statusbarclassfile = sc.LumpIndex >= 0 ? fileSystem.GetLumpFileIndex(sc.LumpIndex) : -1;
		}
		else if (is("statscreen_mapnamefont"))
		{
			ReadFont(sc, gameinfo.mStatscreenMapNameFont);
		}
		else if (is("statscreen_finishedfont"))
		{
			ReadFont(sc, gameinfo.mStatscreenFinishedFont);
		}
		else if (is("statscreen_enteringfont"))
		{
			ReadFont(sc, gameinfo.mStatscreenEnteringFont);
		}
		else if (is("statscreen_contentfont"))
		{
			ReadFont(sc, gameinfo.mStatscreenContentFont);
		}
		else if (is("statscreen_authorfont"))
		{
			ReadFont(sc, gameinfo.mStatscreenAuthorFont);
		}
		else if (is("normforwardmove"))
		{
			// Exactly two speeds have to be given. They are written directly into the array, which
			// the turbo callback at the end picks up.
			ReadNumbers(sc, gameinfo.normforwardmove, 2);
		}
		else if (is("normsidemove"))
		{
			ReadNumbers(sc, gameinfo.normsidemove, 2);
		}
		else if (is("defaultsuncolor"))
		{
			ReadNumbers(sc, gameinfo.defaultSunColor, 3);
		}
		else if (is("defaultSunDirection"))
		{
			ReadNumbers(sc, gameinfo.defaultSunDirection, 3);
		}
		else
		{
			// An unknown key is only a debug message, so one does not stop the rest of the block
			// from being read.
			DebugPrintf(1, "Unknown GAMEINFO key \"%s\" found in %s:%i\n", k, sc.SourceName.GetText(),
			            sc.Line);
			// The equals sign has already been read; it is given back so that SkipToNext starts
			// from it and passes over the value.
			sc.UnGet();
			SkipToNext();
		}
	}
	// The movement speeds are taken up by the turbo setting's change handler.
	if (FBaseCVar *turbo = FindConsoleVariable("turbo"))
	{
		// The callback runs after every block, whether or not it named a speed. It is skipped when
		// the variable does not exist or has no callback.
		if (FCVarCallback callback = turbo->GetCallback()) callback(*turbo);
	}
}
