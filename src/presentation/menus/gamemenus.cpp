// The game side of the menus: the menu console commands and shortcuts, the hooks the menu core
// calls (dimming, MENUDEF options, the filter before a menu opens by name, entering menu mode,
// whether a menu graphic suits the language), the menu start-up and the new-game chain of class,
// episode and skill menus.
#include "presentation/menus/gamemenus.h"

#include <cstring>

#include "framework/console/enginehooks.h"
#include "simulation/actors/playerclasses.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/fonts/font.h"
#include "framework/drawing2d/fonts/fontmanager.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/console/bindings.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/utilitycommands.h"
#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/textlumps.h"
#include "framework/menu/menu.h"
#include "framework/menu/menudef.h"
#include "framework/menu/menudescriptor.h"
#include "framework/menu/menuhooks.h"
#include "framework/menu/savegamemanager.h"
#include "framework/platform/framebuffer.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"
#include "simulation/gamesound/soundstarts.h"
#include "framework/utility/stringtable.h"
#include "simulation/gamedata/keyconf.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/gamedata/teaminfo.h"
#include "presentation/menus/gamemenuflow.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/player.h"
#include "framework/music/musicplayer.h"

// Turns menu commands into open menus and carries a new game from class to episode to skill to its
// start. M_GamePrepareMenuOpen sees a menu's name and parameter before it opens; it records the
// choice in PendingNewGame, builds the next menu's items, and may change the name or refuse the
// open. StartPendingGame then hands the record to the game through GameMenuFlow, whose entries are
// tested for null before each call. M_InstallGameMenuHooks must have run for the menu core to
// reach these functions, and M_CreateGameMenus fills in descriptors that have to be loaded by
// then.
FGameMenuFlow GameMenuFlow;
// Filled in step by step over several menu openings, so it has to outlive the menus. Episode and
// Skill go back to -1 when an episode menu is asked for.
FMenuNewGame PendingNewGame;
// Index among all of SkillInfos, not a row of the menu; -1 until a skill is picked.
// M_BuildSkillMenu puts the cursor on it the next time.
int LastSkillChoice = -1;

CUSTOM_CVAR(Int, cl_gfxlocalization, 3, CVF_Archive,
            "when menu graphics give way to text: 0 never ... 4 always")
{
	// M_OkForLocalization settles 0 and 1 itself and passes 2 to 4 on to the texture manager, so a
	// number outside the range falls back to 0, where the setting asks for no text.
	if (self < 0 || self > 4) self = 0;
}
CVAR(Color, dimcolor, 0x571902, CVF_Archive, "colour of the dim behind menus");
CUSTOM_CVAR(Float, dimamount, -1.f, CVF_Archive, "strength of the dim behind menus; -1 the game's")
{
	// -1 is the one negative value kept, as the mark for the game's own dimming: -0.5 becomes -1
	// and 1.5 becomes 1.
	if (self < 0 && self != -1.f)
		self = -1.f;
	else if (self > 1)
		self = 1.f;
}

EXTERN_CVAR(Bool, m_quickexit);

namespace
{
	// -1 while no skill list has been too tall, 0 when one has just been turned into an option
	// menu whose cursor is still to be set, 1 once that is done. Later rebuilds then leave the
	// cursor where the player put it.
	int SkillMenuOneShot = -1;

	// The savegame settings belong to the game flow above; they are read by name.
	bool BoolSetting(const char *name)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		return var != nullptr && var->GetValueAs(CVAR_Bool).Bool;
	}

	// Text that starts with '$' is a key, looked up without the '$'; other text comes back as it
	// is, and null as an empty string.
	FString Localized(const char *text)
	{
		if (text != nullptr && text[0] == '$') return GStringTable.GetString(text + 1);
		return text != nullptr ? text : "";
	}

	bool UserGame()
	{
		return GameMenuFlow.UserGame != nullptr && GameMenuFlow.UserGame();
	}

	// In multiplayer the answer is false whatever the health. The index is checked before players
	// is read, since consoleplayer may lie outside the array.
	bool ConsolePlayerDead()
	{
		return !multiplayer && consoleplayer >= 0 && consoleplayer < MAXPLAYERS &&
		       players[consoleplayer].health <= 0;
	}

	bool LevelNoSave()
	{
		return GameMenuFlow.LevelNoSave != nullptr && GameMenuFlow.LevelNoSave();
	}

	void OpenMenu(const char *name)
	{
		M_ActivateMenus(true, false);
		M_OpenMenu(FName(name), -1);
	}

	void ActivateBox(DMenu *box)
	{
		// A message-box class without an initialiser gives no box: nothing is linked then.
		if (box != nullptr) box->ActivateMenu();
	}

	// The cast turns a negative index into a huge one, so a single comparison refuses -1 as well
	// as an index past the end. Both give an empty name, as does an entry without a class.
	FString PlayerClassName(int index)
	{
		if (unsigned(index) >= PlayerClasses.Size() || PlayerClasses[unsigned(index)].Type == nullptr)
			return "";
		return GetPrintableDisplayName(PlayerClasses[unsigned(index)].Type);
	}

	// The class goes over as null when none was chosen: PlayerClass is not cleared in that case
	// and may still hold the text of an earlier choice.
	void StartPendingGame()
	{
		if (GameMenuFlow.DeferedInitNew != nullptr)
		{
			GameMenuFlow.DeferedInitNew(PendingNewGame.PlayerClassSet ? PendingNewGame.PlayerClass.GetText()
			                                                          : nullptr,
			                            PendingNewGame.Episode, PendingNewGame.Skill);
		}
		// From the full-screen console the state has to change as well, and the game is asked for
		// the action that starts the queued game. The menus are closed last, whichever way was
		// taken.
		if (gamestate == GameState_FullConsole)
		{
			gamestate = GameState_ConsoleHidden;
			if (GameMenuFlow.StartNewGameAction != nullptr) GameMenuFlow.StartNewGameAction();
		}
		M_ClearMenus();
	}

	void M_QuitConfirmed()
	{
		if (!netgame && !gameinfo.quitSound.IsEmpty())
		{
			M_MenuSound(gameinfo.quitSound.GetText());
			// M_QuitProgram stops all sounds at once, so without this wait the quit sound would be
			// cut off. A netgame plays none and does not wait.
			I_WaitRefreshes(105);
		}
		M_QuitProgram();
	}

	// In a netgame a confirmed prompt just closes the menus. Otherwise a demo being recorded is
	// ended before the game goes back to the title.
	void M_EndGameConfirmed()
	{
		M_ClearMenus();
		if (netgame) return;
		if (GameMenuFlow.CheckDemoStatus != nullptr) GameMenuFlow.CheckDemoStatus();
		if (GameMenuFlow.ReturnToTitle != nullptr) GameMenuFlow.ReturnToTitle();
	}

	void M_ShowEndGamePrompt()
	{
		ActivateBox(M_CreateMessageBox(CurrentMenu, GStringTable.GetString(netgame ? "NETEND" : "ENDGAME"), 0,
		                               false, NAME_None, M_EndGameConfirmed));
	}

	// The slot is tested again because the box stood open since the command tested it. With no
	// slot left nothing is loaded, but the menus still close.
	void M_QuickLoadConfirmed()
	{
		if (SavegameManager != nullptr && SavegameManager->quickSaveSlot != nullptr &&
		    GameMenuFlow.RequestLoad != nullptr)
			GameMenuFlow.RequestLoad(SavegameManager->quickSaveSlot->Filename.GetText(), false);
		M_MenuSound("menu/dismiss");
		M_ClearMenus();
	}

	void M_QuickSaveConfirmed()
	{
		if (SavegameManager != nullptr && SavegameManager->quickSaveSlot != nullptr &&
		    GameMenuFlow.RequestSave != nullptr)
			GameMenuFlow.RequestSave(SavegameManager->quickSaveSlot->Filename.GetText(),
			                         SavegameManager->quickSaveSlot->SaveTitle.GetText());
		M_MenuSound("menu/dismiss");
		M_ClearMenus();
	}

	// A slot that is still pending counts as none, so quickload and quicksave open a menu instead
	// of using it.
	bool HasQuickSaveSlot()
	{
		return SavegameManager != nullptr && SavegameManager->quickSaveSlot != nullptr &&
		       !SavegameManager->QuickSaveIsPending();
	}

	// ---- the hooks of the menu core ----

	void M_GameDimScreen()
	{
		if (Screen2D == nullptr) return;
		const float amount = float(*dimamount);
		uint32_t color;
		float alpha;
		// Colour and strength are taken as a pair, from the settings or from the game: dimcolor
		// has no effect while dimamount is -1.
		if (amount >= 0)
		{
			color = uint32_t(int(*dimcolor));
			alpha = amount;
		}
		else
		{
			color = gameinfo.dimcolor;
			alpha = gameinfo.dimamount;
		}
		Dim(*Screen2D, color, 0, 0, Screen2D->GetWidth(), Screen2D->GetHeight(), alpha, 6);
	}

	bool M_GameMenuOption(const char *option)
	{
		if (strcasecmp(option, "ReadThis") == 0) return gameinfo.drawreadthis;
		if (strcasecmp(option, "Swapmenu") == 0) return gameinfo.swapmenu;
		return false;
	}

	// Bit i of gametype stands for names[i]: 1 is Doom, 2 Heretic, 4 Hexen, 8 Strife and 16 Chex.
	// With no game set, 0, the answer is yes to whatever name is asked.
	bool GameIsNamed(const char *name)
	{
		static const char *const names[] = {"Doom", "Heretic", "Hexen", "Strife", "Chex"};
		if (gameinfo.gametype == 0) return true;
		for (int i = 0; i < 5; i++)
			if ((gameinfo.gametype & (1 << i)) && strcasecmp(name, names[i]) == 0) return true;
		return false;
	}

	void M_GameMenusActivated(bool makeSound)
	{
		if (GameMenuFlow.HudHidden != nullptr && GameMenuFlow.HudHidden() &&
		    GameMenuFlow.ToggleHud != nullptr)
			GameMenuFlow.ToggleHud();
		// With a menu already open this is a change of menu, not an entry into menu mode, so the
		// sound is not played again. The HUD was brought back above in either case.
		if (CurrentMenu != nullptr) return;
		if (GameMenuFlow.IsMenuPaused != nullptr) GameMenuFlow.IsMenuPaused();
		if (makeSound) M_MenuSound("menu/activate");
	}

	// False cancels the open, and a changed *name opens another menu instead. What param means
	// depends on the name: a player class for Episodemenu, an episode for Skillmenu, a skill for
	// Startgame and StartgameConfirm.
	bool M_GamePrepareMenuOpen(FName *name, int param)
	{
		const char *requested = name->GetChars();
		if (strcasecmp(requested, "Mainmenu") == 0)
		{
			// 0x19 is 1 + 8 + 16, which by GameIsNamed's table means Doom, Strife and Chex.
			if (gameinfo.gametype & 0x19)
			{
				if (gameinfo.forcetextinmenus)
					*name = FName("MainmenuTextOnly");
				else if (*cl_gfxlocalization != 0 && !gameinfo.forcenogfxsubstitution)
				{
					// Only a main menu that came from the engine's own file is exchanged; one
					// defined elsewhere keeps its graphics.
					auto *desc = dynamic_cast<DListMenuDescriptor *>(M_GetDescriptor(*name));
					if (desc != nullptr && desc->mFromEngineFile)
					{
						// One graphic decides for the whole menu: if "New Game" should give way to
						// text, the text menu opens, so pictures and text are not mixed.
						const int tex = TexMan.CheckForTexture("M_NGAME", ETextureUse::Graphic, 1);
						if (!M_OkForLocalization(tex, "$MNU_NEWGAME")) *name = FName("MainmenuTextOnly");
					}
				}
			}
		}
		else if (strcasecmp(requested, "Episodemenu") == 0)
		{
			// Drops what an earlier, abandoned pass through the menus left behind.
			PendingNewGame.Episode = PendingNewGame.Skill = -1;
			// -1000 comes from the entry that BuildPlayerClassMenu adds when there is nothing to
			// choose, and means no class. -1 is the random entry. Other values must be an index
			// into PlayerClasses.
			if (param == -1000)
				PendingNewGame.PlayerClassSet = false;
			else if (param == -1)
			{
				PendingNewGame.PlayerClassSet = true;
				PendingNewGame.PlayerClass = "Random";
			}
			else
			{
				if (unsigned(param) >= PlayerClasses.Size())
				{
					Printf("Player class %d does not exist\n", param);
					return false;
				}
				PendingNewGame.PlayerClassSet = true;
				PendingNewGame.PlayerClass = PlayerClassName(param);
			}
			M_BuildEpisodeMenu(PendingNewGame);
		}
		else if (strcasecmp(requested, "Skillmenu") == 0)
		{
			// A menu opened without a parameter arrives with -1, which the cast makes larger than
			// the array, so it is refused like an unknown episode.
			if (unsigned(param) >= EpisodeInfos.Size())
			{
				Printf("Episode %d does not exist\n", param);
				return false;
			}
			PendingNewGame.Episode = param;
			// Built on each opening, because the entries' names depend on the class and their
			// actions on the episode recorded just before.
			M_BuildSkillMenu(PendingNewGame);
		}
		else if (strcasecmp(requested, "Startgame") == 0 || strcasecmp(requested, "StartgameConfirm") == 0)
		{
			if (unsigned(param) >= SkillInfos.Size())
			{
				Printf("Skill %d does not exist\n", param);
				return false;
			}
			// Startgame and StartgameConfirm both record the skill here, so a game that still has
			// to be confirmed needs no parameter later. The cursor remembers the choice even if
			// the player then says no.
			PendingNewGame.Skill = param;
			LastSkillChoice = param;
			if (strcasecmp(requested, "Startgame") == 0)
			{
				StartPendingGame();
				// The name stands for an action, not for a menu. Returning false keeps the menu
				// core from opening something after StartPendingGame has closed the menus.
				return false;
			}
			const SkillInfo &skill = SkillInfos[unsigned(param)];
			FString text = skill.MustConfirmText.IsEmpty() ? FString(GStringTable.GetString("NIGHTMARE"))
			                                               : Localized(skill.MustConfirmText.GetText());
			// The third argument names what follows a yes: the StartgameConfirmed branch below,
			// which starts the game from PendingNewGame.
			M_StartMessage(text.GetText(), 0, FName("StartgameConfirmed"));
			return false;
		}
		else if (strcasecmp(requested, "StartgameConfirmed") == 0)
		{
			StartPendingGame();
			return false;
		}
		else if (strcasecmp(requested, "Savegamemenu") == 0)
		{
			// Saving needs a running game of the player's own, a living player, a level on screen
			// and a level that allows it. If one is missing, the message takes the menu's place.
			if (!UserGame() || ConsolePlayerDead() || gamestate != GameState_Level || LevelNoSave())
			{
				M_StartMessage(GStringTable.GetString("SAVEDEAD"), 1, NAME_None);
				return false;
			}
		}
		else if (strcasecmp(requested, "Quitmenu") == 0)
		{
			// Goes through the console command, so the menu entry and the typed command ask the
			// same question.
			C_DoCommand("menu_quit");
			return false;
		}
		else if (strcasecmp(requested, "EndGameMenu") == 0)
		{
			C_DoCommand("menu_endgame");
			return false;
		}
		else if (strcasecmp(requested, "Readthismenu") == 0)
		{
			*name = gameinfo.HelpMenuClass;
		}
		else if (strcasecmp(requested, "Playermenu") == 0)
		{
			*name = FName("NewPlayerMenu");
		}
		// Looked up by the name as it stands now, so after an exchange the message of the menu
		// that would open is the one that counts. Demo playback is let through although netgame
		// may be set.
		if (DMenuDescriptor *desc = M_GetDescriptor(*name))
		{
			if (!desc->mNetgameMessage.IsEmpty() && netgame && !demoplayback)
			{
				M_StartMessage(Localized(desc->mNetgameMessage.GetText()).GetText(), 1, NAME_None);
				return false;
			}
		}
		return true;
	}

	bool GameOkForLocalization(int texture, const char *text)
	{
		return M_OkForLocalization(texture, text);
	}

	// ---- generated menu items ----

	struct FEntry
	{
		FString Text;
		FString Picture;
		char Key = 0;
		int Index = 0;
		FName Action = NAME_None;
		int Color = 11;
		bool ForceText = false;
	};

	// Tells whether an entry is drawn as its picture and, if so, leaves the texture in tex.
	// Spacing, LeftPosition and AddListEntry all ask here, so the measured layout agrees with what
	// is drawn. A picture without text beside it is kept, as there is nothing to replace it with.
	bool ShownAsGraphic(const FEntry &entry, int &tex)
	{
		tex = -1;
		if (entry.ForceText || entry.Picture.IsEmpty()) return false;
		tex = MenuDef_MenuTexture(entry.Picture.GetText());
		if (tex <= 0) return false;
		return entry.Text.IsEmpty() || M_OkForLocalization(tex, entry.Text.GetText());
	}

	// One text entry is enough to widen the rows of the whole menu, and then only from 16 to 18 in
	// Doom, Strife and Chex. Another line spacing is left as the menu set it.
	int Spacing(DListMenuDescriptor *desc, const TDynArray<FEntry> &entries)
	{
		int spacing = desc->mLinespacing;
		for (const FEntry &entry : entries)
		{
			int tex;
			if (!ShownAsGraphic(entry, tex))
			{
				if ((gameinfo.gametype & 0x19) && spacing == 16) spacing = 18;
				break;
			}
		}
		return spacing;
	}

	// Moves the column left when a text row would not fit the 320-wide screen. With x 48 and a
	// text 250 wide, 250 + 96 exceeds 320, so x becomes 320 - 298 = 22, which leaves the old 48
	// free on the right. A very long text stops at 0.
	int LeftPosition(DListMenuDescriptor *desc, const TDynArray<FEntry> &entries)
	{
		int x = int(desc->mXpos);
		if (desc->mFont == nullptr) return x;
		for (const FEntry &entry : entries)
		{
			int tex;
			if (ShownAsGraphic(entry, tex)) continue;
			const int w = desc->mFont->StringWidth(Localized(entry.Text.GetText()).GetText());
			if (w + 2 * x > 320)
			{
				x = 320 - (w + x);
				if (x < 0) x = 0;
			}
		}
		return x;
	}

	// The highest point among the items and posy itself, so that a title above the first row
	// counts towards the menu's height.
	int TopOf(DListMenuDescriptor *desc, int posy)
	{
		int topy = posy;
		for (DMenuItemBase *item : desc->mItems)
			if (item != nullptr && int(item->mYpos) < topy) topy = int(item->mYpos);
		return topy;
	}

	void MoveItems(DListMenuDescriptor *desc, int d)
	{
		for (DMenuItemBase *item : desc->mItems)
			if (item != nullptr) item->mYpos += d;
	}

	void PushItem(DMenuDescriptor *desc, DMenuItemBase *item)
	{
		if (item == nullptr) return;
		desc->mItems.Push(item);
		// The collector may have scanned the descriptor already; without the barrier it could miss
		// the new item and free it while the menu still uses it.
		GC::WriteBarrier(desc, item);
	}

	DOptionMenuDescriptor *NewOptionMenuDescriptor(FName name, const char *title)
	{
		auto *desc = new DOptionMenuDescriptor;
		desc->mMenuName = name;
		desc->mFont = gameinfo.gametype == 1 ? V_GetFont("BigUpper") : BigFont;
		desc->mTitle = title;
		desc->mClass = nullptr;
		desc->mScrollTop = 0;
		desc->mScrollPos = 0;
		desc->mIndent = 160;
		desc->mPosition = -15;
		// Registering under the menu's name makes later lookups find this descriptor, which is how
		// M_BuildSkillMenu meets its own option menu again on the next build.
		MenuDescriptors.Insert(name, desc);
		GC::WriteBarrier(desc);
		return desc;
	}

	void AddListEntry(DListMenuDescriptor *desc, const FEntry &entry, int x, int y, int spacing)
	{
		int tex;
		DMenuItemBase *item = nullptr;
		if (ShownAsGraphic(entry, tex))
			item = M_NewListPatchItem(x, y, spacing, tex, entry.Key, entry.Action, entry.Index);
		// Reached for a text entry and also when no picture item could be made, so an entry is not
		// lost for want of its picture.
		if (item == nullptr)
			item = M_NewListTextItem(x, y, spacing, entry.Key, entry.Text.GetText(), desc->mFont, entry.Color,
			                         desc->mFontColor2, entry.Action, entry.Index);
		PushItem(desc, item);
	}

	// Adds the selectable classes to the list menu from MENUDEF, or builds an option menu when
	// there is no list or it would be too tall. Both forms lead on to Episodemenu with the class
	// index as parameter.
	void BuildPlayerClassMenu()
	{
		auto *desc = dynamic_cast<DListMenuDescriptor *>(M_GetDescriptor(FName("Playerclassmenu")));
		TDynArray<int> shown;
		for (unsigned i = 0; i < PlayerClasses.Size(); i++)
			if (!(PlayerClasses[i].Flags & PlayerClassFlag_NoMenu)) shown.Push(int(i));
		bool optionForm = desc == nullptr;
		if (desc != nullptr)
		{
			// The count before adding is the index of the first row added below, so the cursor
			// starts there and not on a title.
			desc->mSelectedItem = int(desc->mItems.Size());
			const int posy = int(desc->mYpos);
			const int topy = TopOf(desc, posy);
			if (shown.Size() < 2)
			{
				// With fewer than two classes there is nothing to ask. A single entry without size
				// is added and selected automatically, which passes straight on to the episodes
				// with -1000 for no class.
				PushItem(desc, M_NewListTextItem(0, 0, 0, 'p', "player", desc->mFont, desc->mFontColor,
				                                 desc->mFontColor2, FName("Episodemenu"), -1000));
				desc->mAutoselect = int(desc->mItems.Size()) - 1;
				return;
			}
			// The extra row is for the random entry. Four classes with spacing 20, posy 60 and
			// topy 20 give 5 * 20 + 40 = 140, which fits a screen 200 high.
			const int h = int(shown.Size() + 1) * desc->mLinespacing + posy - topy;
			if (!desc->mForceList && h > 190)
				optionForm = true;
			else
			{
				// Halfway between the present top and the space left over, with at least 10 of it
				// counted. With h 180 and topy 30 that is (20 + 30) / 2 = 25, so the items go up
				// by 5; they are never moved down.
				const int newtop = ((200 - h > 10 ? 200 - h : 10) + topy) / 2;
				if (newtop - topy < 0) MoveItems(desc, newtop - topy);
				for (int i : shown)
				{
					FString name = PlayerClassName(i);
					PushItem(desc,
					         M_NewListTextItem(desc->mXpos, desc->mYpos, desc->mLinespacing,
					                           name.IsEmpty() ? 0 : name[0], name.GetText(), desc->mFont,
					                           desc->mFontColor, desc->mFontColor2, FName("Episodemenu"), i));
					desc->mYpos += desc->mLinespacing;
				}
				if (!gameinfo.norandomplayerclass)
				{
					PushItem(desc, M_NewListTextItem(desc->mXpos, desc->mYpos, desc->mLinespacing, 'r',
					                                 "$MNU_RANDOM", desc->mFont, desc->mFontColor,
					                                 desc->mFontColor2, FName("Episodemenu"), -1));
				}
				return;
			}
		}
		if (optionForm)
		{
			DOptionMenuDescriptor *od = NewOptionMenuDescriptor(FName("Playerclassmenu"), "$MNU_CHOOSECLASS");
			// M_GamePrepareMenuOpen shows this instead of the menu during a netgame.
			od->mNetgameMessage = "$NEWGAME";
			od->mSelectedItem = 0;
			for (int i : shown)
				PushItem(od, M_NewSubmenuItem(PlayerClassName(i).GetText(), FName("Episodemenu"), i));
			PushItem(od, M_NewSubmenuItem("Random", FName("Episodemenu"), -1));
		}
	}

	void M_BuildCrosshairList()
	{
		FOptionValues *list = M_GetOptionValues(FName("Crosshairs"));
		if (list == nullptr) return;
		FOptionValues::Pair none;
		none.Value = 0;
		none.Text = "None";
		list->mValues.Push(none);
		int lastlump = 0, lump;
		// lastlump carries the search on from one call to the next, so XHAIRS lumps are read one
		// after another until -1 ends the loop.
		while ((lump = fileSystem.FindLump("XHAIRS", &lastlump)) != -1)
		{
			FScriptScanner sc;
			OpenScannerLumpNum(sc, lump);
			while (sc.GetNumber())
			{
				const int number = sc.Number;
				sc.MustGetString();
				// Skipped only after its text has been read, or the scanner would take that text
				// for the next number. 0 belongs to "None".
				if (number == 0) continue;
				bool replaced = false;
				// A number met before gets the newer text instead of a second row, so a later lump
				// can rename a crosshair. Index 0 is passed over.
				for (unsigned i = 1; i < list->mValues.Size(); i++)
				{
					if (list->mValues[i].Value == number)
					{
						list->mValues[i].Text = sc.TokenText;
						replaced = true;
						break;
					}
				}
				if (!replaced)
				{
					FOptionValues::Pair pair;
					pair.Value = number;
					pair.Text = sc.TokenText;
					list->mValues.Push(pair);
				}
			}
		}
	}
} // namespace

// True keeps the graphic, false asks for text. The order matters: text forced by the setting or
// the game is tested first and wins over a game that forbids substitution.
bool M_OkForLocalization(int texture, const char *text)
{
	if (texture <= 0) return false;
	if (*cl_gfxlocalization == 1 || gameinfo.forcetextinmenus) return false;
	if (*cl_gfxlocalization == 0) return true;
	if (gameinfo.forcenogfxsubstitution) return true;
	return TexMan.OkForLocalization(texture, text, *cl_gfxlocalization);
}

// Does not return: the exception carries the exit code out to whoever ends the program. menu_quit
// relies on this and has no return after the call.
void M_QuitProgram()
{
	S_StopAllSounds();
	S_StopMusic(true);
	// The same way out as the console's quit: the exit page, when one is shown, comes first.
	throw CExitEvent(ExitScreenHook != nullptr ? ExitScreenHook() : 0);
}

void M_BuildEpisodeMenu(FMenuNewGame &)
{
	DMenuDescriptor *found = M_GetDescriptor(FName("Episodemenu"));
	auto *desc = dynamic_cast<DListMenuDescriptor *>(found);
	TDynArray<FEntry> entries;
	for (unsigned i = 0; i < EpisodeInfos.Size(); i++)
	{
		FEntry entry;
		entry.Text = EpisodeInfos[i].Name;
		entry.Picture = EpisodeInfos[i].PicName;
		entry.Key = EpisodeInfos[i].Key;
		entry.Index = int(i);
		entry.Action = FName("Skillmenu");
		entry.Color = desc != nullptr ? desc->mFontColor : 11;
		entries.Push(entry);
	}
	// A menu of another kind is left as it is. This also covers the option menu built at the end
	// of this function, which is therefore made once and not filled twice.
	if (found != nullptr && desc == nullptr) return;
	bool optionForm = desc == nullptr;
	if (desc != nullptr)
	{
		const int spacing = Spacing(desc, entries);
		int posy = int(desc->mYpos);
		int topy = posy;
		bool generated = false;
		for (unsigned k = 0; k < desc->mItems.Size(); k++)
		{
			if (desc->mItems[k] != nullptr && desc->mItems[k]->mAction == FName("Skillmenu"))
			{
				// Cuts from the first entry that leads to the skill menu, which removes the rows
				// of an earlier build; without this each opening would add the episodes again.
				desc->mItems.Resize(k);
				generated = true;
				break;
			}
		}
		// Measured after the cut, so only the items that stay count here; the new rows enter the
		// height through their number.
		topy = TopOf(desc, posy);
		const int h = spacing * int(entries.Size()) + (posy - topy);
		int d = 0;
		if (desc->mForceList)
			d = ((200 - h > 10 ? 200 - h : 10) >> 1) - topy;
		else if (h < 190)
			d = ((200 - h) >> 1) - topy;
		else if (entries.Size() > 1)
			optionForm = true;
		else
			d = 5 - topy;
		if (!optionForm)
		{
			// Only a move up is carried out. mYpos moves along with the items, so the next build
			// starts from the new place, finds d 0 and does not shift the menu again.
			if (d < 0)
			{
				MoveItems(desc, d);
				posy += d;
				desc->mYpos += d;
			}
			// On a rebuild the cursor stays where the player left it.
			if (!generated) desc->mSelectedItem = int(desc->mItems.Size());
			const int x = LeftPosition(desc, entries);
			const int first = int(desc->mItems.Size());
			for (const FEntry &entry : entries)
			{
				AddListEntry(desc, entry, x, posy, spacing);
				posy += spacing;
			}
			if (entries.Size() == 1) desc->mAutoselect = desc->mSelectedItem;
			(void)first;
			return;
		}
	}
	DOptionMenuDescriptor *od = NewOptionMenuDescriptor(FName("Episodemenu"), "$MNU_EPISODE");
	od->mSelectedItem = 0;
	for (const FEntry &entry : entries)
		PushItem(od, M_NewSubmenuItem(entry.Text.GetText(), entry.Action, entry.Index));
}

void M_BuildSkillMenu(FMenuNewGame &info)
{
	if (SkillInfos.Size() == 0)
		ThrowRecoverableError("No valid skills for menu found. At least one must be defined.");
	TDynArray<int> menuSkills;
	for (unsigned i = 0; i < SkillInfos.Size(); i++)
		if (!SkillInfos[i].NoMenu) menuSkills.Push(int(i));
	if (menuSkills.Size() == 0)
		ThrowRecoverableError("No valid skills for menu found. At least one must be defined.");
	// Without an earlier choice or a valid default, five shown skills give menuSkills[(5 - 1) /
	// 2], the third row.
	int def = LastSkillChoice >= 0 ? LastSkillChoice : DefaultSkillIndex;
	// A skill chosen before is an index among all skills, hidden ones included; without one the
	// middle entry of the menu, counted among the skills it shows.
	if (unsigned(def) >= SkillInfos.Size()) def = menuSkills[(menuSkills.Size() - 1) / 2];
	if (unsigned(def) < SkillInfos.Size() && SkillInfos[unsigned(def)].NoMenu) def = menuSkills[0];
	// The row in the menu, which differs from the skill's index once a skill is hidden: with 0, 2,
	// 3 and 4 shown, skill 3 is row 2.
	int defindex = 0;
	for (unsigned i = 0; i < menuSkills.Size(); i++)
		if (menuSkills[i] == def) defindex = int(i);
	// An episode of -1 fails the range test through the cast and counts as one with a skill menu.
	const bool episodeNoSkill =
	    unsigned(info.Episode) < EpisodeInfos.Size() && EpisodeInfos[unsigned(info.Episode)].NoSkillMenu;

	TDynArray<FEntry> entries;
	for (int s : menuSkills)
	{
		const SkillInfo &skill = SkillInfos[unsigned(s)];
		FEntry entry;
		// An episode without a skill menu also skips the confirmation, since the player did not
		// pick the skill.
		entry.Action = skill.MustConfirm && !episodeNoSkill ? FName("StartgameConfirm") : FName("Startgame");
		entry.Text = skill.MenuName;
		if (info.PlayerClassSet)
		{
			if (const FString *name =
			        skill.MenuNamesForPlayerClass.CheckKey(FName(info.PlayerClass.GetText())))
			{
				entry.Text = *name;
				// The picture would show the skill's general name and hide the one for this class.
				entry.ForceText = true;
			}
		}
		entry.Picture = skill.PicName;
		entry.Key = skill.Shortcut;
		entry.Index = s;
		entries.Push(entry);
	}

	DMenuDescriptor *found = M_GetDescriptor(FName("Skillmenu"));
	auto *desc = dynamic_cast<DListMenuDescriptor *>(found);
	if (desc != nullptr)
	{
		const int spacing = Spacing(desc, entries);
		int posy = int(desc->mYpos);
		bool cut = false;
		for (unsigned k = 0; k < desc->mItems.Size(); k++)
		{
			DMenuItemBase *item = desc->mItems[k];
			if (item != nullptr &&
			    (item->mAction == FName("Startgame") || item->mAction == FName("StartgameConfirm")))
			{
				desc->mItems.Resize(k);
				// The cursor has to follow the cut: the new rows start at k, so the default skill
				// ends up at k + defindex. Without a cut they start after the last item.
				desc->mSelectedItem = defindex + int(k);
				cut = true;
				break;
			}
		}
		if (!cut) desc->mSelectedItem = int(desc->mItems.Size()) + defindex;
		const int topy = TopOf(desc, posy);
		const int h = spacing * int(entries.Size()) + (posy - topy);
		bool optionForm = false;
		int d = 0;
		if (desc->mForceList)
			d = ((200 - h > 10 ? 200 - h : 10) >> 1) - topy;
		else if (h < 190)
			d = ((200 - h) >> 1) - topy;
		else if (entries.Size() > 1)
		{
			SkillMenuOneShot = 0;
			optionForm = true;
		}
		else
			d = 5 - topy;
		if (!optionForm)
		{
			if (d < 0)
			{
				MoveItems(desc, d);
				posy += d;
				desc->mYpos += d;
			}
			// Only a list shows the skills' colours, so only a list reports one that names none.
			for (FEntry &entry : entries)
			{
				entry.Color = SkillInfos[unsigned(entry.Index)].GetTextColor();
				if (entry.Color == 11) entry.Color = desc->mFontColor;
			}
			const int x = LeftPosition(desc, entries);
			const int first = int(desc->mItems.Size());
			for (const FEntry &entry : entries)
			{
				AddListEntry(desc, entry, x, posy, spacing);
				posy += spacing;
			}
			// Set on each build, since the descriptor is kept: the -1 takes back an automatic
			// choice left by an episode that has no skill menu. For a single entry defindex is 0.
			desc->mAutoselect = episodeNoSkill || entries.Size() == 1 ? first + defindex : -1;
			return;
		}
	}
	DOptionMenuDescriptor *od = dynamic_cast<DOptionMenuDescriptor *>(found);
	if (od != nullptr)
		od->mItems.Clear();
	else
	{
		od = NewOptionMenuDescriptor(FName("Skillmenu"), "$MNU_CHOOSESKILL");
		od->mSelectedItem = defindex;
	}
	for (const FEntry &entry : entries)
	{
		if (SkillMenuOneShot == 0)
		{
			SkillMenuOneShot = 1;
			od->mSelectedItem = defindex;
		}
		PushItem(od, M_NewSubmenuItem(entry.Text.GetText(), entry.Action, entry.Index));
	}
}

// Copies the game's menu colours and creates the menu delegate. A missing or unsuitable class
// stops the program here, at start-up, instead of when a menu first needs it.
void M_InitMenuClasses()
{
	OptionMenuSettings.mTitleColor = V_FindFontColor(gameinfo.menufontcolor_title);
	OptionMenuSettings.mFontColor = V_FindFontColor(gameinfo.menufontcolor_label);
	OptionMenuSettings.mFontColorValue = V_FindFontColor(gameinfo.menufontcolor_value);
	OptionMenuSettings.mFontColorMore = V_FindFontColor(gameinfo.menufontcolor_action);
	OptionMenuSettings.mFontColorHeader = V_FindFontColor(gameinfo.menufontcolor_header);
	OptionMenuSettings.mFontColorHighlight = V_FindFontColor(gameinfo.menufontcolor_highlight);
	OptionMenuSettings.mFontColorSelection = V_FindFontColor(gameinfo.menufontcolor_selection);

	PClassInfo *help = PClassInfo::FindClass(gameinfo.HelpMenuClass);
	if (help == nullptr) I_FatalError("%s: Undefined help menu class", gameinfo.HelpMenuClass.GetChars());
	if (!help->IsDescendantOf(RUNTIME_CLASS(DMenu)))
		I_FatalError("'%s' does not inherit from Menu", gameinfo.HelpMenuClass.GetChars());
	PClassInfo *delegate = PClassInfo::FindClass(gameinfo.MenuDelegateClass);
	if (delegate == nullptr)
		I_FatalError("%s: Undefined menu delegate class", gameinfo.MenuDelegateClass.GetChars());
	PClassInfo *delegateBase = PClassInfo::FindClass("MenuDelegateBase");
	// Checked before CreateNew, so menuDelegate is never given an object of an unrelated class.
	if (delegateBase == nullptr || !delegate->IsDescendantOf(delegateBase))
		I_FatalError("'%s' does not inherit from MenuDelegateBase", gameinfo.MenuDelegateClass.GetChars());
	menuDelegate = delegate->CreateNew();
	GC::WriteBarrier(menuDelegate);
}

// Meant for freshly loaded descriptors: class, crosshair and key rows are appended, so a second
// run on the same ones would add rows twice. The team and class option lists are emptied first and
// can be filled again.
void M_CreateGameMenus()
{
	BuildPlayerClassMenu();
	M_BuildCrosshairList();
	if (auto *controls = dynamic_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName("CustomizeControls"))))
	{
		for (const FKeySection &section : KeyConfSections)
		{
			// A blank line and a heading set off each section that KEYCONF defined.
			PushItem(controls, M_NewOptionStaticText(" ", -1));
			PushItem(controls, M_NewOptionStaticText(section.MenuTitle.GetText(), 1));
			for (const FKeySectionEntry &entry : section.Entries)
				PushItem(controls, M_NewControlItem(entry.Description.GetText(),
				                                    FName(entry.Command.GetText()), &Bindings));
		}
	}
	if (FOptionValues *teams = M_GetOptionValues(FName("PlayerTeam")))
	{
		teams->mValues.Clear();
		FOptionValues::Pair none;
		none.Value = 0;
		none.Text = "$OPTVAL_NONE";
		teams->mValues.Push(none);
		for (unsigned i = 0; i < Teams.Size(); i++)
		{
			FOptionValues::Pair pair;
			// Shifted by one to leave 0 for "none": the first team has the value 1.
			pair.Value = i + 1;
			pair.Text = Teams[i].mName;
			teams->mValues.Push(pair);
		}
	}
	if (FOptionValues *classes = M_GetOptionValues(FName("PlayerClass")))
	{
		classes->mValues.Clear();
		// A random choice makes sense from two classes on. Its -1 cannot collide with the classes'
		// own values, which are their indexes from 0 up.
		if (!gameinfo.norandomplayerclass && PlayerClasses.Size() >= 2)
		{
			FOptionValues::Pair random;
			random.Value = -1;
			random.Text = "$MNU_RANDOM";
			classes->mValues.Push(random);
		}
		for (unsigned i = 0; i < PlayerClasses.Size(); i++)
		{
			FOptionValues::Pair pair;
			pair.Value = i;
			pair.Text = PlayerClassName(int(i));
			classes->mValues.Push(pair);
		}
	}
}

void M_InstallGameMenuHooks()
{
	EngineHooks.DimScreenForMenu = M_GameDimScreen;
	EngineHooks.IsMenuOptionSet = M_GameMenuOption;
	EngineHooks.IsGameNamed = GameIsNamed;
	EngineHooks.PrepareMenuOpen = M_GamePrepareMenuOpen;
	EngineHooks.NotifyMenusActivated = M_GameMenusActivated;
	EngineHooks.OkForLocalization = GameOkForLocalization;
}

FString M_QuitMessageText(int pick)
{
	const TDynArray<FString> &messages = gameinfo.quitmessages;
	// A game without quit messages still asks.
	if (messages.Size() == 0) return GStringTable.GetString("DOSY");
	// The remainder keeps a growing counter inside the list: tic 100 with seven messages picks
	// number 2.
	const FString &message = messages[unsigned(pick) % messages.Size()];
	if (message.IsEmpty() || message[0] != '$') return message;
	// "$*KEY" is looked up and shown alone, while "$KEY" gets the DOSY question added after a
	// blank line. Text without '$' was returned as it stands just above.
	if (message.Length() >= 2 && message[1] == '*') return GStringTable.GetString(message.GetText() + 2);
	FString text;
	text.Format("%s\n\n%s", GStringTable.GetString(message.GetText() + 1), GStringTable.GetString("DOSY"));
	return text;
}

// ---- console commands ----

#define MENU_COMMAND(cmd, menuname)                                                                          \
	CCMD(cmd)                                                                                                \
	{                                                                                                        \
		OpenMenu(menuname);                                                                                  \
	}

CCMD(menu_main)
{
	// Leaves the full-screen console first; StartPendingGame's console branch is then not taken
	// for a game begun from this menu.
	if (gamestate == GameState_FullConsole) gamestate = GameState_TitlePage;
	OpenMenu("Mainmenu");
}
// The names pass through M_GamePrepareMenuOpen as well, so menu_help ends at the game's own help
// menu and menu_save can be refused with a message.
MENU_COMMAND(menu_load, "Loadgamemenu")
MENU_COMMAND(menu_save, "Savegamemenu")
MENU_COMMAND(menu_help, "Readthismenu")
MENU_COMMAND(menu_game, "Playerclassmenu")
MENU_COMMAND(menu_options, "Optionsmenu")
MENU_COMMAND(menu_player, "Playermenu")
MENU_COMMAND(menu_messages, "MessageOptions")
MENU_COMMAND(menu_automap, "AutomapOptions")
MENU_COMMAND(menu_scoreboard, "ScoreboardOptions")
MENU_COMMAND(menu_mapcolors, "MapColorMenu")
MENU_COMMAND(menu_keys, "CustomizeControls")
MENU_COMMAND(menu_gameplay, "GameplayOptions")
MENU_COMMAND(menu_compatibility, "CompatibilityOptions")
MENU_COMMAND(menu_mouse, "MouseOptions")
MENU_COMMAND(menu_joystick, "JoystickOptions")
MENU_COMMAND(menu_sound, "SoundOptions")
MENU_COMMAND(menu_advsound, "AdvSoundOptions")
MENU_COMMAND(menu_modreplayer, "ModReplayerOptions")
MENU_COMMAND(menu_display, "VideoOptions")
MENU_COMMAND(menu_video, "VideoModeMenu")

CCMD(menu_quit)
{
	if (*m_quickexit) M_QuitProgram();
	M_ActivateMenus(true, false);
	// gametic serves as the changing number that picks the message.
	FString text = M_QuitMessageText(gametic);
	ActivateBox(M_CreateMessageBox(CurrentMenu, text.GetText(), 0, false, NAME_None, M_QuitConfirmed));
}

CCMD(menu_endgame)
{
	if (!UserGame())
	{
		M_MenuSound("menu/invalid");
		return;
	}
	M_MenuSound("menu/activate");
	M_ActivateMenus(true, false);
	M_ShowEndGamePrompt();
}

CCMD(quickload)
{
	if (netgame)
	{
		M_ActivateMenus(true, false);
		M_StartMessage(GStringTable.GetString("QLOADNET"), 1, NAME_None);
		return;
	}
	if (!HasQuickSaveSlot())
	{
		M_ActivateMenus(true, false);
		// Marks the quick slot as pending before the menu opens, so that HasQuickSaveSlot keeps
		// saying no until that is settled.
		if (SavegameManager != nullptr) SavegameManager->SetQuickSavePending();
		M_OpenMenu(FName("Loadgamemenu"), -1);
		return;
	}
	if (!BoolSetting("saveloadconfirmation"))
	{
		// SavegameManager and its slot need no test here, as HasQuickSaveSlot has just found both.
		if (GameMenuFlow.RequestLoad != nullptr)
			GameMenuFlow.RequestLoad(SavegameManager->quickSaveSlot->Filename.GetText(), false);
		return;
	}
	M_ActivateMenus(true, false);
	FString text = GStringTable.GetString("QLPROMPT");
	text.Substitute("%s", SavegameManager->quickSaveSlot->SaveTitle.GetText());
	ActivateBox(M_CreateMessageBox(CurrentMenu, text.GetText(), 0, false, NAME_None, M_QuickLoadConfirmed));
}

CCMD(quicksave)
{
	if (!UserGame() || ConsolePlayerDead())
	{
		M_MenuSound("menu/invalid");
		return;
	}
	// Unlike the case above, this one ends without a sound.
	if (LevelNoSave() || gamestate != GameState_Level) return;
	// Rotation comes before the slot test because the game then picks the file itself and no slot
	// has to be chosen.
	if (BoolSetting("quicksaverotation"))
	{
		if (GameMenuFlow.DoQuickSave != nullptr) GameMenuFlow.DoQuickSave();
		return;
	}
	if (!HasQuickSaveSlot())
	{
		M_MenuSound("menu/activate");
		M_ActivateMenus(false, false);
		M_OpenMenu(FName("Savegamemenu"), -1);
		return;
	}
	if (!BoolSetting("saveloadconfirmation"))
	{
		if (GameMenuFlow.RequestSave != nullptr)
			GameMenuFlow.RequestSave(SavegameManager->quickSaveSlot->Filename.GetText(),
			                         SavegameManager->quickSaveSlot->SaveTitle.GetText());
		return;
	}
	M_MenuSound("menu/activate");
	M_ActivateMenus(true, false);
	FString text = GStringTable.GetString("QSPROMPT");
	text.Substitute("%s", SavegameManager->quickSaveSlot->SaveTitle.GetText());
	ActivateBox(M_CreateMessageBox(CurrentMenu, text.GetText(), 0, false, NAME_None, M_QuickSaveConfirmed));
}

CCMD(togglemessages)
{
	FBaseCVar *var = FindConsoleVariable("show_messages");
	if (var == nullptr) return;
	if (var->GetValueAs(CVAR_Bool).Bool)
	{
		// Printed before messages go off, and in the other branch after they come on, so the
		// player sees the notice both times.
		Printf("\x1cG%s\n", GStringTable.GetString("MSGOFF"));
		var->SetValue("false");
	}
	else
	{
		var->SetValue("true");
		Printf("\x1cG%s\n", GStringTable.GetString("MSGON"));
	}
}

namespace
{
	// One step of dir is 0.04 of the HUD scale with shift held and 1 of screenblocks without. The
	// sum is handed to the setting as it is; no limits are applied here.
	void ChangeSize(int dir)
	{
		const bool shift = GameMenuFlow.ShiftHeld != nullptr && GameMenuFlow.ShiftHeld();
		if (shift)
		{
			if (FBaseCVar *var = FindConsoleVariable("hud_scalefactor"))
			{
				const float value = var->GetValueAs(CVAR_Float).Float + 0.04f * float(dir);
				UCVarValue v;
				v.Float = value;
				var->SetValue(v, CVAR_Float);
			}
		}
		else if (FBaseCVar *var = FindConsoleVariable("screenblocks"))
		{
			UCVarValue v;
			v.Int = var->GetValueAs(CVAR_Int).Int + dir;
			var->SetValue(v, CVAR_Int);
		}
		M_MenuSound("menu/change");
	}

	int ScreenBlocks()
	{
		FBaseCVar *var = FindConsoleVariable("screenblocks");
		return var != nullptr ? var->GetValueAs(CVAR_Int).Int : 10;
	}
} // namespace

CCMD(sizedown)
{
	ChangeSize(-1);
}

CCMD(sizeup)
{
	ChangeSize(1);
}

CCMD(reset2defaults)
{
	C_SetDefaultBindings();
	C_ResetArchivedCVars();
	// Comes after the reset, as ScreenBlocks reads the setting's new value; the size in use has to
	// be told of it separately.
	if (GameMenuFlow.SetViewSize != nullptr) GameMenuFlow.SetViewSize(ScreenBlocks());
}

CCMD(reset2saved)
{
	if (GameMenuFlow.ReloadConfig != nullptr) GameMenuFlow.ReloadConfig();
	if (GameMenuFlow.SetViewSize != nullptr) GameMenuFlow.SetViewSize(ScreenBlocks());
}

CCMD(resetb2defaults)
{
	C_SetDefaultBindings();
}

// ---- natives ----

static void Menu_StartGameDirect(bool hasPlayerClass, bool randomPlayerClass, PClassInfo *playerClass,
                                 int episode, int skill)
{
	// Script may start a game only while menu code is running; elsewhere the call aborts the
	// script.
	if (MenuCallDepth == 0) ThrowAbortException(X_OTHER, "Attempt to start a new game outside of menu code");
	if (netgame)
	{
		DebugPrintf(2, "\x1cGCannot start a new game during a netgame\n");
		M_ClearMenus();
		return;
	}
	PendingNewGame.PlayerClassSet = hasPlayerClass;
	if (hasPlayerClass)
	{
		if (randomPlayerClass)
			PendingNewGame.PlayerClass = "Random";
		else
		{
			// The class is needed only when one was asked for and it is not random, so null is an
			// error here and harmless otherwise.
			if (playerClass == nullptr) ThrowNullParamError("\"playerClass\"");
			PendingNewGame.PlayerClass = GetPrintableDisplayName(playerClass);
		}
	}
	PendingNewGame.Episode = episode;
	PendingNewGame.Skill = skill;
	StartPendingGame();
}
DEFINE_NATIVE_STATIC(DMenu, StartGameDirect, Menu_StartGameDirect);
