// State look-up during play: label paths exact and not, label values of compiled scripts (names,
// fixed states, offsets from fixed states), state owners and printable names, the state natives
// and dumpstates.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "framework/scriptruntime/objects/actordefservice.h"
#include "actortest.h"
#include "framework/scriptruntime/vm/vmnatives.h"

using namespace ActorTest;

namespace
{
	// Two actor classes shared by the whole suite. Monster owns eight states: Spawn is 0 and 1,
	// See 2 to 5, Death 6 and Death.Fire 7. Child derives from it and owns a single state, its
	// Pain at 0. The tests spell their expectations as these indices, so a frame added to or moved
	// in either source shifts the numbers throughout.
	class StateLookup : public ::testing::Test
	{
	protected:
		// Runs once, before the first test of the suite, so no test may alter the two classes. A
		// test that needs other labels makes a class of its own.
		static void SetUpTestSuite()
		{
			Monster = MakeActorClass(UniqueName("LookupMonster").c_str());
			Define(Monster, "Spawn:\nTROO AB 10\nLoop\n"
			                "See:\nTROO ABCD 3\nLoop\n"
			                "Death:\nTROO E 5\nStop\n"
			                "Death.Fire:\nTROO F 5\nStop\n");
			Child = MakeActorClass(UniqueName("LookupChild").c_str(), Monster);
			Define(Child, "Pain:\nTROO G 2\nGoto See\n");
		}
		// The index counts only the states the class itself owns: the Spawn state that Child
		// inherits is State(Monster, 0), and State(Child, 0) is Pain. The range is not checked.
		static FState *State(PClassInfo *cls, int index) { return cls->GetActorInfo()->OwnedStates + index; }
		static inline PClassInfo *Monster = nullptr;
		static inline PClassInfo *Child = nullptr;
	};

	TEST_F(StateLookup, LabelPathsFallBackToTheirParentLabelUnlessExact)
	{
		const FName deathice[] = {NAME_Death, FName("Ice")};
		const FName deathfire[] = {NAME_Death, FName("Fire")};
		// There is no Death.Ice, so the inexact look-up settles for Death at 6, while the exact
		// one below gives null.
		EXPECT_EQ(Monster->FindState(2, deathice, false), State(Monster, 6));
		EXPECT_EQ(Monster->FindState(2, deathice, true), nullptr);
		EXPECT_EQ(Monster->FindState(2, deathfire, true), State(Monster, 7));
		// A path of no names finds nothing, even without exactness.
		EXPECT_EQ(Monster->FindState(0, deathfire, false), nullptr);
		// Burn is the old name of Death.Fire, so even an exact look-up by text reaches state 7.
		EXPECT_EQ(Monster->FindStateByString("Burn", true), State(Monster, 7));
		// Pain belongs to Child alone; a look-up goes up to ancestors and never down to
		// subclasses.
		EXPECT_EQ(Monster->FindStateByString("Pain", false), nullptr);
		// Installed levels are sorted by name index for the binary search.
		const FStateLabelList *list = Monster->GetActorInfo()->StateList;
		// The strict comparison also rules out the same name appearing twice on a level. Only the
		// top level is walked here.
		for (int i = 1; i < list->NumLabels; i++)
			EXPECT_LT(list->Labels()[i - 1].Label.GetIndex(), list->Labels()[i].Label.GetIndex());
	}

	TEST_F(StateLookup, SpecialDeathStatesAreDeathChildrenWithAState)
	{
		EXPECT_TRUE(HasSpecialDeathStates(Monster));
		// Child defines no death label and gets its answer from the inherited Death.Fire.
		EXPECT_TRUE(HasSpecialDeathStates(Child));
		PClassInfo *plain = MakeActorClass(UniqueName("PlainDeath").c_str());
		// A Death label without children is an ordinary death.
		Define(plain, "Spawn:\nTROO A\nStop\nDeath:\nTROO B\nStop\n");
		EXPECT_FALSE(HasSpecialDeathStates(plain));
		// A stopped child hides the inherited one and is no special death of its own.
		PClassInfo *stopped = MakeActorClass(UniqueName("StoppedDeath").c_str(), Monster);
		Define(stopped, "Death.Fire:\nStop\n");
		EXPECT_FALSE(HasSpecialDeathStates(stopped));
		EXPECT_FALSE(HasSpecialDeathStates(nullptr));
	}

	TEST_F(StateLookup, LabelValuesNameLabelsFixedStatesAndOffsetsFromThem)
	{
		// A label value for a single name is 0x10000000 plus the name's index, and needs no entry
		// in StateLabels.
		const int spawn = 0x10000000 + FName(NAME_Spawn).GetIndex();
		EXPECT_EQ(PClassInfo::FindStateByLabelIndex(spawn, Monster), State(Monster, 0));
		// Child has no Spawn of its own, so the state found is the parent's.
		EXPECT_EQ(PClassInfo::FindStateByLabelIndex(spawn, Child), State(Monster, 0));
		EXPECT_EQ(PClassInfo::FindStateByLabelIndex(spawn, nullptr), nullptr);
		EXPECT_EQ(PClassInfo::FindStateByLabelIndex(0, Monster), nullptr);

		TDynArray<FName> names;
		names.Push(NAME_Death);
		names.Push(FName("Ice"));
		// A path of several names does not fit in one value, so it is stored in StateLabels and
		// the value returned refers to that entry.
		const int deathice = StateLabels.AddNames(names);
		EXPECT_EQ(PClassInfo::FindStateByLabelIndex(deathice, Monster, false), State(Monster, 6));
		EXPECT_EQ(PClassInfo::FindStateByLabelIndex(deathice, Monster, true), nullptr);
		EXPECT_EQ(PClassInfo::FindStateByLabelIndex(deathice, nullptr), nullptr);

		// A stored pointer already is the state, so it resolves without a class, unlike the name
		// values above.
		const int fixed = StateLabels.AddPointer(State(Monster, 2));
		EXPECT_EQ(PClassInfo::FindStateByLabelIndex(fixed, nullptr), State(Monster, 2));
		// Negative: the fixed entry (by its state reference's offset) plus an offset in bits 16..30.
		auto offset = [&](int k) { return int(0x80000000u | (unsigned(k) << 16) | unsigned(fixed)); };
		// The fixed state is Monster's 2, and 2 + 3 gives 5. The owner is found although the
		// look-up starts from Child. An offset of 6 would give 8, one past the last state, 7.
		EXPECT_EQ(PClassInfo::FindStateByLabelIndex(offset(3), Child), State(Monster, 5));
		EXPECT_EQ(PClassInfo::FindStateByLabelIndex(offset(6), Child), nullptr); // past the owner's states
		// Without a class there is nowhere to look for the owner, so the offset form fails where
		// the plain fixed value succeeded.
		EXPECT_EQ(PClassInfo::FindStateByLabelIndex(offset(1), nullptr), nullptr);

		// A fixed state in the base actor class's own states is never found this way.
		const int basefixed = StateLabels.AddPointer(State(EnsureActorClass(), 0));
		// The offset here is 0, so it is the owner that makes this fail and not the range;
		// starting from the base class itself changes nothing.
		EXPECT_EQ(PClassInfo::FindStateByLabelIndex(int(0x80000000u | unsigned(basefixed)), Child), nullptr);
		EXPECT_EQ(
		    PClassInfo::FindStateByLabelIndex(int(0x80000000u | unsigned(basefixed)), EnsureActorClass()),
		    nullptr);
	}

	TEST_F(StateLookup, LabelValuesOutsideTheStorageNameNoState)
	{
		// A valid name entry, from which the cases below derive values that point beside it or
		// read it as the wrong kind.
		const int names = StateLabels.AddNames(MakeStateNameList("See"));
		const struct
		{
			int value;
			const char *why;
		} cases[] = {
		    {0x0FFFFFFF, "past the end"},
		    {names + 1, "inside an entry, reading a name index as a count"},
		    {int(0x8000FFFFu), "negative past the end"},
		    {int(0x80000000u), "negative entry 0"},
		    {int(0x80000000u | unsigned(names)), "negative naming a name entry"},
		};
		for (const auto &c : cases)
		{
			FState *s = PClassInfo::FindStateByLabelIndex(c.value, Monster);
			// What this value finds depends on the name index that happens to be read as a count,
			// so the test cannot demand null. It demands only that a state that is found belongs
			// to Monster.
			if (c.value == names + 1)
				EXPECT_TRUE(s == nullptr || Monster->GetActorInfo()->OwnsState(s)) << c.why;
			else
				EXPECT_EQ(s, nullptr) << c.why;
		}
	}

	TEST_F(StateLookup, OwnersAndPrintableNames)
	{
		EXPECT_EQ(FState::FindOwner(State(Monster, 2)), Monster);
		EXPECT_EQ(FState::FindOwner(State(Child, 0)), Child);
		// The search runs from the given class up through its ancestors: Monster is found from
		// Child, but Child is not found from Monster.
		EXPECT_EQ(FState::FindOwnerFrom(State(Monster, 2), Child), Monster);
		EXPECT_EQ(FState::FindOwnerFrom(State(Child, 0), Monster), nullptr);
		EXPECT_EQ(FState::GetPrintableName(State(Monster, 2)), FString(Monster->GetTypeName()) + ".2");

		// This state lies on the stack and in no class's array, so it has no owner to be named
		// after. A nonzero DehIndex then supplies the name, and 0 counts as having none.
		FState loose;
		EXPECT_EQ(FState::GetPrintableName(&loose), FString("<unknown>"));
		loose.DehIndex = 1034;
		EXPECT_EQ(FState::GetPrintableName(&loose), FString("DehExtraState.1034"));
		loose.DehIndex = 0;
		EXPECT_EQ(FState::GetPrintableName(&loose), FString("<unknown>"));
	}

	TEST_F(StateLookup, TheServiceAnswersForTheSerializerAndTheVM)
	{
		// The service is global, so the test takes it out again at its end; later tests would
		// otherwise run with it installed.
		ActorDefinitions_InstallService();
		EXPECT_EQ(ActorDefinitionService->FindStateOwner(State(Child, 0)), Child);
		EXPECT_EQ(ActorDefinitionService->ActorClass(), GetActorBaseClass());
		// Starts at a value no call should leave behind, which shows that the count is written. A
		// null class must write 0 as well as return null.
		int32_t count = -1;
		EXPECT_EQ(ActorDefinitionService->OwnedStates(Monster, count), State(Monster, 0));
		EXPECT_EQ(count, 8);
		EXPECT_EQ(ActorDefinitionService->OwnedStates(nullptr, count), nullptr);
		EXPECT_EQ(count, 0);
		FString text;
		ActorDefinitionService->SpriteIdToString(&text, uint32_t(FindOrAddSprite("TROO")));
		EXPECT_EQ(text, FString("TROO"));
		ActorDefinitionService->SpriteIdToString(&text, 1000000);
		EXPECT_EQ(text, FString("TNT1")) << "an id past the table reads as the empty sprite";
		ActorDefinitionService.Install(nullptr);
	}

} // namespace

extern VMFunction *FState_DistanceTo_VMPtr;
extern VMFunction *FState_ValidateSpriteFrame_VMPtr;
extern VMFunction *FState_GetSpriteTexture_VMPtr;
extern VMFunction *AActor_FindState_VMPtr;
extern VMFunction *AActor_FindStateByString_VMPtr;
extern VMFunction *AActor_ResolveState_VMPtr;

namespace
{
	TEST_F(StateLookup, DistanceToCountsStatesWithinOneClassOnly)
	{
		// The natives' function objects die with every registry shutdown; make them afresh.
		InitNativeTables();
		// The distance is the other state's index minus self's, so it is signed: from 1 to 5 is 4,
		// and back is -4. INT_MIN marks states of different classes or a null state, since 0 and
		// -1 are real distances.
		const struct
		{
			FState *self;
			FState *other;
			int distance;
		} cases[] = {
		    {State(Monster, 1), State(Monster, 5), 4},
		    {State(Monster, 5), State(Monster, 1), -4},
		    {State(Monster, 1), State(Child, 0), INT_MIN},
		    {State(Monster, 1), nullptr, INT_MIN},
		};
		for (const auto &c : cases)
		{
			VMValue params[2] = {VMValue(static_cast<const void *>(c.self)),
			                     VMValue(static_cast<const void *>(c.other))};
			int result = 0;
			VMReturn ret(&result);
			EXPECT_EQ(VMCall(FState_DistanceTo_VMPtr, params, 2, &ret, 1), 1);
			EXPECT_EQ(result, c.distance);
		}
	}

	TEST_F(StateLookup, SpriteFramesAndTexturesAreReadOnlyInsideTheTables)
	{
		InitNativeTables();
		// One sprite with two frames, its records filled as the texture manager would.
		const int sprite = FindOrAddSprite("SPTX");
		SpriteDefTable[sprite].numframes = 2;
		// The sprite's frames are a run in the shared table that begins at its present end, so the
		// start has to be taken before the frames are pushed.
		SpriteDefTable[sprite].spriteframes = uint16_t(SpriteFrameTable.Size());
		for (int f = 0; f < 2; f++)
		{
			FSpriteFrame frame = {};
			// The number tells where it was read: frame 0 at rotation 2 holds 102, and frame 1 at
			// rotation 15 holds 215.
			for (int r = 0; r < 16; r++)
				frame.Texture[r] = 100 * (f + 1) + r;
			// Bit 2 is set, so rotation 2 alone is mirrored.
			frame.Flip = 0x0004;
			SpriteFrameTable.Push(frame);
		}
		FState state;
		state.sprite = sprite;
		state.Frame = 1;

		const struct
		{
			// A sprite or frame of -1 takes the state's own, here SPTX frame 1, which gives 200 at
			// rotation 0. Other negative numbers, such as -7 and -5, are refused. Rotations run
			// from 0 to 15, and a texture of -1 means nothing was found.
			int rotation, skin, sprite, frame;
			int texture;
			bool mirrored;
		} cases[] = {
		    {0, 0, -1, -1, 200, false}, {2, 0, -1, 0, 102, true},    {15, 0, -1, -1, 215, false},
		    {16, 0, -1, -1, -1, false}, {-1, 0, -1, -1, -1, false},  {0, 0, -1, 2, -1, false},
		    {0, 0, -1, -7, -1, false},  {0, 0, 9999, -1, -1, false}, {0, 0, -5, 0, -1, false},
		    {0, 0, 0, 0, -1, false},    {0, 42, -1, -1, 200, false}, // no such skin: the plain sprite
		};
		for (const auto &c : cases)
		{
			VMValue params[7] = {VMValue(static_cast<const void *>(&state)),
			                     VMValue(c.rotation),
			                     VMValue(c.skin),
			                     VMValue(1.5),
			                     VMValue(2.5),
			                     VMValue(c.sprite),
			                     VMValue(c.frame)};
			int texture = 0, mirrored = 0;
			double scale[2] = {};
			VMReturn rets[3] = {VMReturn(&texture), VMReturn(&mirrored), VMReturn(scale)};
			EXPECT_EQ(VMCall(FState_GetSpriteTexture_VMPtr, params, 7, rets, 3), 3);
			EXPECT_EQ(texture, c.texture) << c.rotation << " " << c.sprite << " " << c.frame;
			EXPECT_EQ(mirrored != 0, c.mirrored) << c.rotation;
			// The scale passed in comes back unchanged in every row, also where no texture is
			// found.
			EXPECT_EQ(scale[0], 1.5);
			EXPECT_EQ(scale[1], 2.5);
		}

		// Sprite 0 is in the table but has no frames, so even its frame 0 is invalid.
		const struct
		{
			int sprite, frame;
			bool valid;
		} frames[] = {
		    {sprite, 1, true}, {sprite, 2, false}, {0, 0, false}, {-3, 0, false}, {1 << 20, 0, false}};
		for (const auto &f : frames)
		{
			state.sprite = f.sprite;
			state.Frame = uint8_t(f.frame);
			VMValue self(static_cast<const void *>(&state));
			// The nonzero start makes the false rows fail if the native writes no result.
			int valid = -1;
			VMReturn ret(&valid);
			EXPECT_EQ(VMCall(FState_ValidateSpriteFrame_VMPtr, &self, 1, &ret, 1), 1);
			EXPECT_EQ(valid != 0, f.valid) << f.sprite << " " << f.frame;
		}
	}

	TEST_F(StateLookup, AnActorFindsTheStatesOfItsOwnClass)
	{
		InitNativeTables();
		DObject *actor = Child->CreateNew();
		const int spawn = 0x10000000 + FName(NAME_Spawn).GetIndex();
		const struct
		{
			const char *label; // or null for the label value
			bool exact;
			FState *state;
		} cases[] = {
		    {nullptr, false, State(Monster, 0)},     {"Pain", false, State(Child, 0)},
		    {"Death.Ice", false, State(Monster, 6)}, {"Death.Ice", true, nullptr},
		    {"Burn", true, State(Monster, 7)},       {"NoSuchLabel", false, nullptr},
		};
		for (const auto &c : cases)
		{
			FString text = c.label != nullptr ? c.label : "";
			// The VM value holds the address of text, so the string has to outlive the call.
			VMValue params[3] = {VMValue(static_cast<const void *>(actor)),
			                     c.label != nullptr ? VMValue(&text) : VMValue(spawn), VMValue(int(c.exact))};
			// A non-null start distinguishes a null that was returned from a result never written.
			void *found = reinterpret_cast<void *>(1);
			VMReturn ret(&found);
			VMFunction *fn = c.label != nullptr ? AActor_FindStateByString_VMPtr : AActor_FindState_VMPtr;
			EXPECT_EQ(VMCall(fn, params, 3, &ret, 1), 1);
			EXPECT_EQ(found, c.state) << (c.label != nullptr ? c.label : "Spawn value");
		}
		actor->Destroy();
	}

	TEST_F(StateLookup, ResolveStateLooksInTheInvokersClassWithoutExactness)
	{
		InitNativeTables();
		// The actor runs a state of an item of another class: the label is the item's.
		DObject *self = Monster->CreateNew();
		DObject *invoker = Child->CreateNew();
		const int pain = 0x10000000 + FName("Pain").GetIndex();
		const int spawn = 0x10000000 + FName(NAME_Spawn).GetIndex();
		// Pain is known to Child only, so it resolves with the Child invoker and not with self, a
		// Monster. With no invoker even Spawn gives null: the look-up does not fall back on the
		// actor's own class.
		const struct
		{
			DObject *invoker;
			int label;
			FState *state;
		} cases[] = {
		    {invoker, pain, State(Child, 0)},
		    {self, pain, nullptr},
		    {invoker, spawn, State(Monster, 0)},
		    {nullptr, spawn, nullptr},
		};
		for (const auto &c : cases)
		{
			VMValue params[4] = {VMValue(static_cast<const void *>(self)),
			                     VMValue(static_cast<const void *>(c.invoker)),
			                     VMValue(static_cast<const void *>(nullptr)), VMValue(c.label)};
			void *found = reinterpret_cast<void *>(1);
			VMReturn ret(&found);
			EXPECT_EQ(VMCall(AActor_ResolveState_VMPtr, params, 4, &ret, 1), 1);
			EXPECT_EQ(found, c.state)
			    << (c.invoker == nullptr ? "no invoker" : c.invoker->GetClass()->GetTypeName());
		}
		self->Destroy();
		invoker->Destroy();
	}

	TEST_F(StateLookup, DumpStatesListsEveryActorClassLabelsWithDottedChildren)
	{
		const std::string out = ObjTest::RunCommand("dumpstates");
		const std::string m = Monster->GetTypeName();
		const std::string expect = "State labels for " + m + "\n" + "Spawn: " + m + ".0\n";
		// The line break belongs to the search text, so a class whose name merely begins with
		// Monster's is not taken for it.
		const size_t at = out.find("State labels for " + m + "\n");
		ASSERT_NE(at, std::string::npos) << out;
		// Cut off at the rule that ends this class's listing, so that labels of another class
		// cannot satisfy the checks below.
		const std::string block = out.substr(at, out.find("----------------------------\n", at) - at);
		EXPECT_NE(block.find("Spawn: " + m + ".0\n"), std::string::npos) << block;
		EXPECT_NE(block.find("See: " + m + ".2\n"), std::string::npos) << block;
		EXPECT_NE(block.find("Death: " + m + ".6\n"), std::string::npos) << block;
		EXPECT_NE(block.find("Death.Fire: " + m + ".7\n"), std::string::npos) << block;
	}
} // namespace
