// The property record table and the KScript reading of values into parameter slots: patterns,
// look-up by name, the letter walk with its messages, and the class checks of the entry point.
// The handlers of this file record what they were given; the built-in handlers have tests of
// their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation/gamedata/actors/actorproperties.h"
#include "framework/utility/engineerrors.h"
#include "objtest_env.h"

namespace
{
	// What the last test handler saw: each slot as text ("i5", "d0.5", "sFire", "-" for empty).
	std::vector<std::string> Seen;

	void Record(PropertyParams &params, const char *kinds)
	{
		Seen.clear();
		Seen.push_back(std::to_string(params.Count()));
		for (int i = 1; i <= params.Count(); i++)
		{
			char kind = kinds[i - 1];
			if (kind == 'i')
				Seen.push_back("i" + std::to_string(params.Int(i)));
			else if (kind == 'd')
				Seen.push_back("d" + std::to_string(params.Float(i)));
			else if (params.String(i) == nullptr)
				Seen.push_back("-");
			else
				Seen.push_back(std::string("s") + params.String(i));
		}
	}
} // namespace

// Test records: owned by the root class so that any class passes the class check.
TX_ACTOR_PROPERTY(TestPropZI, "testprop.zi", "ZI", "Object")
{
	Record(params, "si");
}
TX_ACTOR_PROPERTY(TestPropOptional, "testprop.optional", "Iii", "Object")
{
	Record(params, "iii");
}
TX_ACTOR_PROPERTY(TestPropColor, "testprop.color", "C_f", "Object")
{
	Record(params, "isd");
}
TX_ACTOR_PROPERTY(TestPropList, "testprop.list", "L", "Object")
{
	Record(params, params.Int(1) == 0 ? "ii" : "isssss");
}
TX_ACTOR_PROPERTY(TestPropDamage, "testprop.damage", "X", "Object")
{
	Record(params, "i-");
}
TX_ACTOR_PROPERTY(TestPropNone, "testprop.none", "0", "Object")
{
	Record(params, "");
}
TX_ACTOR_PROPERTY(TestPropThrows, "testprop.throws", "I", "Object")
{
	ThrowRecoverableError("value %d refused", params.Int(1));
}
TX_PROPERTY_HANDLER(TestPropInfo, "testprop.info", "S", "Object", PROPCAT_Info)
{
	Record(params, "s");
}
TX_ACTOR_PROPERTY(TestPropWeapon, "testprop.weapon", "I", "NoSuchOwnerClass")
{
	Record(params, "i");
}

namespace
{
	class PropertyTable : public ::testing::Test
	{
	protected:
		void SetUp() override { ObjTest::EnsureObjectModel(); }

		FPropertyOutcome Apply(const char *name, std::vector<FPropertyValue> values, bool decorate = false)
		{
			TDynArray<FPropertyValue> list;
			for (auto &v : values)
				list.Push(v);
			FDefinitionBag bag;
			bag.fromDecorate = decorate;
			Seen.clear();
			return ::ApplyActorProperty(name, nullptr, RUNTIME_CLASS(DObject), bag, list);
		}
		static FPropertyValue N(double v) { return FPropertyValue::Of(v); }
		static FPropertyValue T(const char *s) { return FPropertyValue::Of(s); }
	};
} // namespace

TEST_F(PropertyTable, PatternCheckNamesWhatIsWrong)
{
	struct Case
	{
		const char *pattern;
		const char *problem; // "" for a good pattern
	};
	const Case cases[] = {
	    {"0", ""},
	    {"ZF", ""},
	    {"S_i_i", ""},
	    {"ISsss", ""},
	    {"C_f", ""},
	    {"", "empty pattern"},
	    {"0I", "'0' must be the whole pattern"},
	    {"IQ", "unknown letter 'Q' at 1"},
	    {"I1", "unknown letter '1' at 1"},
	    {"_I", "'_' at 0 does not stand between two letters"},
	    {"I__I", "'_' at 2 does not stand between two letters"},
	    {"I_", "'_' at 1 does not stand between two letters"},
	    // A required letter may follow an optional one (an old form of one or three values).
	    {"IiI", ""},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(std::string(CheckPropertyPattern(c.pattern).GetText()), c.problem) << c.pattern;
	}
}

TEST_F(PropertyTable, EveryRecordIsSortedAndFoundIgnoringCase)
{
	const auto &records = ActorPropertyRecords();
	ASSERT_GE(records.Size(), 9u);
	for (unsigned i = 0; i < records.Size(); i++)
	{
		EXPECT_EQ(CheckPropertyPattern(records[i]->params).Length(), 0u) << records[i]->name;
		if (i > 0)
		{
			EXPECT_LT(strcasecmp(records[i - 1]->name, records[i]->name), 0);
		}
		std::string upper = records[i]->name;
		for (char &c : upper)
			c = char(toupper((unsigned char)c));
		EXPECT_EQ(FindProperty(upper.c_str()), records[i]) << upper;
	}
	EXPECT_EQ(FindProperty("testprop"), nullptr);
	EXPECT_EQ(FindProperty("testprop.zi.x"), nullptr);
	EXPECT_EQ(FindProperty(""), nullptr);
	// A second gathering (a restart) keeps the same array.
	EXPECT_EQ(InitActorProperties(), int(records.Size()));
}

TEST_F(PropertyTable, ValuesFillTheSlotsByPattern)
{
	struct Case
	{
		const char *name;
		std::vector<FPropertyValue> values;
		std::vector<std::string> slots;
	};
	const Case cases[] = {
	    // An optional leading text left out: an empty slot, the number goes to the next letter.
	    {"testprop.zi", {N(128)}, {"2", "-", "i128"}},
	    {"testprop.zi", {T("Fire"), N(128)}, {"2", "sFire", "i128"}},
	    // Integer letters truncate a floating value.
	    {"testprop.optional", {N(3.75)}, {"1", "i3"}},
	    {"testprop.optional", {N(1), N(2), N(3)}, {"3", "i1", "i2", "i3"}},
	    // A colour is (1, text); an optional value after it counts as a third slot.
	    {"testprop.color", {T("ff 00 00")}, {"2", "i1", "sff 00 00"}},
	    {"testprop.color", {T("red"), N(0.5)}, {"3", "i1", "sred", "d0.500000"}},
	    // A list of texts takes every remaining text; a number gives (0, number).
	    {"testprop.list", {T("a"), T("b"), N(7), T("c")}, {"4", "i1", "sa", "sb", "sc"}},
	    {"testprop.list", {N(5)}, {"2", "i0", "i5"}},
	    {"testprop.damage", {N(12)}, {"2", "i12", "-"}},
	    // A "0" pattern ignores its values.
	    {"testprop.none", {N(1), T("x")}, {"0"}},
	    {"testprop.none", {}, {"0"}},
	};
	for (const Case &c : cases)
	{
		auto r = Apply(c.name, c.values);
		EXPECT_EQ(int(r.Result), int(EPropertyResult::Applied)) << c.name << ": " << r.Message.GetText();
		EXPECT_EQ(Seen, c.slots) << c.name;
	}
}

TEST_F(PropertyTable, ValuesThatDoNotFitAreReportedAndTheHandlerIsNotCalled)
{
	struct Case
	{
		const char *name;
		std::vector<FPropertyValue> values;
		EPropertyResult result;
		const char *message;
	};
	const Case cases[] = {
	    {"testprop.optional", {}, EPropertyResult::Error, "testprop.optional: arguments missing"},
	    {"testprop.optional",
	     {N(1), N(2), N(3), N(4)},
	     EPropertyResult::Error,
	     "Too many values for 'testprop.optional'"},
	    {"testprop.zi", {T("Fire")}, EPropertyResult::Error, "Insufficient parameters for testprop.zi"},
	    {"testprop.zi", {T("Fire"), T("Ice")}, EPropertyResult::Error, "testprop.zi: a number is expected"},
	    {"testprop.color", {N(1)}, EPropertyResult::Error, "testprop.color: a text is expected"},
	    {"testprop.nosuch",
	     {N(1)},
	     EPropertyResult::Unknown,
	     "'testprop.nosuch' is an unknown actor property\n"},
	    // Information properties belong to DECORATE: KScript does not know them.
	    {"testprop.info",
	     {T("Doom")},
	     EPropertyResult::Unknown,
	     "'testprop.info' is an unknown actor property\n"},
	    {"testprop.weapon",
	     {N(1)},
	     EPropertyResult::WrongClass,
	     "'testprop.weapon' requires an actor of type 'NoSuchOwnerClass'\n"},
	    // A handler's recoverable error comes back as the message.
	    {"testprop.throws", {N(7)}, EPropertyResult::Error, "value 7 refused"},
	};
	for (const Case &c : cases)
	{
		auto r = Apply(c.name, c.values);
		EXPECT_EQ(int(r.Result), int(c.result)) << c.name;
		EXPECT_STREQ(r.Message.GetText(), c.message) << c.name;
		if (c.result != EPropertyResult::Applied)
		{
			EXPECT_TRUE(Seen.empty()) << c.name;
		}
	}
	auto r = Apply("testprop.info", {T("Doom")}, true);
	EXPECT_EQ(int(r.Result), int(EPropertyResult::Applied));
	EXPECT_EQ(Seen, (std::vector<std::string>{"1", "sDoom"}));
}
