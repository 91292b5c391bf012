// The identity, damage, sound and monster-state natives through their VM entries: the kill
// count test, player numbers, the damage value and function restored from the class, the old
// sound call's flag word (on the game's sound engine over a recording back end), the time-freeze
// test's rules, and a class's drop list walked by a script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "objtest_env.h"
#include "simulation/records/player.h"
#include "scriptmod.h"
#include "gamesoundrecorder.h"
#include "simulation/records/gameglobals.h"
#include "enginestart.h"
#include "simulation/actors/sectorcrush.h"
#include "simulation/world/playsimservice.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmnatives.h"

extern VMFunction *AActor_CountsAsKill_VMPtr;
extern VMFunction *AActor_PlayerNumber_VMPtr;
extern VMFunction *AActor_SetFriendPlayer_VMPtr;
extern VMFunction *AActor_SetDamage_VMPtr;
extern VMFunction *AActor_RestoreDamage_VMPtr;
extern VMFunction *AActor_IsZeroDamage_VMPtr;
extern VMFunction *AActor_GetSpriteIndex_VMPtr;
extern VMFunction *AActor_A_PlaySound_VMPtr;
extern VMFunction *AActor_A_StartSound_VMPtr;
extern VMFunction *AActor_A_StartSoundIfNotSame_VMPtr;
extern VMFunction *AActor_isFrozen_VMPtr;

namespace
{
	AActor *NewActor(FLevelLocals &level)
	{
		ObjTest::EnsureObjectModel();
		InitNativeTables();
		auto *a = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
		a->Level = &level;
		a->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
		return a;
	}

	int CallInt(VMFunction *f, std::vector<VMValue> params)
	{
		int out = -12345;
		VMReturn ret(&out);
		VMCall(f, params.data(), int(params.size()), &ret, 1);
		return out;
	}

	VMValue Ptr(const void *p)
	{
		return VMValue(p);
	}

	TEST(ActorIdentityNatives, KillsPlayersAndDamageValues)
	{
		FLevelLocals level;
		AActor *a = NewActor(level);
		const struct
		{
			uint32_t flags;
			int counts;
		} kills[] = {{0, 0}, {AF1_COUNTKILL, 1}, {AF1_COUNTKILL | AF1_FRIENDLY, 0}, {AF1_FRIENDLY, 0}};
		for (const auto &c : kills)
		{
			a->flags = (a->flags & ~(AF1_COUNTKILL | AF1_FRIENDLY)) | c.flags;
			EXPECT_EQ(CallInt(AActor_CountsAsKill_VMPtr, {Ptr(a)}), c.counts) << c.flags;
		}

		EXPECT_EQ(CallInt(AActor_PlayerNumber_VMPtr, {Ptr(a)}), 0) << "a monster is 0 like player 0";
		a->player = &players[3];
		EXPECT_EQ(CallInt(AActor_PlayerNumber_VMPtr, {Ptr(a)}), 3);
		player_t stray;
		a->player = &stray;
		EXPECT_EQ(CallInt(AActor_PlayerNumber_VMPtr, {Ptr(a)}), -1) << "a record that is none of the eight";
		a->player = nullptr;
		CallInt(AActor_SetFriendPlayer_VMPtr, {Ptr(a), Ptr(&players[2])});
		EXPECT_EQ(a->FriendPlayer, 3);
		CallInt(AActor_SetFriendPlayer_VMPtr, {Ptr(a), Ptr(nullptr)});
		EXPECT_EQ(a->FriendPlayer, 0);

		// RestoreDamage brings back the class's damage function as well as its value. Without
		// compiled scripts the class has no defaults image: a second actor stands in for one.
		PClassInfo *cls = a->GetClass();
		uint8_t *const oldDefaults = cls->Defaults;
		CallInt(AActor_RestoreDamage_VMPtr, {Ptr(a)}); // no defaults: nothing to restore, no crash
		AActor *model = NewActor(level);
		model->Damage = 7;
		model->DamageFunc = AActor_CountsAsKill_VMPtr; // any function stands for a damage expression
		cls->Defaults = reinterpret_cast<uint8_t *>(model);
		a->DamageFunc = AActor_PlayerNumber_VMPtr;
		CallInt(AActor_SetDamage_VMPtr, {Ptr(a), VMValue(0)});
		EXPECT_EQ(a->DamageFunc, nullptr);
		EXPECT_EQ(CallInt(AActor_IsZeroDamage_VMPtr, {Ptr(a)}), 1);
		CallInt(AActor_RestoreDamage_VMPtr, {Ptr(a)});
		EXPECT_EQ(a->Damage, 7);
		EXPECT_EQ(a->DamageFunc, AActor_CountsAsKill_VMPtr);
		a->Damage = 0;
		EXPECT_EQ(CallInt(AActor_IsZeroDamage_VMPtr, {Ptr(a)}), 0) << "a damage function is damage";
		cls->Defaults = oldDefaults;
		a->DamageFunc = nullptr;
		model->DamageFunc = nullptr;
		model->Destroy();

		EXPECT_EQ(CallInt(AActor_GetSpriteIndex_VMPtr, {VMValue(int(FName("QQQZ").GetIndex()))}), -1);
		a->Destroy();
	}

	TEST(ActorIdentityNatives, TheOldSoundCallBecomesChannelAndFlags)
	{
		FLevelLocals level;
		AActor *a = NewActor(level);
		// The engine plays the current level's sounds, and a local one only for the view's actor.
		FLevelLocals *const savedLevel = CurrentLevel;
		AActor *const savedCamera = players[consoleplayer].camera;
		CurrentLevel = &level;
		players[consoleplayer].camera = a;
		// The sound code asks the play simulation whether the view looks through the actor.
		Actors_InstallPlaySimService();
		FGameSoundRecorder sound(6);
		const int alias = sound.Define("sound5/alias");
		sound.GetSfx(alias)->Link = 5;
		struct
		{
			int word;
			bool looping, local;
			int channel;
			uint32_t flags;
		} cases[] = {
		    {2, true, true, 2, 0x5100},
		    {2, false, false, 2, 0},
		    {0x23, true, false, 3, 0x1120}, // flag bits above the channel pass through
		    {7, false, true, 7, 0x4000},
		};
		for (const auto &c : cases)
		{
			sound.StopAllChannels();
			sound.Clear();
			CallInt(AActor_A_PlaySound_VMPtr,
			        {Ptr(a), VMValue(5), VMValue(c.word), VMValue(1.0), VMValue(int(c.looping)), VMValue(1.0),
			         VMValue(int(c.local)), VMValue(0.0)});
			const std::vector<FGameSoundRecorder::FStart> starts = sound.Starts();
			ASSERT_EQ(starts.size(), 1u) << c.word;
			EXPECT_EQ(starts[0].Channel, c.channel) << c.word;
			EXPECT_EQ(starts[0].Flags, c.flags) << c.word;
			EXPECT_EQ(starts[0].Sound, 5);
			EXPECT_EQ(starts[0].SourceType, c.local ? SOURCE_None : SOURCE_Actor)
			    << "local: heard on no source";
		}
		sound.StopAllChannels();
		sound.Clear();
		for (int other : {alias, 6})
			CallInt(AActor_A_StartSoundIfNotSame_VMPtr,
			        {Ptr(a), VMValue(5), VMValue(other), VMValue(1), VMValue(0), VMValue(1.0), VMValue(1.0),
			         VMValue(0.0), VMValue(0.0)});
		ASSERT_EQ(sound.Starts().size(), 1u) << "the same sound is not started again";
		// A start time goes with a sound played at the actor; one for the view alone starts from
		// its beginning.
		const int song = sound.Define("sound7/long", 1000);
		for (const auto &[flags, offset] : {std::pair{0, 0.25f}, std::pair{0x4000, 0.f}})
		{
			sound.StopAllChannels();
			sound.Clear();
			CallInt(AActor_A_StartSound_VMPtr, {Ptr(a), VMValue(song), VMValue(1), VMValue(flags),
			                                    VMValue(1.0), VMValue(1.0), VMValue(0.0), VMValue(0.25)});
			const std::vector<FGameSoundRecorder::FStart> starts = sound.Starts();
			ASSERT_EQ(starts.size(), 1u) << flags;
			EXPECT_FLOAT_EQ(starts[0].Offset, offset) << flags;
		}
		sound.StopAllChannels();
		PlaySimService.Install(nullptr);
		players[consoleplayer].camera = savedCamera;
		CurrentLevel = savedLevel;
		a->Destroy();
	}

	TEST(ActorIdentityNatives, TimeFreezesStopWhomTheyShould)
	{
		FLevelLocals level;
		AActor *a = NewActor(level);
		DObject *bot = RUNTIME_CLASS(DObject)->CreateNew();
		player_t &player = players[1];
		struct
		{
			const char *what;
			uint32_t freezetics, flags5;
			int frozen;
			bool hasPlayer;
			int timefreezer;
			DObject *bot;
			bool expected;
		} cases[] = {
		    {"nothing frozen", 0, 0, 0, false, 0, nullptr, false},
		    {"own freeze tics", 5, AF5_NOTIMEFREEZE, 0, false, 0, nullptr, true},
		    {"NOTIMEFREEZE resists the level's freeze", 0, AF5_NOTIMEFREEZE, 1, false, 0, nullptr, false},
		    {"a monster in a frozen level", 0, 0, 2, false, 0, nullptr, true},
		    {"a player while bit 0 is set", 0, 0, 1, true, 0, nullptr, true},
		    {"the player holding the freeze", 0, 0, 1, true, 10, nullptr, false},
		    {"a player while only other bits are set", 0, 0, 2, true, 0, nullptr, false},
		    {"a bot's player", 0, 0, 2, true, 10, bot, true},
		};
		for (const auto &c : cases)
		{
			a->freezetics = c.freezetics;
			a->flags5 = c.flags5;
			level.frozen = c.frozen;
			a->player = c.hasPlayer ? &player : nullptr;
			player.timefreezer = c.timefreezer;
			player.Bot = c.bot;
			EXPECT_EQ(CallInt(AActor_isFrozen_VMPtr, {Ptr(a)}), c.expected ? 1 : 0) << c.what;
		}
		// A bot being destroyed is let go of, and the player test goes on.
		bot->Destroy();
		player.Bot = bot;
		player.timefreezer = 0;
		level.frozen = 1;
		EXPECT_EQ(CallInt(AActor_isFrozen_VMPtr, {Ptr(a)}), 1);
		EXPECT_EQ(player.Bot, nullptr);
		player.timefreezer = 0;
		a->player = nullptr;
		a->Destroy();
	}
} // namespace

namespace
{
	class ActorDropItems : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			Engine.CompileScripts(R"(version "4.13"
class Dropper : Actor
{
	int clipChance, clipAmount, entries;
	Default
	{
		DropItem "Clip", 128, 5;
		DropItem "Shell";
	}
	override void Activate(Actor other)
	{
		for (DropItem d = GetDropItems(); d != null; d = d.Next)
		{
			entries++;
			if (d.Name == 'Clip')
			{
				clipChance = d.Probability;
				clipAmount = d.Amount;
			}
		}
	}
}
)");
		}
		static void TearDownTestSuite() { Engine.Stop(); }
		static inline testsupport::FEngineStart Engine;
	};

	TEST_F(ActorDropItems, AScriptWalksTheClassDropList)
	{
		PClassInfo *cls = PClassInfo::FindClass("Dropper");
		ASSERT_NE(cls, nullptr);
		auto *a = static_cast<AActor *>(cls->CreateNew());
		a->CallActivate(nullptr);
		auto field = [a](const char *name)
		{ return *static_cast<int *>(a->GetScriptVariable(FName(name), nullptr)); };
		EXPECT_EQ(field("entries"), 2);
		EXPECT_EQ(field("clipChance"), 128);
		EXPECT_EQ(field("clipAmount"), 5);
		a->Destroy();
	}
} // namespace
