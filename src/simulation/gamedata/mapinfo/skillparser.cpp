// The `skill` block of MAPINFO and KMAPINFO.
#include <cctype>
#include <cmath>
#include <cstring>

#include "simulation/gamedata/mapinfo/mapinfoparser.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "framework/utility/stringtable.h"

// Reads one skill definition into a local record and puts it in SkillInfos once the block has
// ended. The scanner must stand just before the skill's name. Each pass of the loop takes one key
// and reads whatever value belongs to it, so the next pass starts at a key or at the end of the
// block. A name already in the list replaces that entry at its old index, and a new name is
// appended. The property look-ups of the current skill later read these records.
void FMapInfoParser::ParseSkill()
{
	SkillInfo skill;
	// A separate flag, because an explicit ACSReturn of any value, even 0, must win over the
	// fallback chosen after the block.
	bool acsreturnisset = false;
	bool thisisdefault = false;

	sc.MustGetString();
	skill.Name = FName(sc.TokenText);
	ParseOpenBrace();

	auto floatValue = [this](double &field)
	{
		ParseAssign();
		sc.MustGetFloat();
		field = sc.Float;
	};

	while (sc.GetString())
	{
		if (sc.CurrentEquals("ammofactor"))
			floatValue(skill.AmmoFactor);
		else if (sc.CurrentEquals("doubleammofactor"))
			floatValue(skill.DoubleAmmoFactor);
		else if (sc.CurrentEquals("dropammofactor"))
			floatValue(skill.DropAmmoFactor);
		else if (sc.CurrentEquals("damagefactor"))
			floatValue(skill.DamageFactor);
		else if (sc.CurrentEquals("kickbackfactor"))
			floatValue(skill.KickbackFactor);
		else if (sc.CurrentEquals("ArmorFactor"))
			floatValue(skill.ArmorFactor);
		else if (sc.CurrentEquals("HealthFactor"))
			floatValue(skill.HealthFactor);
		else if (sc.CurrentEquals("MonsterHealth"))
			floatValue(skill.MonsterHealth);
		else if (sc.CurrentEquals("FriendlyHealth"))
			floatValue(skill.FriendlyHealth);
		else if (sc.CurrentEquals("fastmonsters"))
			skill.FastMonsters = true;
		else if (sc.CurrentEquals("slowmonsters"))
			skill.SlowMonsters = true;
		else if (sc.CurrentEquals("disablecheats"))
			skill.DisableCheats = true;
		else if (sc.CurrentEquals("easybossbrain"))
			skill.EasyBossBrain = true;
		else if (sc.CurrentEquals("easykey"))
			skill.EasyKey = true;
		else if (sc.CurrentEquals("autousehealth"))
			skill.AutoUseHealth = true;
		else if (sc.CurrentEquals("nomenu"))
			skill.NoMenu = true;
		else if (sc.CurrentEquals("playerrespawn"))
			skill.PlayerRespawn = true;
		else if (sc.CurrentEquals("spawnmulti"))
			skill.SpawnMulti = true;
		else if (sc.CurrentEquals("spawnmulticooponly"))
			skill.SpawnMultiCoopOnly = true;
		else if (sc.CurrentEquals("InstantReaction"))
			skill.InstantReaction = true;
		else if (sc.CurrentEquals("NoPain"))
			skill.NoPain = true;
		else if (sc.CurrentEquals("NoInfighting"))
			skill.Infighting = 0x4000;
		else if (sc.CurrentEquals("TotalInfighting"))
			skill.Infighting = 0x2000;
		else if (sc.CurrentEquals("DefaultSkill"))
			thisisdefault = true;
		else if (sc.CurrentEquals("respawntime"))
		{
			double seconds;
			floatValue(seconds);
			// Seconds become tics at 35 per second, with the fraction dropped: 2.5 gives 87.5,
			// stored as 87. A result of 0 lets G_SkillPropertyInt use the game's default respawn
			// time when DF_MONSTERRESPAWN is set.
			skill.RespawnCounter = ClampToInt(std::trunc(seconds * 35));
		}
		else if (sc.CurrentEquals("respawnlimit"))
		{
			ParseAssign();
			sc.MustGetNumber();
			skill.RespawnLimit = sc.Number;
		}
		else if (sc.CurrentEquals("Aggressiveness"))
		{
			double value;
			floatValue(value);
			// Stored inverted after limiting the input to 0..1: 0.25 becomes 0.75, and 3 counts as
			// 1 and becomes 0.
			skill.Aggressiveness = 1. - (value < 0 ? 0 : value > 1 ? 1 : value);
		}
		else if (sc.CurrentEquals("SpawnFilter"))
		{
			ParseAssign();
			// Numbers count from 1 and share their bits with the names: 1 and "baby" both set bit
			// 0, 5 and "nightmare" both set bit 4. Repeated keys add up, while 0, negative numbers
			// and unknown names add nothing.
			if (sc.CheckNumber())
			{
				// Any count: the bit wraps at 32 instead of shifting past the word.
				if (sc.Number > 0) skill.SpawnFilter |= int32_t(1u << ((sc.Number - 1) % 32));
			}
			else
			{
				sc.MustGetString();
				static const char *const names[] = {"baby", "easy", "normal", "hard", "nightmare", nullptr};
				const int index = sc.FindInTable(names);
				if (index >= 0) skill.SpawnFilter |= 1 << index;
			}
		}
		else if (sc.CurrentEquals("ACSReturn"))
		{
			ParseAssign();
			sc.MustGetNumber();
			skill.ACSReturn = sc.Number;
			acsreturnisset = true;
		}
		else if (sc.CurrentEquals("ReplaceActor"))
		{
			ParseAssign();
			sc.MustGetString();
			FName replaced(sc.TokenText);
			ParseComma();
			sc.MustGetString();
			FName replacer(sc.TokenText);
			// Both directions are recorded, since GetReplacement and GetReplacedBy each search
			// their own map.
			skill.SetReplacement(replaced, replacer);
			skill.SetReplacedBy(replacer, replaced);
		}
		else if (sc.CurrentEquals("Name"))
		{
			ParseAssign();
			sc.MustGetString();
			skill.MenuName = sc.TokenText;
			// Escapes are rewritten inside the string's own buffer, so the returned length is
			// needed to cut off what is left over.
			const size_t length = ProcessEscapes(skill.MenuName.LockBuffer());
			skill.MenuName.UnlockBuffer();
			skill.MenuName.Truncate(length);
		}
		else if (sc.CurrentEquals("PlayerClassName"))
		{
			ParseAssign();
			sc.MustGetString();
			FName pclass(sc.TokenText);
			ParseComma();
			sc.MustGetString();
			// G_SkillName finds this text by the display name of the console player's class, and
			// prefers it to MenuName.
			skill.MenuNamesForPlayerClass[pclass] = sc.TokenText;
		}
		else if (sc.CurrentEquals("PicName"))
		{
			ParseAssign();
			sc.MustGetString();
			skill.PicName = sc.TokenText;
		}
		else if (sc.CurrentEquals("MustConfirm"))
		{
			skill.MustConfirm = true;
			if (format_type == FMT_New)
			{
				if (sc.CheckString("="))
				{
					sc.MustGetString();
					skill.MustConfirmText = sc.TokenText;
				}
			}
			else
			{
				// Only a quoted text belongs to the key; a bare word is the next key.
				const char *p = sc.ReadPos;
				while (p < sc.TextEnd && isspace((unsigned char)*p))
					p++;
				// The peek leaves the scanner where it is. With a token pushed back, ReadPos is
				// already past the next token, so the character there proves nothing.
				if (!sc.PushedBack && p < sc.TextEnd && *p == '"')
				{
					sc.MustGetString();
					skill.MustConfirmText = sc.TokenText;
				}
			}
		}
		else if (sc.CurrentEquals("Key"))
		{
			ParseAssign();
			sc.MustGetString();
			// Only the first character counts, in lower case; an empty string stores 0.
			skill.Shortcut = char(tolower((unsigned char)sc.TokenText[0]));
		}
		else if (sc.CurrentEquals("TextColor"))
		{
			ParseAssign();
			sc.MustGetString();
			skill.TextColor.Format("[%s]", sc.TokenText);
		}
		else if (ParseCloseBrace())
		{
			break;
		}
		else
		{
			sc.ScriptMessage("Unknown property '%s' found in skill definition\n", sc.TokenText);
			SkipToNext();
		}
	}
	CheckEndOfFile("skill");

	const int existing = FindSkillIndex(skill.Name);
	if (existing >= 0)
	{
		const unsigned i = unsigned(existing);
		// The redefined skill keeps its earlier return value, but every other property comes from
		// the new block alone.
		if (!acsreturnisset) skill.ACSReturn = SkillInfos[i].ACSReturn;
		SkillInfos[i] = skill;
		if (thisisdefault) DefaultSkillIndex = int32_t(i);
		return;
	}
	// The size before the push is the index the new skill gets: with three skills present, both
	// the fallback ACSReturn and the default index are 3.
	if (!acsreturnisset) skill.ACSReturn = int32_t(SkillInfos.Size());
	if (thisisdefault) DefaultSkillIndex = int32_t(SkillInfos.Size());
	SkillInfos.Push(skill);
}
