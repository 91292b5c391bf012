// Actors through a game document: MAP01's things with fixture actors in mid-state, with thing
// ids, an inventory chain and pointer cycles, saved, freed and loaded again into the same
// fields and links, and saved again to the same text; the default rule, a short "pos" and the
// checks of "args".
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "game/actorsave.h"
#include "simulation/records/actorsaveservice.h"
#include "game/gameserializer.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/lightdefaults.h"
#include "linecheck.h"
#include "maptest_helpers.h"
#include "simulation/records/modelfileservice.h"
#include "simulation/records/player.h"
#include "spawntest.h"

using namespace linkcheck;

namespace
{

	// One FNV-1a style step taken on a whole 64-bit value instead of a byte. The product wraps, as
	// unsigned arithmetic may, and the result depends on the order of the values, so swapped
	// fields or reordered lists change the digest.
	uint64_t Mix(uint64_t digest, uint64_t value)
	{
		return (digest ^ value) * 1099511628211ull;
	}

	// The exact bit pattern goes into the digest, so a value that lost its last digits in the text
	// would show, and 0.0 differs from -0.0. The memcpy avoids reading a double through a pointer
	// of another type.
	uint64_t Bits(double d)
	{
		uint64_t u;
		memcpy(&u, &d, sizeof u);
		return u;
	}

	// The iterator yields only actors and classes derived from them, which is what makes the cast
	// valid.
	std::vector<AActor *> ActorsOf(FLevelLocals &level)
	{
		std::vector<AActor *> actors;
		FThinkerIterator it(&level, RUNTIME_CLASS(AActor));
		while (DThinker *t = it.Next())
			actors.push_back(static_cast<AActor *>(t));
		return actors;
	}

	// Fields and links of every actor, objects named by their spawn order.
	uint64_t LevelDigest(FLevelLocals &level)
	{
		uint64_t digest = 1469598103934665603ull;
		// Addresses differ after a load, so a link is named by its target's spawn order. The 1
		// added keeps order 0 apart from a null link, which is 0.
		auto id = [](const AActor *a) -> uint64_t { return a != nullptr ? a->SpawnOrder + 1 : 0; };
		for (AActor *a : ActorsOf(level))
		{
			digest = Mix(digest, id(a));
			// A name's index holds only within one process; both digests are taken in the same
			// one.
			digest = Mix(digest, a->GetClass()->TypeName.GetIndex());
			for (double d :
			     {a->pos.X, a->pos.Y, a->pos.Z, a->angle, a->Alpha, a->Scale.X, a->floorz, a->ceilingz})
				digest = Mix(digest, Bits(d));
			// The cast to 32 bits keeps a negative value, such as a script name in args[0], from
			// spreading its sign over the upper half.
			for (int v : {a->health, a->tics, a->tid, a->special, a->args[0], a->args[4], a->SpawnTime,
			              int(a->flags), int(a->flags2), int(a->SpawnFlags)})
				digest = Mix(digest, uint32_t(v));
			// The state counts as its distance from the spawn state, so no address enters the
			// digest.
			digest = Mix(digest, uint64_t(a->curstate - a->SpawnState));
			digest = Mix(digest, uint64_t(a->CurSector != nullptr ? a->CurSector->Index() : -1));
			for (AActor *p : {a->target, a->tracer, a->master, a->Inv, a->snext})
				digest = Mix(digest, id(p));
			for (int b : ChainBlocks(a))
				digest = Mix(digest, uint64_t(b));
		}
		// The same lists are walked again from the sectors' heads: the snext links above would not
		// reveal a head that was lost or points at the wrong actor.
		for (const Sector &sector : level.sectors)
			for (const AActor *a = sector.thinglist; a != nullptr; a = a->snext)
				digest = Mix(digest, id(a));
		// A load puts each actor at the head of its bucket in thinker order, so a bucket's
		// order is not kept; who is in it is.
		for (const AActor *head : level.TIDHash)
		{
			// The set sorts the ids, so two buckets with the same members give the same digest
			// whatever their order.
			std::set<uint64_t> bucket;
			for (const AActor *a = head; a != nullptr; a = a->TIDHashNext)
				bucket.insert(id(a));
			for (uint64_t member : bucket)
				digest = Mix(digest, member);
		}
		// Actor and block share one number, the block in the low 16 bits, so the same actor linked
		// into another block gives another value.
		for (unsigned b = 0; b < level.blockLinks.Size(); b++)
			for (const FBlockLink *node = level.blockLinks[b]; node != nullptr; node = node->nextActor)
				digest = Mix(digest, id(node->actor) * 65536 + b);
		return digest;
	}

	// The text with the value of every `"key":` starting at `open` replaced: up to the matching
	// close (objects and arrays nest), or to the next ',' for a plain value.
	std::string ReplaceValues(std::string text, const std::string &key, const std::string &by)
	{
		// The match begins at the key's opening quote, so the replacement must bring the key along
		// or leave it out on purpose.
		const std::string pattern = "\"" + key + "\":";
		// The search goes on behind the inserted text, since that text often holds the same key:
		// "pos":[10,20] would otherwise be found again without end.
		for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + by.size()))
		{
			size_t end = at + pattern.size();
			if (text[end] == '{' || text[end] == '[')
			{
				// For [[1],2] the depth runs 1, 2, 1, 0 and the scan stops just past the last
				// bracket. Brackets inside quoted strings count too, so the values replaced must
				// not hold unbalanced ones.
				int depth = 0;
				do
				{
					depth += text[end] == '{' || text[end] == '[';
					depth -= text[end] == '}' || text[end] == ']';
					end++;
				} while (depth > 0 && end < text.size());
			}
			else
			{
				while (end < text.size() && text[end] != ',' && text[end] != '}')
					end++;
				// An empty replacement takes the key out whole, with the comma after it:
				// "special":80,"tid":5 becomes "tid":5.
				if (by.empty() && end < text.size() && text[end] == ',') end++;
			}
			text.replace(at, end - at, by);
		}
		return text;
	}

	// The keys of the document, each once.
	std::set<std::string> KeysOf(const std::string &text)
	{
		std::set<std::string> keys;
		// Quotes are taken in pairs, and a string counts as a key only when a colon follows its
		// closing quote. In "classtype":"Actor" the first is kept and the second passed over.
		// Continuing from the closing quote keeps the pairs in step; escaped quotes are not
		// handled.
		for (size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 1))
		{
			const size_t end = text.find('"', at + 1);
			if (end == std::string::npos) break;
			if (end + 1 < text.size() && text[end + 1] == ':') keys.insert(text.substr(at + 1, end - at - 1));
			at = end;
		}
		return keys;
	}

	class ActorSave : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			spawntest::EnsureGame();
			Game_InstallActorSaveService();
			const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
			ASSERT_TRUE(std::filesystem::exists(path)) << path << " is required";
			maptest::Mount({path});
		}
		void TearDown() override
		{
			// A test may already have freed Saved, or never set up one of the two, so FreeLevel
			// has to accept a level with nothing in it.
			for (FLevelLocals *level : {&Saved, &Loaded})
				level->FreeLevel(true);
			ActorSaveService.Install(nullptr);
			spawntest::ReleaseGame();
		}

		void Load(FLevelLocals &level, bool things)
		{
			// Without things, the map's geometry is set up while this spawner receives the things
			// in place of the real service, so the level holds only the actors a test makes or
			// reads. It is static because the service keeps a pointer to it.
			static spawntest::FCapturingSpawner none;
			if (!things) MapThingService.Install(&none);
			level.MapName = "MAP01";
			level.SetupLevel(0, true);
			Actors_InstallMapThingService();
		}

		std::string Save(FLevelLocals &level)
		{
			FDoomSerializer arc(&level);
			EXPECT_TRUE(arc.OpenWriter(false));
			level.Thinkers.SerializeThinkers(arc, false);
			// The text is copied out before the archive that produced it is closed.
			std::string text = arc.GetOutput();
			arc.Close();
			return text;
		}

		int Read(FLevelLocals &level, const std::string &text)
		{
			FDoomSerializer arc(&level);
			EXPECT_TRUE(arc.OpenReader(text.c_str(), text.size()));
			// The objects are read before the thinker lists, which refer to them.
			arc.ReadObjects(false);
			level.Thinkers.SerializeThinkers(arc, false);
			// The count is taken and cleared before the archive closes, so expected errors reach
			// the test as the return value.
			const int errors = arc.ErrorCount;
			arc.ErrorCount = 0;
			arc.Close();
			return errors;
		}

		FLevelLocals Saved, Loaded;
	};

	TEST_F(ActorSave, MAP01WithFixtureActorsLoadsIntoTheSameFieldsAndLinksAndSavesTheSameText)
	{
		Load(Saved, true);
		std::vector<AActor *> things = ActorsOf(Saved);
		// Also guards the fixed indices 0 and 3 used below.
		ASSERT_GT(things.size(), 50u);
		const DVector2 spot = Saved.sectors[0].centerspot;
		auto spawn = [&](const char *cls) {
			return AActor::Spawn(&Saved, PClassInfo::FindClass(cls), DVector3(spot.X, spot.Y, ONFLOORZ),
			                     false);
		};
		AActor *monster = spawn("SpawnMonster"), *other = spawn("SpawnMonster");
		AActor *item1 = spawn("SpawnItem"), *item2 = spawn("SpawnItem");
		monster->tics = 2;
		monster->health = 42;
		// One map thing shares id 5 with this monster, so one id has two owners. 133 is 5 + 128,
		// which in a table of 128 buckets falls into the same bucket as 5.
		monster->ChangeTid(5);
		other->ChangeTid(133);
		things[3]->ChangeTid(5);
		// The two monsters target each other and one traces itself, so a reader that follows links
		// must cope with objects that are not finished yet.
		monster->target = other;
		other->target = monster;
		monster->tracer = monster;
		other->master = things[0];
		monster->Inv = item1;
		item1->Inv = item2;
		// Owner is a field of the script class with no C++ member, so it is found by name and its
		// address cast to the pointer type it holds.
		for (AActor *i : {item1, item2})
			*static_cast<AActor **>(i->GetScriptVariable(FName("Owner"), nullptr)) = monster;
		monster->special = 80;
		// A negative first argument stands for a script name, as the negated index of that name.
		monster->args[0] = -int(FName("SomeScript").GetIndex());
		monster->args[4] = 9;
		Saved.Thinkers.RunThinkers(&Saved);
		// The digest follows the one tic run above and comes before the level is freed, so it
		// describes exactly the state that is saved.
		const uint64_t digest = LevelDigest(Saved);
		const std::string first = Save(Saved);
		Saved.FreeLevel(true);

		// Loaded gets no things from the map, otherwise they would stand beside the actors read
		// from the document.
		Load(Loaded, false);
		EXPECT_EQ(Read(Loaded, first), 0);
		EXPECT_EQ(LevelDigest(Loaded), digest);
		const std::string second = Save(Loaded);
		// Comparing inside EXPECT_TRUE keeps a failure from printing two whole level documents.
		EXPECT_TRUE(second == first) << "the second save differs";
		// The chain's items point back at their owner through the script field.
		AActor *loadedMonster = nullptr;
		// Two actors carry id 5, so the health of 42 tells the monster from the map thing.
		for (AActor *a : ActorsOf(Loaded))
			if (a->tid == 5 && a->health == 42) loadedMonster = a;
		ASSERT_NE(loadedMonster, nullptr);
		ASSERT_NE(loadedMonster->Inv, nullptr);
		EXPECT_EQ(*static_cast<AActor **>(loadedMonster->Inv->GetScriptVariable(FName("Owner"), nullptr)),
		          loadedMonster);
		EXPECT_EQ(loadedMonster->tracer, loadedMonster);
		EXPECT_EQ(loadedMonster->target->target, loadedMonster);
	}

	TEST_F(ActorSave, ALoadedActorTakesTheWaterOfTheLoadedWorld)
	{
		Load(Saved, false);
		Saved.sectors[0].MoreFlags |= SECMF_UNDERWATER;
		const DVector2 spot = Saved.sectors[0].centerspot;
		AActor *a = AActor::Spawn(&Saved, PClassInfo::FindClass("SpawnMonster"),
		                          DVector3(spot.X, spot.Y, ONFLOORZ), false);
		a->ChangeTid(7);
		a->waterlevel = a->boomwaterlevel = 0; // as saved before the sector was flooded
		const std::string text = Save(Saved);
		Saved.FreeLevel(true);

		Load(Loaded, false);
		// The flag has to be set before the read, because the water level is worked out from the
		// sector while the actor loads. The saved 0 then gives way to 3.
		Loaded.sectors[0].MoreFlags |= SECMF_UNDERWATER;
		EXPECT_EQ(Read(Loaded, text), 0);
		AActor *loaded = nullptr;
		for (AActor *b : ActorsOf(Loaded))
			if (b->tid == 7) loaded = b;
		ASSERT_NE(loaded, nullptr);
		EXPECT_EQ(loaded->waterlevel, 3) << "all under";
		EXPECT_EQ(loaded->boomwaterlevel, 3);
	}

	// The first frame after a load blends from the previous field of view: a player's body takes
	// its player's, not the camera field it has as an actor.
	TEST_F(ActorSave, ALoadedPlayerBodyTakesItsPlayersFieldOfViewAsThePrevious)
	{
		Load(Saved, false);
		const DVector2 spot = Saved.sectors[0].centerspot;
		AActor *a = AActor::Spawn(&Saved, PClassInfo::FindClass("SpawnMonster"),
		                          DVector3(spot.X, spot.Y, ONFLOORZ), false);
		a->ChangeTid(7);
		a->player = &players[0];
		// The camera field is 90 and the player's 60, so the check below can tell which one was
		// used. The player's value stays at 60 through the read and is put back at the end.
		a->CameraFOV = 90;
		const float fov = players[0].FOV;
		players[0].FOV = 60;
		const std::string text = Save(Saved);
		// The players table outlives the level, so the borrowed link is cut before the actor is
		// freed.
		a->player = nullptr;
		Saved.FreeLevel(true);

		Load(Loaded, false);
		EXPECT_EQ(Read(Loaded, text), 0);
		AActor *loaded = nullptr;
		for (AActor *b : ActorsOf(Loaded))
			if (b->tid == 7) loaded = b;
		ASSERT_NE(loaded, nullptr);
		EXPECT_EQ(loaded->player, &players[0]);
		EXPECT_EQ(loaded->PrevFOV, 60);
		loaded->player = nullptr;
		players[0].FOV = fov;
	}

	TEST_F(ActorSave, ADefaultActorWritesOnlyTheBaseKeys)
	{
		Load(Saved, false);
		auto *a = static_cast<AActor *>(Saved.NewThinker(PClassInfo::FindClass("Unknown")));
		(void)a;
		// The script variables are the script class's own object, written whole.
		const std::string text = ReplaceValues(Save(Saved), "class:Actor", "\"class:Actor\":{}");
		const std::set<std::string> keys = KeysOf(text);
		// The document's own keys, the thinker's, and the actor keys that are always written.
		const std::set<std::string> allowed = {
		    "objects", "thinkers",    "classtype",  "justspawned",        "spawned",        "networked",
		    "level",   "unmorphtime", "morphflags", "premorphproperties", "morphexitflash", "class:Actor"};
		// The test goes one way: a key outside the list fails, while a listed key that is missing
		// does not.
		for (const std::string &k : keys)
			EXPECT_TRUE(allowed.count(k)) << k << " in " << text;
	}

	TEST_F(ActorSave, AShortPosKeepsZAndArgsReportTheirNonIntegers)
	{
		Load(Saved, false);
		auto *a = static_cast<AActor *>(Saved.NewThinker(PClassInfo::FindClass("Unknown")));
		// Position and args must differ from their defaults to be written at all; without their
		// keys the replacements below would find nothing to change, which the two ASSERTs after
		// them check.
		a->pos = DVector3(1, 2, 3);
		a->args[0] = 7;
		std::string text = Save(Saved);
		Saved.Thinkers.DestroyAllThinkers(true);
		text = ReplaceValues(text, "pos", "\"pos\":[10,20]");
		text = ReplaceValues(text, "args", "\"args\":[\"ScriptName\",\"two\",3]");
		text = ReplaceValues(text, "special", "");
		ASSERT_NE(text.find("\"pos\":[10,20]"), std::string::npos) << text;
		ASSERT_NE(text.find("\"args\":[\"ScriptName\""), std::string::npos) << text;

		Load(Loaded, false);
		maptest::PrintCapture capture;
		// Only "two" counts as an error. A string in the first place is a script name and is
		// accepted there.
		EXPECT_EQ(Read(Loaded, text), 1);
		EXPECT_NE(capture.Output().find("Integer expected for 'args[1]'"), std::string::npos)
		    << capture.Output();
		std::vector<AActor *> actors = ActorsOf(Loaded);
		ASSERT_EQ(actors.size(), 1u);
		// The saved z of 3 went with the old text, so z keeps what the new actor started with, 0.
		EXPECT_EQ(actors[0]->pos, DVector3(10, 20, 0));
		EXPECT_EQ(actors[0]->args[0], -int(FName("ScriptName").GetIndex()));
		// The refused entry leaves its argument at 0, and the 3 behind it is still read.
		EXPECT_EQ(actors[0]->args[1], 0);
		EXPECT_EQ(actors[0]->args[2], 3);
	}

	// A model service that knows two model files.
	class FTwoModels : public FModelFileService
	{
	public:
		// The inverse of ModelFile for its two indices; -1 means no such model.
		int FindModel(const char *path, const char *name) override
		{
			if (strcmp(path, "models/") != 0) return -1;
			return strcmp(name, "a.md3") == 0 ? 0 : strcmp(name, "b.md3") == 0 ? 1 : -1;
		}
		bool ModelFile(int index, FString &path, FString &name) override
		{
			if (index < 0 || index > 1) return false;
			path = "models/";
			name = index == 0 ? "a.md3" : "b.md3";
			return true;
		}
	};

	TEST_F(ActorSave, AModelOverrideKeepsItsSlotsAnimationsAndInterpolatedFrame)
	{
		FTwoModels models;
		// The service points at a local object, so it is uninstalled at the end of the test before
		// that object goes out of scope.
		ModelFileService.Install(&models);
		Load(Saved, false);
		auto *a = static_cast<AActor *>(Saved.NewThinker(PClassInfo::FindClass("Unknown")));
		auto *md = static_cast<DActorModelData *>(RUNTIME_CLASS(DActorModelData)->CreateNew());
		a->modelData = md;
		md->modelDef = PClassInfo::FindClass("Unknown");
		// Index 1 is b.md3 in the service above and -1 is a slot without a model, so both a named
		// and an empty slot make the trip.
		md->models.Push(FModelOverride{1, {}});
		md->models.Push(FModelOverride{-1, {}});
		md->models[0].surfaceSkinIDs.Push(7);
		md->skinIDs.Push(3);
		md->animationIDs.Push(0);
		md->animationIDs.Push(-1);
		md->modelFrameGenerators.Push(2);
		md->flags = 5;
		md->curAnim.firstFrame = 4;
		// 12.5 and the 0.25 below are exact in binary, so the loaded values can be compared for
		// equality.
		md->curAnim.framerate = 12.5f;
		md->prevAnim.Kind = FModelFrameInfo::Interpolated;
		md->prevAnim.inter = 0.25f;
		md->prevAnim.frame1 = 8;
		md->prevAnim.frame2 = 9;
		const std::string text = Save(Saved);
		// The model is written as path and name instead of its index, which could differ in
		// another run.
		EXPECT_NE(text.find("\"model\":{\"first\":\"models/\",\"second\":\"b.md3\"}"), std::string::npos)
		    << text;
		Saved.Thinkers.DestroyAllThinkers(true);

		Load(Loaded, false);
		EXPECT_EQ(Read(Loaded, text), 0);
		std::vector<AActor *> actors = ActorsOf(Loaded);
		ASSERT_EQ(actors.size(), 1u);
		const DActorModelData *back = actors[0]->modelData;
		ASSERT_NE(back, nullptr);
		EXPECT_EQ(back->modelDef, PClassInfo::FindClass("Unknown"));
		ASSERT_EQ(back->models.Size(), 2u);
		EXPECT_EQ(back->models[0].modelID, 1);
		ASSERT_EQ(back->models[0].surfaceSkinIDs.Size(), 1u);
		EXPECT_EQ(back->models[0].surfaceSkinIDs[0], 7);
		EXPECT_EQ(back->models[1].modelID, -1);
		ASSERT_EQ(back->animationIDs.Size(), 2u);
		EXPECT_EQ(back->animationIDs[0], 0);
		EXPECT_EQ(back->animationIDs[1], -1);
		ASSERT_EQ(back->skinIDs.Size(), 1u);
		EXPECT_EQ(back->modelFrameGenerators.Size(), 1u);
		EXPECT_EQ(back->flags, 5);
		EXPECT_EQ(back->curAnim.firstFrame, 4);
		EXPECT_EQ(back->curAnim.framerate, 12.5f);
		EXPECT_EQ(back->prevAnim.Kind, FModelFrameInfo::Interpolated);
		EXPECT_EQ(back->prevAnim.inter, 0.25f);
		EXPECT_EQ(back->prevAnim.frame2, 9);
		// A second save writes the same override (the actor itself is linked after the load).
		const std::string marker = "{\"classtype\":\"ActorModelData\"";
		const std::string second = Save(Loaded);
		ASSERT_NE(text.find(marker), std::string::npos) << text;
		ASSERT_NE(second.find(marker), std::string::npos) << second;
		EXPECT_EQ(second.substr(second.find(marker)), text.substr(text.find(marker)));

		// A precalculated pose is saved as none; an older form with the animation itself too.
		actors[0]->modelData->prevAnim.Kind = FModelFrameInfo::Precalculated;
		std::string again = Save(Loaded);
		EXPECT_NE(again.find("\"prevAnim\":{\"type\":\"nullptr\"}"), std::string::npos) << again;
		// Here the object holds an animation's own fields under a type that the reader does not
		// take as a pose, so it must come back as None without an error.
		again = ReplaceValues(again, "prevAnim", "\"prevAnim\":{\"firstFrame\":1,\"type\":\"interp\"}");
		Loaded.Thinkers.DestroyAllThinkers(true);
		// TearDown frees only the fixture's two levels, so this one is freed by hand below.
		FLevelLocals third;
		Load(third, false);
		EXPECT_EQ(Read(third, again), 0);
		actors = ActorsOf(third);
		ASSERT_EQ(actors.size(), 1u);
		ASSERT_NE(actors[0]->modelData, nullptr);
		EXPECT_EQ(actors[0]->modelData->prevAnim.Kind, FModelFrameInfo::None);
		third.FreeLevel(true);
		ModelFileService.Install(nullptr);
	}

	// Light definitions a script attached: saved with every key, read back into records of their
	// own; none writes no key, and a document without the key leaves the actor none.
	TEST_F(ActorSave, UserLightsComeBackWithEveryKeyAndNoneWritesNothing)
	{
		Load(Saved, false);
		auto *a = static_cast<AActor *>(Saved.NewThinker(PClassInfo::FindClass("Unknown")));
		std::string text = Save(Saved);
		EXPECT_EQ(text.find("userlights"), std::string::npos) << text;
		auto *light = new FLightDefaults;
		light->name = FName("RedFlicker");
		const int32_t args[5] = {255, 16, 0, 48, 64};
		memcpy(light->args, args, sizeof(args));
		light->param = 0.25;
		light->pos[2] = 40;
		light->type = 2;
		light->attenuate = 1;
		light->flags = 0x21;
		light->swapped = true;
		light->spot = true;
		light->explicitpitch = true;
		light->spotinner = 5;
		light->spotouter = 30;
		light->pitch = -12.5;
		a->UserLights.Push(light);
		// A second light left at its defaults shows that the array keeps its length and order, and
		// that the first light's values do not carry over into the next.
		a->UserLights.Push(new FLightDefaults);
		text = Save(Saved);
		EXPECT_NE(text.find("\"userlights\":[{\"name\":\"RedFlicker\",\"args\":[255,16,0,48,64]"),
		          std::string::npos)
		    << text;
		Saved.Thinkers.DestroyAllThinkers(true);

		Load(Loaded, false);
		EXPECT_EQ(Read(Loaded, text), 0);
		std::vector<AActor *> actors = ActorsOf(Loaded);
		ASSERT_EQ(actors.size(), 1u);
		ASSERT_EQ(actors[0]->UserLights.Size(), 2u);
		const FLightDefaults &back = *actors[0]->UserLights[0];
		EXPECT_EQ(back.name, FName("RedFlicker"));
		// All five integers are compared at once, the zero in the middle included.
		EXPECT_EQ(memcmp(back.args, args, sizeof(args)), 0);
		EXPECT_EQ(back.param, 0.25);
		EXPECT_EQ(back.pos[2], 40);
		EXPECT_EQ(back.type, 2);
		EXPECT_EQ(back.attenuate, 1);
		EXPECT_EQ(back.flags, 0x21u);
		EXPECT_TRUE(back.swapped && back.spot && back.explicitpitch);
		EXPECT_EQ(back.spotinner, 5);
		EXPECT_EQ(back.spotouter, 30);
		EXPECT_EQ(back.pitch, -12.5);
		EXPECT_EQ(actors[0]->UserLights[1]->name, FName(NAME_None));
		// The -1 is the default of a fresh record, distinct from the 1 set on the first light.
		EXPECT_EQ(actors[0]->UserLights[1]->attenuate, -1);
		// Saved again, the lights are the same text (the array ends at the first "}]").
		auto lights = [](const std::string &t)
		{
			const size_t at = t.find("\"userlights\":");
			return at == std::string::npos ? std::string() : t.substr(at, t.find("}]", at) - at);
		};
		EXPECT_EQ(lights(Save(Loaded)), lights(text));

		// The same document without the key: the actor that had lights has none.
		const std::string without = ReplaceValues(text, "userlights", "\"otherkey\":[]");
		Loaded.Thinkers.DestroyAllThinkers(true);
		FLevelLocals third;
		Load(third, false);
		// The key was renamed instead of removed, so this also shows that an unknown key is passed
		// over without an error.
		EXPECT_EQ(Read(third, without), 0);
		actors = ActorsOf(third);
		ASSERT_EQ(actors.size(), 1u);
		EXPECT_EQ(actors[0]->UserLights.Size(), 0u);
		third.FreeLevel(true);
	}
} // namespace
