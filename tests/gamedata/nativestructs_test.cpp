// The native game structs and the savegame form of CVar pointers: plain CVars by name, user
// CVars of a player resolved only after the players are read, and the error for a CVar the
// running engine does not have.
#include <gtest/gtest.h>

#include <string>

#include "objtest_env.h"
#include "framework/console/cvars.h"
#include "framework/utility/engineerrors.h"
#include "simulation/gamedata/actors/nativestructs.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/scriptruntime/objects/types.h"

namespace
{
	// Checks the native struct types that scripts see and how pointers to CVars pass through JSON.
	// CVarPointerType sets up the object model and the game structs before it builds the pointer
	// type, and the tests call it or go through Write and Read, which do. A plain CVar is found
	// again by name during the read. A player's user CVar is only noted during the read, and its
	// pointer is filled in when ResolveDeferredUserCVarPointers runs. That waiting list is shared
	// by all tests, so those that depend on it clear it first.
	PPointer *CVarPointerType()
	{
		ObjTest::EnsureObjectModel();
		InitGameNativeStructs();
		return NewPointer(NewStruct(FName("CVar"), nullptr, true), false);
	}

	std::string Write(FBaseCVar *var)
	{
		FSerializer arc;
		EXPECT_TRUE(arc.OpenWriter(false));
		CVarPointerType()->WriteValue(arc, "cv", &var);
		unsigned length = 0;
		const char *text = arc.GetOutput(&length);
		return std::string(text, length);
	}

	FBaseCVar *Read(const std::string &json, bool *found = nullptr)
	{
		FSerializer arc;
		EXPECT_TRUE(arc.OpenReader(json.data(), json.size()));
		// Address 1 is neither null nor a real CVar, so a read that leaves the pointer untouched
		// cannot pass for a result. It must not be dereferenced.
		FBaseCVar *var = reinterpret_cast<FBaseCVar *>(uintptr_t(1));
		bool ok = CVarPointerType()->ReadValue(arc, "cv", &var);
		if (found != nullptr) *found = ok;
		return var;
	}

	// Four players' copies of one user CVar, handed out as the user-info code would.
	struct FUserCopies
	{
		FIntCVar Master{"iflagstest_user", 3, CVF_UserInfo};
		FIntCVar *Copies[4];
		FCVarHooks Hooks;
		const FCVarHooks *Old;

		// The hook lambda below captures nothing and reaches the copies through this pointer, so
		// one live FUserCopies at a time is served.
		static FUserCopies *Current;

		FUserCopies()
		{
			for (int i = 0; i < 4; i++)
			{
				// The copy is built without a name. The player number and name id set next are
				// what the saved form is expected to show.
				Copies[i] = new FIntCVar(nullptr, 0, CVF_UserInfo);
				Copies[i]->PlayerNum = i;
				Copies[i]->NameId = FName("iflagstest_user");
			}
			Current = this;
			Hooks.GetUserCVar = [](int32_t player, const char *) -> FBaseCVar *
			{ return player >= 0 && player < 4 ? Current->Copies[player] : nullptr; };
			Old = C_GetCVarHooks();
			C_InstallCVarHooks(&Hooks);
		}
		~FUserCopies()
		{
			// The old hooks return before the copies are deleted, so no lookup can reach a deleted
			// CVar.
			C_InstallCVarHooks(Old);
			for (FIntCVar *copy : Copies)
				delete copy;
		}
	};
	FUserCopies *FUserCopies::Current = nullptr;
} // namespace

TEST(NativeStructs, EngineRecordsAreNativeStructsWithPointerSerializers)
{
	CVarPointerType();
	for (const char *name : {"Sector", "Line", "Side", "Vertex", "PlayerInfo"})
	{
		PStruct *type = NewStruct(FName(name), nullptr, true);
		EXPECT_TRUE(type->IsNative) << name;
		EXPECT_GT(type->Size, 0u) << name;
		PPointer *pointer = NewPointer(type, false);
		EXPECT_NE(pointer->writeHandler, nullptr) << name;
		EXPECT_NE(pointer->readHandler, nullptr) << name;
	}
	// The records scripts reach only through pointers and arrays have their size too, or an
	// array of them steps nowhere.
	for (const char *name : {"Secplane", "FPlayerClass", "PlayerSkin", "Team", "TerrainDef"})
	{
		PStruct *type = NewStruct(FName(name), nullptr, true);
		EXPECT_TRUE(type->IsNative) << name;
		EXPECT_GT(type->Size, 0u) << name;
	}
	EXPECT_EQ(NewStruct(FName("WBPlayerStruct"), nullptr, true)->Align, 4u);
	EXPECT_FALSE(NewStruct(FName("FCheckPosition"), nullptr, false)->IsNative);
}

TEST(NativeStructs, LevelPointersWithoutAGameSerializerAreLeftAlone)
{
	CVarPointerType();
	PPointer *sector = NewPointer(NewStruct(FName("Sector"), nullptr, true), false);
	// A made-up address that is compared and not followed. The write must leave out the key, and
	// the read must report success without changing the pointer, even though the JSON holds a 3.
	void *pointer = reinterpret_cast<void *>(uintptr_t(16));
	FSerializer out;
	ASSERT_TRUE(out.OpenWriter(false));
	sector->WriteValue(out, "s", &pointer);
	unsigned length = 0;
	EXPECT_EQ(std::string(out.GetOutput(&length)), "{}");

	FSerializer in;
	ASSERT_TRUE(in.OpenReader("{\"s\":3}", 7));
	EXPECT_TRUE(sector->ReadValue(in, "s", &pointer));
	EXPECT_EQ(pointer, reinterpret_cast<void *>(uintptr_t(16)));
}

TEST(NativeStructs, PlainCVarPointerRoundTripsByName)
{
	FIntCVar plain("iflagstest_plain", 1, 0);
	const std::string json = Write(&plain);
	EXPECT_EQ(json, "{\"cv\":{\"name\":\"iflagstest_plain\"}}");
	ClearDeferredUserCVarPointers();
	EXPECT_EQ(Read(json), &plain);
}

TEST(NativeStructs, NullCVarPointerWritesNoKey)
{
	EXPECT_EQ(Write(nullptr), "{}");
	// Starts as true, so the false below must come from ReadValue.
	bool found = true;
	Read("{}", &found);
	EXPECT_FALSE(found);
}

TEST(NativeStructs, UserCVarOfAPlayerResolvesAfterThePlayersAreRead)
{
	FUserCopies users;
	const std::string json = Write(users.Copies[2]);
	EXPECT_EQ(json, "{\"cv\":{\"name\":\"iflagstest_user\",\"player\":2}}");

	ClearDeferredUserCVarPointers();
	FSerializer arc;
	ASSERT_TRUE(arc.OpenReader(json.data(), json.size()));
	// Starts at a real CVar, so the null after the read shows that ReadValue wrote it. The
	// variable has to outlive the resolve step, which writes to it later.
	FBaseCVar *first = &users.Master;
	ASSERT_TRUE(CVarPointerType()->ReadValue(arc, "cv", &first));
	// Until the players are in, the pointer stays empty.
	EXPECT_EQ(first, nullptr);
	ResolveDeferredUserCVarPointers();
	EXPECT_EQ(first, users.Copies[2]);

	// A clear forgets the waiting pointer: resolving again leaves a new value alone.
	ClearDeferredUserCVarPointers();
	first = &users.Master;
	ResolveDeferredUserCVarPointers();
	EXPECT_EQ(first, &users.Master);
}

TEST(NativeStructs, UserCVarSavedWithoutAPlayerReadsAsTheCVarItself)
{
	FUserCopies users;
	ClearDeferredUserCVarPointers();
	// Without a "player" key the name alone decides, so the result is the master CVar, at once and
	// with no resolve step.
	EXPECT_EQ(Read("{\"cv\":{\"name\":\"iflagstest_user\"}}"), &users.Master);
}

TEST(NativeStructs, UnknownOrMissingCVarNameAbortsTheLoad)
{
	struct Case
	{
		const char *json;
		const char *message;
	};
	const Case cases[] = {
	    {"{\"cv\":{\"name\":\"iflagstest_nosuch\"}}",
	     "Attempt to load pointer to inexisted CVar 'iflagstest_nosuch'"},
	    {"{\"cv\":{}}", "Attempt to load pointer to inexisted CVar ''"},
	};
	for (const Case &c : cases)
	{
		try
		{
			Read(c.json);
			// Reached only when Read returns instead of throwing.
			ADD_FAILURE() << c.json;
		}
		catch (const CRecoverableError &err)
		{
			EXPECT_STREQ(err.what(), c.message);
		}
	}
}
