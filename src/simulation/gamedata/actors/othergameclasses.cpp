/*
 * Tells which other game an actor class name belongs to, so that a failed class lookup can be
 * explained. A constant table pairs each game's display text with one long string of class names,
 * and the lookup walks that string word by word, with no allocation and no state kept between
 * calls. It reads only the spelling of the name and does not ask whether such a class is defined,
 * so it is of use once the normal class search has failed. The result is a string literal that
 * stays valid for the whole run and must not be freed.
 */
#include "simulation/gamedata/actors/othergameclasses.h"

#include <strings.h>

#include <cstring>

namespace
{
	// One row per answer. The name lists are written as adjacent literals that the compiler joins,
	// so each piece but the last must end with a blank; without it the last name of one line and
	// the first of the next would fuse into one word and neither would be found.
	struct FOtherGame
	{
		const char *Game;
		const char *Names; // separated by single spaces
	};
	// The games' monsters, weapons, items, keys and decorations, and the artifacts the two Raven
	// games share.
	const FOtherGame OtherGames[] = {
	    {"Heretic and Hexen", "ArtiFly ArtiHealth ArtiSuperHealth ArtiInvulnerability "
	                          "ArtiTorch RavenHealth"},
	    {"Heretic",
	     "HereticPlayer ChickenPlayer Chicken Beast Clink Wizard HereticImp HereticImpLeader "
	     "Ironlich Knight KnightGhost Mummy MummyLeader MummyGhost MummyLeaderGhost Snake Sorcerer1 "
	     "Sorcerer2 Minotaur MinotaurFriend Pod PodGenerator Volcano Staff GoldWand Crossbow Blaster "
	     "SkullRod PhoenixRod Mace Gauntlets Beak GoldWandAmmo GoldWandHefty CrossbowAmmo "
	     "CrossbowHefty BlasterAmmo BlasterHefty SkullRodAmmo SkullRodHefty PhoenixRodAmmo "
	     "PhoenixRodHefty MaceAmmo MaceHefty ArtiTomeOfPower ArtiEgg ArtiTimeBomb ArtiInvisibility "
	     "CrystalVial BagOfHolding SilverShield EnchantedShield SuperMap "
	     "KeyGizmoBlue KeyGizmoGreen KeyGizmoYellow SkullHang70 SkullHang60 SkullHang45 SkullHang35 "
	     "Chandelier SerpentTorch SmallPillar StalagmiteSmall StalagmiteLarge StalactiteLarge "
	     "FireBrazier Barrel BrownPillar Moss1 Moss2 WallTorch HangingCorpse TeleGlitterGenerator1 "
	     "TeleGlitterGenerator2"},
	    {"Hexen",
	     "FighterPlayer ClericPlayer MagePlayer PigPlayer Pig Ettin Centaur CentaurLeader Demon1 "
	     "Demon2 FireDemon Serpent SerpentLeader Wraith WraithBuried Bishop IceGuy Dragon Korax "
	     "Heresiarch ClericBoss FighterBoss MageBoss FWeapFist FWeapAxe FWeapHammer FWeapQuietus "
	     "CWeapMace CWeapStaff CWeapFlame CWeapWraithverge MWeapWand MWeapFrost MWeapLightning "
	     "MWeapBloodscourge Mana1 Mana2 Mana3 ArtiBoostMana ArtiSpeedBoots ArtiPork "
	     "ArtiPoisonBag1 ArtiPoisonBag2 ArtiBlastRadius ArtiHealingRadius "
	     "ArtiTeleportOther ArtiBoostArmor ArtiDarkServant MeshArmor FalconShield PlatinumHelm "
	     "AmuletOfWarding PuzzSkull PuzzGemBig KeySteel KeyCave KeyAxe KeyFire KeyEmerald KeyDungeon "
	     "KeySilver KeyRusted KeyHorn KeySwamp KeyCastle ZWingedStatue ZRock1 ZTree ZTreeDead "
	     "ZStumpBurned ZChandelier ZFireBull ZTwinedTorch ZWallTorch ZStalagmitePillar "
	     "ZStalagmiteLarge ZStalagmiteMedium ZStalagmiteSmall ZStalactiteLarge ZStalactiteMedium "
	     "ZStalactiteSmall ZCandle ZPoisonShroom ZBell ZVasePillar ZSuitOfArmor ZCorpseHanging "
	     "ZCorpseKabob ZShrub1 ZShrub2 ZLog ZIronMaiden ZBlueCandle ThrustFloorUp ThrustFloorDown"},
	    {"Strife",
	     "StrifePlayer Acolyte AcolyteTan AcolyteRed AcolyteRust AcolyteGray AcolyteDGreen "
	     "AcolyteGold AcolyteShadow Sentinel Stalker Reaver Templar Crusader Inquisitor Programmer "
	     "Loremaster EntityBoss EntitySecond AlienSpectre1 AlienSpectre2 AlienSpectre3 AlienSpectre4 "
	     "AlienSpectre5 StrifeBishop Macil1 Macil2 Oracle Peasant Beggar Rebel Rebel1 WeaponSmith "
	     "BarKeep Armorer Medic Zombie ZombieSpawner CeilingTurret StrifeHumanoid Computer "
	     "PowerCoupling TargetPractice Stalagmite CeilingChain WaterBottle Mug Pot Pitcher Stool "
	     "MetalPot Tub Anvil TechLampSilver TechLampBrass Tray AmmoFiller SigilBanner RebelBoots "
	     "RebelHelmet RebelShirt PowerCrystal AlienBubbleColumn AlienFloorBubble AlienCeilingBubble "
	     "AlienAspClimber AlienSpiderLight StrifeCandle StrifeBurningBarrel LightSilverFluorescent "
	     "LightBrownFluorescent LightGoldFluorescent LightGlobe PillarHugeTech PillarAlienPower "
	     "StrifeWeapon PunchDagger StrifeCrossbow StrifeCrossbow2 AssaultGun AssaultGunStanding "
	     "MiniMissileLauncher StrifeGrenadeLauncher StrifeGrenadeLauncher2 FlameThrower Mauler "
	     "Mauler2 EnergyPod EnergyPack ClipOfBullets BoxOfBullets MiniMissiles CrateOfMissiles "
	     "HEGrenadeRounds PhosphorusGrenadeRounds ElectricBolts PoisonBolts MedPatch MedicalKit "
	     "SurgeryKit LeatherArmor MetalArmor Coin Gold10 Gold25 Gold50 Gold300 BeldinsRing "
	     "OfferingChalice DegninOre TeleporterBeacon ShadowArmor EnvironmentalSuit GuardUniform "
	     "OfficersUniform AmmoSatchel UpgradeStamina UpgradeAccuracy"},
	};
} // namespace

// Rows are searched from the top and the first hit wins, so a name listed in two rows gets the
// answer of the upper one.
const char *OtherGameOfClass(FName name)
{
	// The empty name stands for no class, so it is answered before its text is looked at.
	if (name == NAME_None) return nullptr;
	const char *text = name.GetChars();
	const size_t length = strlen(text);
	for (const FOtherGame &game : OtherGames)
	{
		for (const char *at = game.Names; *at != 0;)
		{
			const char *end = strchr(at, ' ');
			// The last name of a list has no blank after it, so its length runs to the end of the
			// string.
			const size_t n = end != nullptr ? size_t(end - at) : strlen(at);
			// Comparing lengths first makes this a whole-word match: without it "StaffOfLight"
			// would match the entry "Staff" on its first five letters. Case is ignored.
			if (n == length && strncasecmp(at, text, n) == 0) return game.Game;
			at += n;
			// Steps over the single separator. After the last name there is none, so the pointer
			// rests on the terminating zero and the loop ends.
			if (*at == ' ') at++;
		}
	}
	return nullptr;
}
