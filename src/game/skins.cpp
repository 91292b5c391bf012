// Player skins and the players' colour translations (see skins.h).
#include "game/skins.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "simulation/actors/playerclasses.h"
#include "simulation/gamedata/actors/actorproperties.h"
#include "framework/console/dispatch.h"
#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/textlumps.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/textures/palette.h"
#include "framework/textures/playercolors.h"
#include "framework/textures/spriteframes.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/translationtables.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"
#include "game/enginemain.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamesound/sndinfo.h"
#include "game/userinfo.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/gamedata/actors/voxeldefs.h"
#include "simulation/gamedata/dehacked/dehacked.h"
#include "framework/sound/soundengine.h"
#include "simulation/records/actor.h"
#include "simulation/records/player.h"

namespace
{
	// The player sounds an S_SKIN key feeds: a key may feed several, the later ones sharing the
	// first one's sound.
	struct FSkinSoundRow
	{
		// Matched without regard to case. Rows with the same key must stay next to each other,
		// because the sharing step at the end of ReadSkinLump compares a row's lump only with that
		// of the row just before it.
		const char *Key;
		const char *Sound;
	};
	// A row's position is also its index in `soundids` and `soundlumps`, so the three arrays stay
	// parallel. A `dsoof` line, for example, fills rows 5 and 6, and so gives one lump to both
	// `*grunt` and `*land`.
	constexpr FSkinSoundRow SkinSoundRows[] = {
	    {"dsplpain", "*pain100"}, {"dsplpain", "*pain75"},     {"dsplpain", "*pain50"},
	    {"dsplpain", "*pain25"},  {"dsplpain", "*poison"},     {"dsoof", "*grunt"},
	    {"dsoof", "*land"},       {"dspldeth", "*death"},      {"dspldeth", "*wimpydeath"},
	    {"dspdiehi", "*xdeath"},  {"dspdiehi", "*crazydeath"}, {"dsnoway", "*usefail"},
	    {"dsnoway", "*puzzfail"}, {"dsslop", "*gibbed"},       {"dsslop", "*splat"},
	    {"dspunch", "*fist"},     {"dsjump", "*jump"},
	};
	constexpr int SkinSoundCount = int(std::size(SkinSoundRows));

	// The pointer is followed without a test, so the sound engine must exist before the skin lumps
	// are read.
	SoundEngine &Engine()
	{
		return *TheSoundEngine;
	}

	const FName Field_ColorRangeStart("ColorRangeStart"), Field_ColorRangeEnd("ColorRangeEnd"),
	    Field_Face("Face");

	int DefaultInt(PClassInfo *cls, FName name)
	{
		return P_ClassDefaultInt(cls, name, 0);
	}

	// Reads the class's default block as an actor, so `cls` must be an actor class; a null class
	// gives null.
	const AActor *Defaults(PClassInfo *cls)
	{
		return cls != nullptr ? reinterpret_cast<const AActor *>(cls->Defaults) : nullptr;
	}

	// Sprite 0 stands in when the class, its defaults or its spawn state is absent, so two classes
	// without a spawn state compare as having the same sprite.
	int SpawnSprite(PClassInfo *cls)
	{
		const AActor *def = Defaults(cls);
		return def != nullptr && def->SpawnState != nullptr ? def->SpawnState->sprite : 0;
	}

	// Clamps before narrowing: 300 becomes 255 and -5 becomes 0, where a bare cast would wrap them
	// to 44 and 251.
	uint8_t RangeByte(int value)
	{
		return uint8_t(std::clamp(value, 0, 255));
	}

	// A class without defaults counts as not found, because the callers go on to read its colour
	// range and spawn sprite from them.
	PClassInfo *NamedClass(const char *name)
	{
		PClassInfo *cls = PClassInfo::FindClass(name);
		return cls != nullptr && cls->Defaults != nullptr ? cls : nullptr;
	}

	FString SkinNumberLabel(unsigned index)
	{
		FString label;
		label.Format("skin%u", index);
		return label;
	}

	// A sound lump of the skin: by short name in the skin's namespace, else by full name in the
	// sounds namespace.
	int SkinSoundLump(const char *name, int ns)
	{
		int lump = fileSystem.CheckNumForName(name, ns);
		if (lump == -1) lump = fileSystem.CheckNumForFullName(name, true, FileSys::Sounds);
		return lump;
	}

	// Collects the pictures named `sprite` among the lumps after the S_SKIN lump that stay in
	// its namespace, each made a skin-sprite texture.
	void CollectSkinFrames(int lump, const char *sprite, FSpriteBuildArea &area)
	{
		// The caller uses one area for the standing sprite and then the crouching one; without the
		// clear, the frames of the first would mix into the second.
		area.Clear();
		const int ns = fileSystem.GetLumpNamespace(lump);
		const int count = int(fileSystem.NumEntries);
		for (int k = lump + 1; k < count && fileSystem.GetLumpNamespace(k) == ns; k++)
		{
			const char *name = fileSystem.GetShortName(k);
			// A usable name has at least six characters: four for the sprite, a frame letter and a
			// rotation. Only the first four are compared with `sprite`, without regard to case.
			if (strncasecmp(name, sprite, 4) != 0 || strlen(name) < 6) continue;
			const int tex = TexMan.CreateTexture(k, ETextureUse::SkinSprite);
			if (tex < 0) continue;
			// Frame letters count from A as 0, so PLAYC1 is frame 2, rotation 1. An eight-letter
			// name such as PLAYA2A8 serves two views: frame 0 rotation 2 as drawn, then frame 0
			// rotation 8 mirrored. The second is tried only if the first was accepted.
			const int frame = toupper(static_cast<unsigned char>(name[4])) - 'A';
			if (R_InstallSpriteLump(tex, frame, char(toupper(static_cast<unsigned char>(name[5]))), false,
			                        area) &&
			    strlen(name) >= 8)
				R_InstallSpriteLump(tex, toupper(static_cast<unsigned char>(name[6])) - 'A',
				                    char(toupper(static_cast<unsigned char>(name[7]))), true, area);
		}
	}

	// A new sprite-table entry named after the lump that follows the S_SKIN lump, holding the
	// frames collected.
	int InstallSkinSprite(int lump, FSpriteBuildArea &area)
	{
		// Four characters and a terminator; strncpy adds none at full length, so the zeroed fifth
		// byte supplies it. The standing and the crouching sprite both take their name from the
		// same lump, so they are told apart by the index returned, not by name.
		char name[5] = {};
		strncpy(name, fileSystem.GetShortName(lump + 1), 4);
		const int sprite = AddSkinSprite(name);
		// HighestFrame is an index and R_InstallSprite takes a count: highest frame 22 (W) means
		// 23 frames. An empty area is possible for a crouch sprite, whose frames the caller does
		// not check; the entry is then added without frames.
		if (area.HighestFrame >= 0) R_InstallSprite(sprite, area, area.HighestFrame + 1);
		return sprite;
	}

	// Whether the S_SKIN lump at `lump` became skin `index`; false when it was dropped.
	bool ReadSkinLump(int lump, unsigned index, const int (&soundids)[SkinSoundCount])
	{
		// The record is filled in place while the lump is read, so it must be fresh on entry.
		// After a false return it may be half filled, and the caller has to replace it before the
		// slot is used again.
		FSkinRecord &skin = PlayerSkins[index];
		// Set before the reading starts, since the sound keys look their lumps up in this
		// namespace.
		skin.LumpNamespace = fileSystem.GetLumpNamespace(lump);
		int soundlumps[SkinSoundCount];
		// -1 marks a row for which no lump was named or found; such rows are skipped when the
		// sounds are added.
		std::fill(std::begin(soundlumps), std::end(soundlumps), -1);
		FString sprite, crouchsprite, gamename;
		int classnum = -1;
		bool remove = false;

		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		// Each setting is three tokens: key, `=`, value. A malformed one ends the reading but does
		// not drop the skin: what was read before it is kept and goes through the checks below.
		while (sc.GetString())
		{
			const FString key = sc.TokenText;
			if (!sc.GetString() || sc.TokenText[0] != '=')
			{
				PrintfEx(PRINT_HIGHLIGHT, "Bad format for skin %d: %s\n", int(index), key.GetText());
				break;
			}
			if (!sc.GetString()) break;
			const FString value = sc.TokenText;
			if (key.CompareNoCase("name") == 0)
			{
				skin.Label = value;
				// The earlier entries include the classes' placeholders, labelled "Base". With one
				// player class, a first add-on skin called "base" therefore becomes "skin1".
				for (unsigned j = 0; j < index; j++)
				{
					if (PlayerSkins[j].Label.CompareNoCase(value.GetText()) != 0) continue;
					skin.Label = SkinNumberLabel(index);
					PrintfEx(PRINT_HIGHLIGHT, "Skin %s duplicated as %s\n", value.GetText(),
					         skin.Label.GetText());
					break;
				}
			}
			else if (key.CompareNoCase("sprite") == 0 || key.CompareNoCase("crouchsprite") == 0)
			{
				FString &target = key.CompareNoCase("sprite") == 0 ? sprite : crouchsprite;
				// Sprite names have four characters, upper case in the table; a longer value is
				// cut.
				target = value.Left(4);
				target.ToUpper();
			}
			else if (key.CompareNoCase("face") == 0)
			{
				skin.FacePrefix = value.Left(3);
			}
			else if (key.CompareNoCase("gender") == 0)
			{
				skin.Gender = uint8_t(D_GenderToInt(value.GetText()));
			}
			else if (key.CompareNoCase("scale") == 0)
			{
				// Text such as "big" reads as 0 and is raised to 1/65536, and 1000 is lowered to
				// 256.
				const double scale = std::clamp(atof(value.GetText()), 1. / 65536, 256.);
				skin.ScaleX = skin.ScaleY = scale;
			}
			else if (key.CompareNoCase("game") == 0)
			{
				gamename = value;
			}
			else if (key.CompareNoCase("class") == 0)
			{
				classnum = D_FindPlayerClassNumber(value.GetText());
				// The rest of the lump is still read and the skin is dropped after the loop. A
				// later `class` line with a known name does not clear the mark.
				if (classnum < 0) remove = true;
			}
			else if (key[0] == '*')
			{
				// These keys add their sound at once, under the label and gender known at this
				// point, so `name` and `gender` take effect here only if they come earlier in the
				// lump. The `ds` keys wait until the whole lump is read.
				const int sound = SkinSoundLump(value.GetText(), skin.LumpNamespace);
				if (sound == -1) continue;
				if (key.CompareNoCase("*pain") == 0)
				{
					// One `*pain` line serves all four pain levels: the lump is added for
					// `*pain100`, and the other three refer to the id that gave.
					const int id = S_AddPlayerSound(skin.Label.GetText(), skin.Gender,
					                                Engine().FindSoundNoHash("*pain100"), sound, true);
					for (const char *other : {"*pain75", "*pain50", "*pain25"})
						S_AddPlayerSoundExisting(skin.Label.GetText(), skin.Gender,
						                         Engine().FindSoundNoHash(other), id, true);
				}
				else if (const int id = Engine().FindSoundNoHash(key.GetText()); id != 0)
				{
					S_AddPlayerSound(skin.Label.GetText(), skin.Gender, id, sound, true);
				}
			}
			else
			{
				// The loop runs on after a match, because one key may own several rows.
				for (int row = 0; row < SkinSoundCount; row++)
					if (key.CompareNoCase(SkinSoundRows[row].Key) == 0)
						soundlumps[row] = SkinSoundLump(value.GetText(), skin.LumpNamespace);
			}
		}
		if (remove) return false;

		// Which classes may wear the skin (the owner and its subclasses), and whose colour range
		// it takes (the look class).
		const int game = gameinfo.gametype;
		// A `game` key outranks a `class` key, whose number is then not used. The owner decides
		// who may wear the skin, the look class which colours are translated. In Doom, `game =
		// heretic` gives DoomPlayer as owner, HereticPlayer as look class, and the foreign
		// palette.
		const bool doomlike = (game & (GAME_Doom | GAME_Chex)) != 0;
		PClassInfo *owner = nullptr, *look = nullptr;
		if (!gamename.IsEmpty())
		{
			owner = NamedClass(game == GAME_Heretic  ? "HereticPlayer"
			                   : game == GAME_Strife ? "StrifePlayer"
			                                         : "DoomPlayer");
			const bool heretic = gamename.CompareNoCase("heretic") == 0;
			if (heretic && doomlike)
			{
				look = NamedClass("HereticPlayer");
				skin.ForeignPalette = true;
			}
			else if ((heretic && game == GAME_Heretic) ||
			         (gamename.CompareNoCase("strife") == 0 && game == GAME_Strife))
			{
				look = owner;
			}
			else if (game == GAME_Heretic)
			{
				// In Heretic, any game name other than "heretic" is taken as a skin drawn for
				// Doom.
				look = NamedClass("DoomPlayer");
				skin.ForeignPalette = true;
			}
			else if (doomlike)
			{
				// In Doom and Chex, any name other than "heretic" counts as native.
				look = owner;
			}
			else
			{
				// Reached for a name other than "strife" in Strife, and for any name in the
				// remaining game types.
				return false;
			}
		}
		else if (classnum >= 0)
		{
			owner = look = PlayerClasses[unsigned(classnum)].Type;
		}
		else if (doomlike)
		{
			owner = look = NamedClass("DoomPlayer");
		}
		else if (game == GAME_Heretic)
		{
			// With neither key, a skin in Heretic is taken as a Doom skin, worn by HereticPlayer
			// through the foreign palette.
			owner = NamedClass("HereticPlayer");
			look = NamedClass("DoomPlayer");
			skin.ForeignPalette = true;
		}
		else
		{
			// Outside Doom, Chex and Heretic a skin must name its game or class.
			return false;
		}
		if (owner == nullptr || look == nullptr) return false;
		skin.RampFirst = RangeByte(DefaultInt(look, Field_ColorRangeStart));
		skin.RampLast = RangeByte(DefaultInt(look, Field_ColorRangeEnd));

		// A subclass of the owner qualifies only if it kept the owner's spawn sprite and colour
		// range; one that changed either has a look of its own that the skin would not fit.
		const int ownerSprite = SpawnSprite(owner);
		const int ownerFirst = DefaultInt(owner, Field_ColorRangeStart),
		          ownerLast = DefaultInt(owner, Field_ColorRangeEnd);
		bool worn = false;
		for (FPlayerClass &cls : PlayerClasses)
		{
			if (cls.Type == nullptr || !cls.Type->IsDescendantOf(owner) ||
			    SpawnSprite(cls.Type) != ownerSprite ||
			    DefaultInt(cls.Type, Field_ColorRangeStart) != ownerFirst ||
			    DefaultInt(cls.Type, Field_ColorRangeEnd) != ownerLast)
				continue;
			// Done before the frames are known to be good, so the index is last in each list it
			// joined, which the removal below relies on.
			cls.Skins.Push(int(index));
			worn = true;
		}
		if (!worn) return false;

		if (skin.Label.IsEmpty()) skin.Label = SkinNumberLabel(index);
		// Without a `sprite` key, the lump right after S_SKIN names the sprite.
		if (sprite.IsEmpty() && lump + 1 < int(fileSystem.NumEntries))
		{
			sprite = FString(fileSystem.GetShortName(lump + 1)).Left(4);
			sprite.ToUpper();
		}

		FSpriteBuildArea area;
		CollectSkinFrames(lump, sprite.GetText(), area);
		// At least a frame B is required: a sprite with frame A alone has HighestFrame 0 and is
		// refused.
		if (area.HighestFrame < 1)
		{
			PrintfEx(PRINT_HIGHLIGHT, "Skin %s (#%u) has no frames. Removing.\n", skin.Label.GetText(),
			         index);
			// Takes the skin back out of the classes' lists. Only lists that took it end in this
			// index, so the others stay as they are.
			for (FPlayerClass &cls : PlayerClasses)
				if (cls.Skins.Size() > 0 && cls.Skins.Last() == int(index)) cls.Skins.Pop();
			return false;
		}
		skin.SpriteIndex = InstallSkinSprite(lump, area);
		if (crouchsprite.IsEmpty() || crouchsprite.CompareNoCase(sprite.GetText()) == 0)
		{
			// -1 means there is no separate crouch sprite.
			skin.CrouchSpriteIndex = -1;
		}
		else
		{
			CollectSkinFrames(lump, crouchsprite.GetText(), area);
			skin.CrouchSpriteIndex = InstallSkinSprite(lump, area);
		}

		// Holds the id of the last sound added. If rows 5 and 6 both name lump 900, row 5 adds it
		// and row 6 refers to the same id. Neighbouring rows of different keys share in the same
		// way when their lumps are equal.
		int previous = -1;
		for (int row = 0; row < SkinSoundCount; row++)
		{
			if (soundlumps[row] == -1) continue;
			if (row == 0 || soundlumps[row] != soundlumps[row - 1])
				previous =
				    S_AddPlayerSound(skin.Label.GetText(), skin.Gender, soundids[row], soundlumps[row], true);
			else
				S_AddPlayerSoundExisting(skin.Label.GetText(), skin.Gender, soundids[row], previous, true);
		}
		// A prefix shorter than three letters is cleared, leaving the skin without a face of its
		// own.
		if (skin.FacePrefix.Length() < 3) skin.FacePrefix = "";
		return true;
	}

	FSkinRecord FreshSkin()
	{
		return P_FreshSkinRecord();
	}
} // namespace

void R_ReadSkinLumps()
{
	// The ids are looked up once, before any skin adds a sound, and then serve every lump.
	int soundids[SkinSoundCount];
	for (int row = 0; row < SkinSoundCount; row++)
		soundids[row] = Engine().FindSound(SkinSoundRows[row].Sound);
	const unsigned classes = PlayerClasses.Size();
	// Indexes below the class count belong to the base skins, so add-on skins start after them.
	unsigned next = classes;
	int lastlump = 0, lump;
	while ((lump = fileSystem.FindLump("S_SKIN", &lastlump, true)) != -1)
	{
		// A skin needs the lumps after its own: one too near the end is passed over.
		if (lump >= int(fileSystem.NumEntries) - 23) continue;
		// `next` moves on only when a skin is kept, so the indexes have no gaps. With one class
		// and three lumps of which the second is dropped, the first becomes skin 1 and the third
		// skin 2, in the slot reset below.
		if (PlayerSkins.Size() <= next) PlayerSkins.Push(FreshSkin());
		if (ReadSkinLump(lump, next, soundids))
			next++;
		else
			PlayerSkins[next] = FreshSkin();
	}
	// Cuts off the slot that a dropped last skin leaves behind.
	PlayerSkins.Resize(next);
	if (next > classes)
	{
		// Needed only when skins were kept; the lookups during reading used FindSoundNoHash, as
		// the name hash is rebuilt only here.
		Engine().HashSounds();
		S_ShrinkPlayerSoundLists();
	}
}

void R_InitSkins()
{
	const int game = gameinfo.gametype;
	// Loads the palette for the other game's skins: the Heretic one in Doom and Chex, the Doom one
	// elsewhere.
	R_LoadForeignSkinPalette((game & (GAME_Doom | GAME_Chex)) ? "SPALHTIC" : "SPALDOOM");
	const unsigned classes = PlayerClasses.Size();
	PlayerSkins.Clear();
	// Placeholders that hold the base skins' indexes and reserve the label "Base" while the add-on
	// lumps are read; the loop at the end fills them in.
	for (unsigned i = 0; i < classes; i++)
	{
		PlayerSkins.Push(FreshSkin());
		PlayerSkins[i].Label = "Base";
	}
	// The voxels bind to the sprite frames before skins add sprites of their own.
	R_FreeVoxels();
	R_LoadSpriteVoxels();
	R_ReadVoxelDefs();
	// The search covers palette entries 1 to 255, leaving entry 0 out.
	R_MapVoxelColors(GamePalette.BaseColors, [](int r, int g, int b)
	                 { return FindNearestColor(GamePalette.BaseColors, r, g, b, 1, 255); });
	R_ReadSkinLumps();
	for (unsigned i = 0; i < classes; i++)
	{
		PClassInfo *type = PlayerClasses[i].Type;
		FSkinRecord &skin = PlayerSkins[i];
		skin = FSkinRecord();
		skin.Label = "Base";
		skin.FacePrefix = "STF";
		// A name field holds the name's index.
		const FName face = ENamedName(P_ClassDefaultInt(type, Field_Face, NAME_None));
		// "STF" stays when the class sets no face.
		if (face != NAME_None) skin.FacePrefix = face.GetChars();
		skin.RampFirst = RangeByte(DefaultInt(type, Field_ColorRangeStart));
		skin.RampLast = RangeByte(DefaultInt(type, Field_ColorRangeEnd));
		if (const AActor *def = Defaults(type))
		{
			skin.ScaleX = def->Scale.X;
			skin.ScaleY = def->Scale.Y;
		}
		skin.SpriteIndex = SpawnSprite(type);
		// A body drawn as PLAY wears the sprite a DeHackEd patch renamed the player's to.
		if (unsigned(skin.SpriteIndex) < SpriteDefTable.Size() &&
		    strcmp(SpriteDefTable[unsigned(skin.SpriteIndex)].name, "PLAY") == 0)
		{
			// A negative result keeps the class's own spawn sprite.
			const int renamed = FindOrAddSprite(DehackedPlayerSprite(), false);
			if (renamed >= 0) skin.SpriteIndex = renamed;
		}
		// The base skin joins its class's list after the add-on skins, which R_ReadSkinLumps has
		// already pushed.
		PlayerClasses[i].Skins.Push(int(i));
	}
}

// Case is ignored, and the first class that matches by either name wins. The result is an index
// into PlayerClasses; entries without a type are passed over but still counted.
int D_FindPlayerClassNumber(const char *name)
{
	for (unsigned i = 0; i < PlayerClasses.Size(); i++)
	{
		PClassInfo *cls = PlayerClasses[i].Type;
		if (cls == nullptr) continue;
		if (strcasecmp(GetPrintableDisplayName(cls).GetText(), name) == 0 ||
		    strcasecmp(cls->TypeName.GetChars(), name) == 0)
			return int(i);
	}
	return -1;
}

void R_ShowWornSkin(AActor *body, int player)
{
	if (body == nullptr || player < 0 || player >= MAXPLAYERS || body->player == nullptr ||
	    body->player->cls == nullptr || (body->flags4 & AF4_NOSKIN))
		return;
	const auto *defaults = reinterpret_cast<const AActor *>(body->GetClass()->Defaults);
	// The test looks at the current state's sprite, not at `body->sprite`, which may already hold
	// a skin's sprite. A body that wears one skin can therefore change to another.
	if (defaults == nullptr || defaults->SpawnState == nullptr || body->curstate == nullptr ||
	    body->curstate->sprite != defaults->SpawnState->sprite)
		return;
	// A number outside the skin table leaves the body's sprite as it is.
	const int skin = UserInfo_Of(player).GetSkin();
	if (skin >= 0 && unsigned(skin) < PlayerSkins.Size())
		body->sprite = PlayerSkins[unsigned(skin)].SpriteIndex;
}

void R_BuildPlayerTranslation(int player)
{
	if (player < 0 || player >= MAXPLAYERS) return;
	float h, s, v;
	const FPlayerColorSet *colorset = nullptr;
	D_GetPlayerColor(player, &h, &s, &v, &colorset);
	// `ramp` is a local because R_MakePlayerRamp takes its address. Without a colour set, null is
	// passed and the ramp comes from h, s and v.
	const FPlayerRampColorSet ramp = colorset != nullptr ? P_RampColorSet(*colorset) : FPlayerRampColorSet();
	FColorRemap main, alternate, pillar;
	R_MakePlayerRamp(colorset != nullptr ? &ramp : nullptr, R_RampSkin(UserInfo_Of(player).GetSkin()), &main,
	                 &alternate, &pillar, h, s, v);
	Translations.UpdateTranslation(TRANSLATION(TRANSLATION_Players, player), &main);
	Translations.UpdateTranslation(TRANSLATION(TRANSLATION_PlayersExtra, player), &alternate);
	Translations.UpdateTranslation(TRANSLATION(TRANSLATION_RainPillar, player), &pillar);
}

CCMD(skins)
{
	// Starts at the last base skin, which prints as 0. With four classes, index 3 is listed as 0
	// and the first add-on skin, index 4, as 1.
	const int classes = int(PlayerClasses.Size());
	for (int i = std::max(0, classes - 1); i < int(PlayerSkins.Size()); i++)
		Printf("% 3d %s\n", i - (classes - 1), PlayerSkins[unsigned(i)].Label.GetText());
}
