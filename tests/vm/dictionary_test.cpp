// Tests of Dictionary and DictionaryIterator through their natives (called with VMCall): the JSON
// text in both directions with its errors, insert/look-up/remove, iteration and what an iterator
// does when its dictionary changes under it, and the savegame form.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "framework/scriptruntime/vm/dictionary.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/utility/engineerrors.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "testscope.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmnatives.h"

namespace
{
	// The static helpers turn each native into an ordinary C++ call: they pack the arguments into
	// VMValues, run VMCall, and let a VMReturn write the result into a local. The tests therefore
	// go through the same argument and result passing as a script, and look at Map, Dict or State
	// directly only to check what a native left behind. The registry is started once for the whole
	// suite, not once per test.
	class DictionaryNatives : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { StartTestRegistry(); }
		static void TearDownTestSuite() { StopTestRegistry(); }

		// "Class.Method" as the records spell it, the kind letter left out.
		static VMFunction *Native(const char *name)
		{
			// Splits at the first point and puts an underscore before the class: "Dictionary.At"
			// is looked up as class "_Dictionary" and method "At".
			std::string qualified = name;
			size_t point = qualified.find('.');
			std::string cls = "_" + qualified.substr(0, point), method = qualified.substr(point + 1);
			for (const AFuncDesc &desc : NativeFunctionTable)
			{
				// With std::string on the left, both comparisons go by text, not by pointer.
				if (cls == desc.ClassName && method == desc.FuncName && desc.VMPointer != nullptr)
				{
					// The record holds the address of the native's pointer variable, so one more
					// dereference gives the function itself.
					return *desc.VMPointer;
				}
			}
			// ADD_FAILURE marks the test as failed but does not leave it, so the unknown name is
			// in the log before the null result is used.
			ADD_FAILURE() << "no native " << name;
			return nullptr;
		}

		static Dictionary *Create()
		{
			// Starts null, so a native that wrote no result would show up in the callers' null
			// checks.
			void *result = nullptr;
			VMReturn ret(&result);
			VMCall(Native("Dictionary.Create"), nullptr, 0, &ret, 1);
			return static_cast<Dictionary *>(result);
		}
		static Dictionary *FromString(const char *text)
		{
			// The VMValue holds the address of this string, so the string has to live until VMCall
			// returns.
			FString str = text;
			VMValue param(&str);
			void *result = nullptr;
			VMReturn ret(&result);
			VMCall(Native("Dictionary.FromString"), &param, 1, &ret, 1);
			return static_cast<Dictionary *>(result);
		}
		static std::string ToString(Dictionary *dict)
		{
			VMValue param(static_cast<const void *>(dict));
			FString result;
			VMReturn ret(&result);
			VMCall(Native("Dictionary.ToString"), &param, 1, &ret, 1);
			return result.GetText();
		}
		static void Insert(Dictionary *dict, const char *key, const char *value)
		{
			FString k = key, v = value;
			VMValue params[3] = {VMValue(static_cast<const void *>(dict)), VMValue(&k), VMValue(&v)};
			// Insert gives nothing back, hence no VMReturn and a result count of 0.
			VMCall(Native("Dictionary.Insert"), params, 3, nullptr, 0);
		}
		static std::string At(Dictionary *dict, const char *key)
		{
			FString k = key;
			VMValue params[2] = {VMValue(static_cast<const void *>(dict)), VMValue(&k)};
			// The preset text tells a native that wrote nothing ("unset") from one that answered
			// with the empty string, which is what At gives for a key it does not find.
			FString result = "unset";
			VMReturn ret(&result);
			VMCall(Native("Dictionary.At"), params, 2, &ret, 1);
			return result.GetText();
		}
		static void Remove(Dictionary *dict, const char *key)
		{
			FString k = key;
			VMValue params[2] = {VMValue(static_cast<const void *>(dict)), VMValue(&k)};
			VMCall(Native("Dictionary.Remove"), params, 2, nullptr, 0);
		}
		static DictionaryIterator *Iterate(Dictionary *dict)
		{
			VMValue param(static_cast<const void *>(dict));
			void *result = nullptr;
			VMReturn ret(&result);
			VMCall(Native("DictionaryIterator.Create"), &param, 1, &ret, 1);
			return static_cast<DictionaryIterator *>(result);
		}
		static bool Next(DictionaryIterator *it)
		{
			VMValue param(static_cast<const void *>(it));
			// Anything but 0 reads as true, so a result left unwritten at -1 would break the
			// tests' EXPECT_FALSE checks instead of passing as the end of the walk.
			int result = -1;
			VMReturn ret(&result);
			VMCall(Native("DictionaryIterator.Next"), &param, 1, &ret, 1);
			return result != 0;
		}
		// Key and Value differ only in the native they name, so both come through here. The
		// "unset" preset works as in At, since "" is the proper answer when there is no current
		// pair.
		static std::string IterString(DictionaryIterator *it, const char *which)
		{
			VMValue param(static_cast<const void *>(it));
			FString result = "unset";
			VMReturn ret(&result);
			VMCall(Native(which), &param, 1, &ret, 1);
			return result.GetText();
		}
		static std::string Key(DictionaryIterator *it) { return IterString(it, "DictionaryIterator.Key"); }
		static std::string Value(DictionaryIterator *it)
		{
			return IterString(it, "DictionaryIterator.Value");
		}

		// Only CRecoverableError is turned into text; another kind of exception passes through and
		// fails the test. "(no error)" equals none of the expected messages, so a call that
		// wrongly succeeds fails the comparison too.
		static std::string RecoverableText(const std::function<void()> &call)
		{
			try
			{
				call();
			}
			catch (const CRecoverableError &err)
			{
				return err.what();
			}
			return "(no error)";
		}
	};
} // namespace

TEST_F(DictionaryNatives, ClassesRegisterUnderTheirScriptNames)
{
	ASSERT_NE(RUNTIME_CLASS(Dictionary), nullptr);
	EXPECT_EQ(PClassInfo::FindClass(FName("Dictionary")), RUNTIME_CLASS(Dictionary));
	EXPECT_EQ(PClassInfo::FindClass(FName("DictionaryIterator")), RUNTIME_CLASS(DictionaryIterator));
	EXPECT_EQ(RUNTIME_CLASS(Dictionary)->ParentClass, RUNTIME_CLASS(DObject));
	EXPECT_EQ(RUNTIME_CLASS(DictionaryIterator)->ParentClass, RUNTIME_CLASS(DObject));
	// Made by class, as the registry would, a dictionary is usable at once.
	auto *made = static_cast<Dictionary *>(RUNTIME_CLASS(Dictionary)->CreateNew());
	ASSERT_NE(made, nullptr);
	Insert(made, "k", "v");
	EXPECT_EQ(ToString(made), R"({"k":"v"})");
	auto *it = static_cast<DictionaryIterator *>(RUNTIME_CLASS(DictionaryIterator)->CreateNew());
	// Made by class, the iterator never saw a dictionary: it has no state, and Next must cope with
	// that by reporting the end.
	EXPECT_EQ(it->State, nullptr);
	EXPECT_FALSE(Next(it));
}

TEST_F(DictionaryNatives, ToStringIsCompactJson)
{
	// No case has more than one entry, so the expected text does not depend on the order of the
	// map's nodes. The last case has one backslash and one line break in memory; the text form
	// writes each as a two-character escape.
	const struct
	{
		std::vector<std::pair<const char *, const char *>> Entries;
		const char *Text;
	} cases[] = {
	    {{}, "{}"},
	    {{{"k", "v"}}, R"({"k":"v"})"},
	    {{{"k", "say \"hi\""}}, R"({"k":"say \"hi\""})"},
	    {{{"back\\slash", "line\nbreak"}}, R"({"back\\slash":"line\nbreak"})"},
	};
	for (const auto &c : cases)
	{
		Dictionary *dict = Create();
		ASSERT_NE(dict, nullptr);
		EXPECT_EQ(dict->GetClass(), RUNTIME_CLASS(Dictionary));
		for (const auto &[key, value] : c.Entries)
			Insert(dict, key, value);
		EXPECT_EQ(ToString(dict), c.Text);
	}
}

TEST_F(DictionaryNatives, FromStringRoundTripsAndKeepsTheLastDuplicate)
{
	// The text "null" gives a null pointer without an error, whereas empty text gives a dictionary
	// with no entries.
	EXPECT_EQ(FromString("null"), nullptr);

	Dictionary *empty = FromString("");
	ASSERT_NE(empty, nullptr);
	EXPECT_EQ(empty->Map.CountUsed(), 0u);

	Dictionary *dup = FromString(R"({"a":"1","a":"2"})");
	EXPECT_EQ(At(dup, "a"), "2");
	// A count of 1 shows that the second "a" replaced the first value and did not add a second
	// node.
	EXPECT_EQ(dup->Map.CountUsed(), 1u);

	// Byte-order mark skipped, escapes decoded, bytes kept as they are.
	Dictionary *bom = FromString("\xEF\xBB\xBF{\"q\":\"a\\\"b\",\"u\":\"\xC3\xA9\"}");
	// The JSON text holds a, backslash, quote, b; the backslash belongs to the escape and is gone
	// after reading.
	EXPECT_EQ(At(bom, "q"), "a\"b");
	EXPECT_EQ(At(bom, "u"), "\xC3\xA9");

	// Reading the text back gives the same entries (their node order may differ).
	Dictionary *round = FromString(ToString(bom).c_str());
	EXPECT_EQ(round->Map.CountUsed(), 2u);
	EXPECT_EQ(At(round, "q"), "a\"b");
	EXPECT_EQ(At(round, "u"), "\xC3\xA9");
}

TEST_F(DictionaryNatives, FromStringRejectsWhatIsNotAnObjectOfStrings)
{
	// The first three are objects with a value that is not a string, even if, as in the second, a
	// good entry comes first. The others are not one complete object: another JSON type, no JSON
	// at all, text after the closing brace, or no closing brace.
	const struct
	{
		const char *Text;
		const char *Error;
	} cases[] = {
	    {R"({"a":1})", "Dictionary value is expected to be a JSON string."},
	    {R"({"a":"x","b":null})", "Dictionary value is expected to be a JSON string."},
	    {R"({"a":{"b":"c"}})", "Dictionary value is expected to be a JSON string."},
	    {"[1]", "Dictionary is expected to be a JSON object."},
	    {"\"text\"", "Dictionary is expected to be a JSON object."},
	    {"not json", "Dictionary is expected to be a JSON object."},
	    {R"({"a":"b"} trailing)", "Dictionary is expected to be a JSON object."},
	    {R"({"a":"b")", "Dictionary is expected to be a JSON object."},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(RecoverableText([&] { FromString(c.Text); }), c.Error) << c.Text;
	}
}

TEST_F(DictionaryNatives, InsertAtRemove)
{
	Dictionary *dict = Create();
	EXPECT_EQ(At(dict, "missing"), "");
	Insert(dict, "a", "lower");
	Insert(dict, "A", "upper");
	EXPECT_EQ(At(dict, "a"), "lower");
	EXPECT_EQ(At(dict, "A"), "upper");
	Insert(dict, "a", "replaced");
	EXPECT_EQ(At(dict, "a"), "replaced");
	// Two nodes, "a" and "A": neither the look-up of "missing" nor the replacement of "a" added
	// one, and keys differ by case.
	EXPECT_EQ(dict->Map.CountUsed(), 2u);

	Remove(dict, "nothing");
	EXPECT_EQ(dict->Map.CountUsed(), 2u);
	Remove(dict, "A");
	EXPECT_EQ(At(dict, "A"), "");
	EXPECT_EQ(At(dict, "a"), "replaced");

	// Growing through several doublings keeps every entry.
	for (int i = 0; i < 200; ++i)
		Insert(dict, std::to_string(i).c_str(), std::to_string(i * 3).c_str());
	// Checked only after all the inserts, so an entry lost in a later growth is noticed. The
	// values differ from their keys, as key 7 must give "21".
	for (int i = 0; i < 200; ++i)
		EXPECT_EQ(At(dict, std::to_string(i).c_str()), std::to_string(i * 3));
}

TEST_F(DictionaryNatives, NullSelfAborts)
{
	// Only natives with a self parameter are listed. Create and FromString make an object, and the
	// iterator's Create accepts a null dictionary.
	const char *natives[] = {"Dictionary.ToString",     "Dictionary.Insert",       "Dictionary.At",
	                         "Dictionary.Remove",       "DictionaryIterator.Next", "DictionaryIterator.Key",
	                         "DictionaryIterator.Value"};
	FString dummy = "x";
	for (const char *name : natives)
	{
		// One argument list serves all seven natives. Only the first value, the null self,
		// matters, because the abort has to come before the others are used.
		VMValue params[3] = {VMValue(nullptr), VMValue(&dummy), VMValue(&dummy)};
		try
		{
			VMCall(Native(name), params, 3, nullptr, 0);
			ADD_FAILURE() << name << " did not abort";
		}
		catch (const CVMAbortException &err)
		{
			EXPECT_NE(std::string(err.what()).find("In function parameter \"self\""), std::string::npos)
			    << name;
		}
	}
}

TEST_F(DictionaryNatives, IteratorWalksEveryEntryOnce)
{
	Dictionary *dict = Create();
	// Made while the dictionary is empty: there is no current pair before the first Next, and Next
	// finds none.
	DictionaryIterator *fresh = Iterate(dict);
	EXPECT_EQ(Key(fresh), "");
	EXPECT_EQ(Value(fresh), "");
	EXPECT_FALSE(Next(fresh));

	for (int i = 0; i < 20; ++i)
		Insert(dict, ("key" + std::to_string(i)).c_str(), ("v" + std::to_string(i)).c_str());
	DictionaryIterator *it = Iterate(dict);
	std::set<std::string> seen;
	std::string order;
	int steps = 0;
	std::string last;
	while (Next(it))
	{
		++steps;
		last = Key(it);
		// Cutting the three letters of "key" leaves the number, so "key7" must come with "v7": key
		// and value belong to the same node.
		EXPECT_EQ("v" + last.substr(3), Value(it));
		seen.insert(last);
		// Builds the JSON text in the order of the walk, to be compared with ToString below once
		// the last comma is cut off. The keys and values need no escapes.
		order += "\"" + last + "\":\"" + Value(it) + "\",";
	}
	EXPECT_EQ(steps, 20);
	// 20 steps and 20 different keys together mean that no entry was skipped or visited twice.
	EXPECT_EQ(seen.size(), 20u);
	EXPECT_FALSE(Next(it));
	EXPECT_EQ(Key(it), last); // the last pair found stays current

	// Node order is the text form's order too.
	EXPECT_EQ(ToString(dict), "{" + order.substr(0, order.size() - 1) + "}");

	// An iterator over no dictionary is at its end at once.
	DictionaryIterator *none = Iterate(nullptr);
	EXPECT_FALSE(Next(none));
	EXPECT_EQ(Key(none), "");
}

TEST_F(DictionaryNatives, IteratorStopsWhenTheDictionaryChanges)
{
	Dictionary *dict = Create();
	for (int i = 0; i < 8; ++i)
		Insert(dict, std::to_string(i).c_str(), "x");

	// Replacing values during a walk moves nothing, so the walk goes on.
	DictionaryIterator *it = Iterate(dict);
	int steps = 0;
	while (Next(it))
	{
		// The key exists already, so only its value changes. Key returns a copy, which lives until
		// Insert is done.
		Insert(dict, Key(it).c_str(), "y");
		++steps;
	}
	EXPECT_EQ(steps, 8);
	EXPECT_EQ(At(dict, "3"), "y");

	// Adding enough keys to rebuild the node array ends the walk instead of reading old nodes.
	it = Iterate(dict);
	// The iterator must stand on a pair first; otherwise the empty Key and Value below would prove
	// nothing about dropping the current pair.
	ASSERT_TRUE(Next(it));
	for (int i = 100; i < 200; ++i)
		Insert(dict, std::to_string(i).c_str(), "z");
	EXPECT_EQ(Key(it), "");
	EXPECT_EQ(Value(it), "");
	EXPECT_FALSE(Next(it));
	EXPECT_FALSE(Next(it));

	it = Iterate(dict);
	ASSERT_TRUE(Next(it));
	// Removing the very entry the iterator stands on has to end the walk as well, so its key is
	// copied before the removal.
	std::string current = Key(it);
	Remove(dict, current.c_str());
	EXPECT_EQ(Key(it), "");
	EXPECT_FALSE(Next(it));

	// A new iterator walks the changed dictionary normally.
	it = Iterate(dict);
	steps = 0;
	while (Next(it))
		++steps;
	// Eight keys, plus 100 added, less the one removed: 107 steps.
	EXPECT_EQ(unsigned(steps), dict->Map.CountUsed());
}

namespace
{
	// The test's root: the iterator alone, so the dictionary is reachable only through it.
	DObject *RootIterator = nullptr;
	// Called by the collector while it marks. The test does not unregister it, so RootIterator has
	// to be null whenever there is nothing to keep.
	void MarkRootIterator()
	{
		if (RootIterator != nullptr) GC::Mark(&RootIterator);
	}
} // namespace

TEST_F(DictionaryNatives, IteratorKeepsItsDictionaryAlive)
{
	GC::AddMarkerFunc(&MarkRootIterator);
	Dictionary *dict = Create();
	Insert(dict, "kept", "alive");
	DictionaryIterator *it = Iterate(dict);
	RootIterator = it;
	GC::FullGC();
	GC::FullGC();
	ASSERT_EQ(it->Dict, dict);
	EXPECT_FALSE(dict->IsDestroyed());
	ASSERT_TRUE(Next(it));
	EXPECT_EQ(Value(it), "alive");

	// A destroyed dictionary is dropped from the iterator by the collector; the walk then ends.
	dict->Destroy();
	// Destroy alone does not clear the iterator's pointer as far as this test relies on it; the
	// check of Dict comes after a collection.
	GC::FullGC();
	EXPECT_EQ(it->Dict, nullptr);
	EXPECT_FALSE(Next(it));
	EXPECT_EQ(Key(it), "");
	// Leaves the marker with nothing to mark, so that collections in later tests do not reach this
	// test's iterator.
	RootIterator = nullptr;
}

TEST_F(DictionaryNatives, SavegameKeepsEntriesAndIdentity)
{
	Dictionary *dict = Create();
	Insert(dict, "name", "value \"quoted\"");
	Insert(dict, "other", "2");

	FString saved;
	{
		FSerializer arc;
		ASSERT_TRUE(arc.OpenWriter(false));
		dict->Serialize(arc);
		unsigned length = 0;
		const char *text = arc.GetOutput(&length);
		// The output is copied with its length while the serializer that produced it still exists;
		// the text is used after this block.
		saved = FString(text, length);
	}
	EXPECT_NE(strstr(saved.GetText(), "\"dictionary\":"), nullptr) << saved.GetText();

	Dictionary *target = Create();
	Insert(target, "stale", "gone");
	// Begun before the load, so that the test can see what a load does to a walk in progress.
	DictionaryIterator *it = Iterate(target);
	{
		FSerializer arc;
		ASSERT_TRUE(arc.OpenReader(saved.GetText(), saved.Length()));
		target->Serialize(arc);
		arc.Close();
	}
	EXPECT_EQ(At(target, "name"), "value \"quoted\"");
	EXPECT_EQ(At(target, "other"), "2");
	// Loading replaces the contents and does not merge them, so the entry from before is gone.
	EXPECT_EQ(At(target, "stale"), "");
	// Its contents were replaced in place: a walk begun before the load stops.
	EXPECT_FALSE(Next(it));

	// An absent member reads as an empty dictionary.
	{
		FSerializer arc;
		ASSERT_TRUE(arc.OpenReader("{}", 2));
		target->Serialize(arc);
		arc.Close();
	}
	EXPECT_EQ(target->Map.CountUsed(), 0u);
}

TEST_F(DictionaryNatives, SavegameErrorsAreRecoverable)
{
	// The member is a string that itself holds JSON text, hence the escaped quotes in the last
	// case. Unlike in FromString, the inner text "null" is an error here: the object being loaded
	// already exists and cannot become null.
	const struct
	{
		const char *Text;
		const char *Error;
	} cases[] = {
	    {R"({"dictionary":"null"})", "Dictionary is expected to be a JSON object."},
	    {R"({"dictionary":"[1]"})", "Dictionary is expected to be a JSON object."},
	    {R"({"dictionary":"{\"a\":2}"})", "Dictionary value is expected to be a JSON string."},
	};
	for (const auto &c : cases)
	{
		Dictionary *target = Create();
		Insert(target, "k", "v");
		EXPECT_EQ(RecoverableText(
		              [&]
		              {
			              FSerializer arc;
			              // A failed ASSERT leaves only the lambda. RecoverableText then gives
			              // "(no error)", so the outer comparison fails as well.
			              ASSERT_TRUE(arc.OpenReader(c.Text, strlen(c.Text)));
			              target->Serialize(arc);
		              }),
		          c.Error)
		    << c.Text;
	}

	// Iterators have no savegame form: writing one raises an error that names its class.
	DictionaryIterator *it = Iterate(Create());
	EXPECT_EQ(RecoverableText(
	              [&]
	              {
		              FSerializer arc;
		              ASSERT_TRUE(arc.OpenWriter(false));
		              it->Serialize(arc);
	              }),
	          "Attempt to save pointer to unhandled type DictionaryIterator");
}
