// Tests of the dynamic-array natives, called through VMCall as compiled script code calls them,
// on TDynArray values of each element kind: growth of the capacity, insertion and deletion at
// the edges, filling, copy and move, PushV's type checks, the object write barrier, and the
// aborts that stand in for wrapped or oversized element counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/utility/dynarray.h"
#include "testscope.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "vmtest_abort.h"

namespace
{
	// The registry is started once for the whole suite, because the lookups below need the native
	// tables and the function objects that the records point to.
	class ArrayNatives : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { StartTestRegistry(); }
		static void TearDownTestSuite() { StopTestRegistry(); }
	};

	// Compares names without regard to case and returns the table's own entry, or null when the
	// kind lacks that method.
	const AFuncDesc *Record(const char *kind, const char *name)
	{
		std::string cls = std::string("FDynArray_") + kind;
		for (const AFuncDesc &d : NativeFunctionTable)
		{
			if (strcasecmp(d.ClassName, cls.c_str()) == 0 && strcasecmp(d.FuncName, name) == 0) return &d;
		}
		return nullptr;
	}

	VMFunction *Method(const char *kind, const char *name)
	{
		const AFuncDesc *d = Record(kind, name);
		EXPECT_NE(d, nullptr) << kind << "." << name;
		// VMPointer is the address of the slot that holds the function, so it is read here at the
		// time of the call.
		return d != nullptr ? *d->VMPointer : nullptr;
	}

	// Calls a method and returns its result (or -12345 when it reports none).
	int Call(const char *kind, const char *name, std::vector<VMValue> params)
	{
		int result = -12345;
		VMReturn ret(&result);
		// The array itself goes first in params as self. The count returned by VMCall tells
		// whether the method filled in a result, so a method without one yields the marker.
		int n = VMCall(Method(kind, name), params.data(), int(params.size()), &ret, 1);
		return n == 1 ? result : -12345;
	}

	// Builds the layout of a call with variable arguments: self, the values, and last a pointer to
	// one type byte per argument, self included. Pushing 1 and 2.9 passes array, 1, 2.9 and the
	// types pointer, int, float.
	int PushV(const char *kind, void *array, std::vector<VMValue> values, std::vector<uint8_t> types)
	{
		values.insert(values.begin(), VMValue(array));
		types.insert(types.begin(), uint8_t(REGT_POINTER));
		// Taken only after the insertion above, which may move the vector's storage. The pointer
		// stays good through the call because types lives until the function returns.
		values.push_back(VMValue(static_cast<const void *>(types.data())));
		int result = -12345;
		VMReturn ret(&result);
		VMCall(Method(kind, "PushV"), values.data(), int(values.size()), &ret, 1);
		return result;
	}

	std::vector<int> Ints(const TDynArray<int32_t> &a)
	{
		return std::vector<int>(a.begin(), a.end());
	}

	std::vector<std::string> Texts(const TDynArray<FString> &a)
	{
		std::vector<std::string> out;
		for (const FString &s : a)
			out.push_back(s.GetText());
		return out;
	}

	// Fills through the native Push, so the array has the capacity that scripts would get: 16
	// after the first element. Later checks of Most rely on that.
	TDynArray<int32_t> IntArray(std::initializer_list<int32_t> items)
	{
		TDynArray<int32_t> a;
		for (int v : items)
			Call("I32", "Push", {&a, v});
		return a;
	}

	const std::string TooLarge = "VM execution aborted: Requested array size ";
} // namespace

TEST_F(ArrayNatives, EveryKindRegistersItsMethodsAndSize)
{
	int functions = 0;
	for (const AFuncDesc &d : NativeFunctionTable)
	{
		if (strncasecmp(d.ClassName, "FDynArray_", 10) != 0) continue;
		++functions;
		// All but PushV also have their direct-call form.
		EXPECT_EQ(d.DirectNative == nullptr, strcasecmp(d.FuncName, "PushV") == 0)
		    << d.ClassName << "." << d.FuncName;
	}
	// A total over all kinds, so adding or removing a method or a kind changes it.
	EXPECT_EQ(functions, 114);

	int fields = 0;
	for (const FieldDesc &f : NativeFieldTable)
	{
		if (strncasecmp(f.ClassName, "ADynArray_", 10) != 0) continue;
		++fields;
		EXPECT_STREQ(f.FieldName, "Size");
		// One offset is expected for each element kind, so the position of Count must not depend
		// on the element type.
		EXPECT_EQ(f.FieldOffset, offsetof(TDynArray<int>, Count));
		EXPECT_EQ(f.FieldSize, 4u);
	}
	EXPECT_EQ(fields, 8);
}

TEST_F(ArrayNatives, NullSelfAbortsInEveryWrapper)
{
	const std::string message =
	    "VM execution aborted: tried to read from address zero. In function parameter \"self\"";
	uint8_t types[4] = {REGT_POINTER, REGT_INT, REGT_INT, REGT_INT};
	for (const AFuncDesc &d : NativeFunctionTable)
	{
		if (strncasecmp(d.ClassName, "FDynArray_", 10) != 0) continue;
		// Null arguments fill the places of the widest call, with the type list last as PushV
		// wants it. The expected message names self, so that check has to come before any
		// complaint about the others.
		VMValue params[4] = {VMValue(nullptr), VMValue(nullptr), VMValue(nullptr),
		                     VMValue(static_cast<const void *>(types))};
		int result = 0;
		VMReturn ret(&result);
		EXPECT_EQ(AbortOf([&] { VMCall(*d.VMPointer, params, 4, &ret, 1); }), message)
		    << d.ClassName << "." << d.FuncName;
	}
}

TEST_F(ArrayNatives, CapacityGrowsByHalf)
{
	TDynArray<int32_t> a;
	EXPECT_EQ(Call("I32", "Push", {&a, 7}), 0);
	EXPECT_EQ(Call("I32", "Max", {&a}), 16);
	std::vector<int> capacities = {16};
	// Ends with 122 elements, one more than 121, to force the last step. Each step adds half,
	// rounded down: 81 + 40 is 121 and 121 + 60 is 181.
	for (int i = 1; i < 122; ++i)
	{
		EXPECT_EQ(Call("I32", "Push", {&a, i}), i);
		if (int(a.Most) != capacities.back()) capacities.push_back(int(a.Most));
	}
	EXPECT_EQ(capacities, (std::vector<int>{16, 24, 36, 54, 81, 121, 181}));

	// A need above one and a half times the capacity is taken as it is.
	TDynArray<double> d;
	Call("F64", "Grow", {&d, 20});
	EXPECT_EQ(d.Most, 20u);
	EXPECT_EQ(d.Count, 0u);
	// 21 is one more than the capacity, but half as much again, 30, is larger and wins.
	Call("F64", "Grow", {&d, 21});
	EXPECT_EQ(d.Most, 30u);
	Call("F64", "Grow", {&d, 5}); // enough room already
	EXPECT_EQ(d.Most, 30u);
}

TEST_F(ArrayNatives, PopAndClearKeepTheStorage)
{
	TDynArray<int32_t> a;
	// Popping an empty array returns 0 and must leave Count at 0; counting down would wrap the
	// unsigned value.
	EXPECT_EQ(Call("I32", "Pop", {&a}), 0);
	EXPECT_EQ(a.Count, 0u);
	EXPECT_EQ(a.Most, 0u);
	Call("I32", "Push", {&a, 1});
	EXPECT_EQ(Call("I32", "Pop", {&a}), 1);
	EXPECT_EQ(a.Count, 0u);
	EXPECT_EQ(a.Most, 16u);

	TDynArray<FString> s;
	FString x = "x";
	Call("String", "Push", {&s, &x});
	Call("String", "Push", {&s, &x});
	Call("String", "Clear", {&s});
	EXPECT_EQ(s.Count, 0u);
	EXPECT_EQ(Call("String", "Max", {&s}), 16);
}

TEST_F(ArrayNatives, Delete)
{
	// A start at or past the end deletes nothing, and a count reaching past the end is clipped.
	// Negative counts behave as if the end were computed unsigned: from 0, -1 gives a huge end and
	// clears the array; from 1 it wraps to 0 and deletes nothing; from 2 the lowest int gives
	// 0x80000002 and cuts off the tail.
	struct Case
	{
		std::vector<int> Start;
		unsigned Index;
		int Count;
		std::vector<int> Result;
	} cases[] = {
	    {{1, 2, 3, 4, 5}, 5, 1, {1, 2, 3, 4, 5}},
	    {{1, 2, 3, 4, 5}, 3, 100, {1, 2, 3}},
	    {{1, 2, 3, 4, 5}, 1, 0, {1, 2, 3, 4, 5}},
	    {{1, 2, 3, 4, 5}, 1, -1, {1, 2, 3, 4, 5}},
	    {{1, 2, 3, 4, 5}, 0, -1, {}},
	    {{1, 2, 3, 4}, 1, 2, {1, 4}},
	    {{1, 2, 3, 4}, 3, 1, {1, 2, 3}},
	    {{1, 2, 3, 4}, 0xFFFFFFFF, 1, {1, 2, 3, 4}},
	    {{1, 2, 3, 4}, 2, -2147483647 - 1, {1, 2}},
	};
	for (const Case &c : cases)
	{
		TDynArray<int32_t> a;
		for (int v : c.Start)
			a.Push(v);
		unsigned most = a.Most;
		Call("I32", "Delete", {&a, int(c.Index), c.Count});
		EXPECT_EQ(Ints(a), c.Result) << c.Index << ", " << c.Count;
		// Deleting never gives storage back.
		EXPECT_EQ(a.Most, most);
	}

	TDynArray<FString> s;
	for (const char *t : {"a", "b", "c", "d"})
		s.Push(FString(t));
	// The strings behind the gap have to move up intact while the two removed ones are released.
	Call("String", "Delete", {&s, 1, 2});
	EXPECT_EQ(Texts(s), (std::vector<std::string>{"a", "d"}));
}

TEST_F(ArrayNatives, InsertInsideAndPastTheEnd)
{
	// An index past the end is allowed: inserting at 5 into two elements fills 2 to 4 with zeros
	// and makes the count 6.
	struct Case
	{
		unsigned Index;
		std::vector<int> Result;
	} cases[] = {
	    {0, {9, 1, 2}},
	    {1, {1, 9, 2}},
	    {2, {1, 2, 9}},
	    {5, {1, 2, 0, 0, 0, 9}},
	};
	for (const Case &c : cases)
	{
		TDynArray<int32_t> a = IntArray({1, 2});
		Call("I32", "Insert", {&a, int(c.Index), 9});
		EXPECT_EQ(Ints(a), c.Result) << c.Index;
	}

	TDynArray<FString> s;
	FString a = "a", b = "b", x = "x";
	Call("String", "Push", {&s, &a});
	Call("String", "Push", {&s, &b});
	// The skipped places must become real empty strings, since they are read, shifted and
	// destroyed like any others.
	Call("String", "Insert", {&s, 5, &x});
	EXPECT_EQ(Texts(s), (std::vector<std::string>{"a", "b", "", "", "", "x"}));
	Call("String", "Insert", {&s, 0, &x});
	EXPECT_EQ(Texts(s), (std::vector<std::string>{"x", "a", "b", "", "", "", "x"}));

	TDynArray<void *> p;
	int target;
	Call("Ptr", "Insert", {&p, 2, &target});
	ASSERT_EQ(p.Count, 3u);
	EXPECT_EQ(p[0], nullptr);
	EXPECT_EQ(p[1], nullptr);
	EXPECT_EQ(p[2], &target);

	TDynArray<int8_t> i8;
	// Only the low byte is kept: 0x1FF is stored as 0xFF, which reads as -1 in a signed byte,
	// hence the cast in the check.
	Call("I8", "Insert", {&i8, 1, 0x1FF});
	EXPECT_EQ(i8.Count, 2u);
	EXPECT_EQ(i8[0], 0);
	EXPECT_EQ(uint8_t(i8[1]), 0xFF);
}

TEST_F(ArrayNatives, ElementsOfTheArrayItselfAreCopiedSafely)
{
	// Each push below reallocates the storage the argument lives in.
	TDynArray<FString> s;
	FString first = "first";
	Call("String", "Push", {&s, &first});
	// If the capacity steps are those seen for I32, 16, 24, 36 and 54, then pushes 17, 25 and 37
	// move the storage while the argument still refers to the old block. The value has to be
	// copied before that block goes.
	for (int i = 1; i < 40; ++i)
		Call("String", "Push", {&s, &s[0]});
	ASSERT_EQ(s.Count, 40u);
	EXPECT_STREQ(s[39].GetText(), "first");

	// Inserting at the front shifts the very element passed as the value, so it has to be saved
	// before the shift.
	Call("String", "Insert", {&s, 0, &s[39]});
	EXPECT_STREQ(s[0].GetText(), "first");
	// The array has 41 elements here, so this both enlarges the storage and fills places 41 to 99
	// with empty strings, with the source again inside the array.
	Call("String", "Insert", {&s, 100, &s[3]});
	EXPECT_STREQ(s[100].GetText(), "first");
	EXPECT_STREQ(s[99].GetText(), "");
}

TEST_F(ArrayNatives, ReserveAndResizeFill)
{
	TDynArray<int32_t> a = IntArray({1, 2, 3, 4, 5});
	// Reserve returns the old count, the index of the first added element.
	EXPECT_EQ(Call("I32", "Reserve", {&a, 3}), 5);
	EXPECT_EQ(a.Count, 8u);

	TDynArray<DObject *> o;
	o.Resize(5);
	for (auto &e : o)
		e = reinterpret_cast<DObject *>(uintptr_t(0x1000)); // never dereferenced
	// Garbage in the spare storage must not show through.
	o.Grow(20);
	// Fills the unused places with a pattern, so that Reserve passes only if it writes nulls
	// itself and does not rely on fresh memory being zero.
	memset(static_cast<void *>(o.Array + o.Count), 0xAB, sizeof(DObject *) * (o.Most - o.Count));
	EXPECT_EQ(Call("Obj", "Reserve", {&o, 3}), 5);
	ASSERT_EQ(o.Count, 8u);
	for (unsigned i = 5; i < 8; ++i)
		EXPECT_EQ(o[i], nullptr);
	o.Clear();

	TDynArray<FString> s;
	FString full = "full";
	for (int i = 0; i < 5; ++i)
		Call("String", "Push", {&s, &full});
	EXPECT_EQ(Call("String", "Reserve", {&s, 3}), 5);
	EXPECT_EQ(Texts(s), (std::vector<std::string>{"full", "full", "full", "full", "full", "", "", ""}));
	// Reserving nothing is a cheap way to read the count; no element is added.
	EXPECT_EQ(Call("String", "Reserve", {&s, 0}), 8);

	TDynArray<double> d;
	d.Push(1.5);
	d.Push(2.5);
	d.Push(3.5);
	d.Push(4.5);
	// Elements 4 to 9 are new and must be 0.0, while going down to 2 below leaves the capacity
	// alone.
	Call("F64", "Resize", {&d, 10});
	ASSERT_EQ(d.Count, 10u);
	for (unsigned i = 4; i < 10; ++i)
		EXPECT_EQ(d[i], 0.0);
	unsigned most = d.Most;
	Call("F64", "Resize", {&d, 2});
	EXPECT_EQ(d.Count, 2u);
	EXPECT_EQ(d.Most, most);

	// Dropped strings are released (the leak check sees it) and new ones are empty.
	Call("String", "Resize", {&s, 2});
	EXPECT_EQ(Texts(s), (std::vector<std::string>{"full", "full"}));
	Call("String", "Resize", {&s, 4});
	EXPECT_EQ(Texts(s), (std::vector<std::string>{"full", "full", "", ""}));
}

TEST_F(ArrayNatives, FindComparesAsTheKindStores)
{
	TDynArray<int32_t> empty;
	// A value that is not found gives the count, which is 0 for an empty array. Callers therefore
	// have to compare the result with the size and not with -1.
	EXPECT_EQ(Call("I32", "Find", {&empty, 3}), 0);
	TDynArray<int32_t> a = IntArray({4, 7, 7, 9});
	EXPECT_EQ(Call("I32", "Find", {&a, 7}), 1);
	EXPECT_EQ(Call("I32", "Find", {&a, 5}), 4);

	TDynArray<int8_t> i8;
	EXPECT_EQ(Call("I8", "Push", {&i8, 257}), 0);
	EXPECT_EQ(i8[0], 1);
	// The sought value is narrowed as a stored one is: 257 becomes 1 in a byte, so 257 and 1 find
	// the same element.
	EXPECT_EQ(Call("I8", "Find", {&i8, 257}), 0);
	EXPECT_EQ(Call("I8", "Find", {&i8, 1}), 0);
	TDynArray<int16_t> i16;
	Call("I16", "Push", {&i16, 65537});
	EXPECT_EQ(i16[0], 1);
	EXPECT_EQ(Call("I16", "Find", {&i16, 65537}), 0);

	for (const char *kind : {"F32", "F64"})
	{
		TDynArray<double> storage; // large enough for either element type
		void *arr = &storage;
		Call(kind, "Push", {arr, NAN});
		Call(kind, "Push", {arr, -0.0});
		Call(kind, "Push", {arr, 0.1});
		// NaN is not equal to itself, so it is missed and the count 3 comes back. Negative zero
		// equals 0.0 and is found at 1. For F32 the sought 0.1 has to be rounded to float first,
		// or it would not equal the stored value.
		EXPECT_EQ(Call(kind, "Find", {arr, NAN}), 3) << kind;
		EXPECT_EQ(Call(kind, "Find", {arr, 0.0}), 1) << kind;
		EXPECT_EQ(Call(kind, "Find", {arr, 0.1}), 2) << kind;
		Call(kind, "Clear", {arr});
	}
	TDynArray<float> f;
	Call("F32", "Push", {&f, 0.1});
	EXPECT_EQ(f[0], 0.1f);

	TDynArray<FString> s;
	FString upper = "ABC", lower = "abc";
	Call("String", "Push", {&s, &upper});
	// Comparison is case-sensitive, so the answer is the count, 1.
	EXPECT_EQ(Call("String", "Find", {&s, &lower}), 1);
	EXPECT_EQ(Call("String", "Find", {&s, &upper}), 0);

	TDynArray<void *> p;
	int x, y;
	Call("Ptr", "Push", {&p, &x});
	EXPECT_EQ(Call("Ptr", "Find", {&p, &y}), 1);
	EXPECT_EQ(Call("Ptr", "Find", {&p, &x}), 0);
}

TEST_F(ArrayNatives, ShrinkToFit)
{
	TDynArray<int32_t> a = IntArray({1, 2, 3});
	Call("I32", "ShrinkToFit", {&a});
	EXPECT_EQ(a.Most, 3u);
	EXPECT_EQ(Ints(a), (std::vector<int>{1, 2, 3}));
	void *storage = a.Array;
	Call("I32", "ShrinkToFit", {&a}); // Count == Most: nothing happens
	EXPECT_EQ(a.Array, storage);
	Call("I32", "Clear", {&a});
	// With no elements left the block is freed altogether and Array becomes null.
	Call("I32", "ShrinkToFit", {&a});
	EXPECT_EQ(a.Most, 0u);
	EXPECT_EQ(a.Array, nullptr);
}

TEST_F(ArrayNatives, CopyMoveAppend)
{
	TDynArray<int32_t> src = IntArray({1, 2, 3});
	TDynArray<int32_t> dst = IntArray({9});
	Call("I32", "Copy", {&dst, &src});
	EXPECT_EQ(Ints(dst), (std::vector<int>{1, 2, 3}));
	// Copy takes just the room it needs, whereas the source keeps its 16.
	EXPECT_EQ(dst.Most, 3u);
	EXPECT_EQ(src.Most, 16u);
	Call("I32", "Copy", {&dst, &dst});
	EXPECT_EQ(Ints(dst), (std::vector<int>{1, 2, 3}));
	TDynArray<int32_t> none;
	// Copying an empty array also gives up the old storage, unlike Clear.
	Call("I32", "Copy", {&dst, &none});
	EXPECT_EQ(dst.Count, 0u);
	EXPECT_EQ(dst.Most, 0u);
	EXPECT_EQ(dst.Array, nullptr);

	TDynArray<int32_t> a = IntArray({5});
	void *storage = src.Array;
	// Move hands the block over, so the address and the capacity travel with it and the source is
	// left empty.
	Call("I32", "Move", {&a, &src});
	EXPECT_EQ(Ints(a), (std::vector<int>{1, 2, 3}));
	EXPECT_EQ(a.Most, 16u);
	EXPECT_EQ(a.Array, storage);
	EXPECT_EQ(src.Count, 0u);
	EXPECT_EQ(src.Most, 0u);
	EXPECT_EQ(src.Array, nullptr);
	// Moving an array onto itself empties it, while copying onto itself above changes nothing.
	Call("I32", "Move", {&a, &a});
	EXPECT_EQ(a.Count, 0u);
	EXPECT_EQ(a.Most, 0u);
	EXPECT_EQ(a.Array, nullptr);

	TDynArray<FString> s, t;
	FString ta = "a", tb = "b", tc = "c";
	Call("String", "Push", {&s, &ta});
	Call("String", "Push", {&s, &tb});
	Call("String", "Push", {&t, &tc});
	Call("String", "Append", {&s, &t});
	EXPECT_EQ(Texts(s), (std::vector<std::string>{"a", "b", "c"}));
	EXPECT_EQ(Texts(t), (std::vector<std::string>{"c"}));
	Call("String", "Delete", {&s, 2, 1});
	// The number of elements to add has to be fixed before the first is added, as Count grows
	// during the work. Two strings become four.
	Call("String", "Append", {&s, &s});
	EXPECT_EQ(Texts(s), (std::vector<std::string>{"a", "b", "a", "b"}));
	TDynArray<FString> nothing;
	Call("String", "Append", {&s, &nothing});
	EXPECT_EQ(s.Count, 4u);
	// The old strings of the destination are released by Copy and Move.
	Call("String", "Copy", {&t, &s});
	EXPECT_EQ(Texts(t), (std::vector<std::string>{"a", "b", "a", "b"}));
	Call("String", "Move", {&t, &nothing});
	EXPECT_EQ(t.Count, 0u);
	Call("String", "Move", {&s, &s});
	EXPECT_EQ(s.Count, 0u);
}

TEST_F(ArrayNatives, PushV)
{
	TDynArray<int32_t> a;
	// Floats are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. The result is the index of the
	// last element pushed.
	EXPECT_EQ(PushV("I32", &a, {VMValue(1), VMValue(2.9), VMValue(-2.9)}, {REGT_INT, REGT_FLOAT, REGT_FLOAT}),
	          2);
	EXPECT_EQ(Ints(a), (std::vector<int>{1, 2, -2}));
	TDynArray<int32_t> none;
	// With no values on an empty array there is no last index, so the result is -1.
	EXPECT_EQ(PushV("I32", &none, {}, {}), -1);

	FString text = "x";
	TDynArray<int32_t> b;
	EXPECT_EQ(AbortOf(
	              [&] {
		              PushV("I32", &b, {VMValue(1), VMValue(&text)}, {REGT_INT, REGT_STRING});
	              }),
	          "VM execution aborted: Invalid parameter in pushv, int expected");
	// Types are checked value by value as they are pushed: what came before the wrong one stays in
	// the array.
	EXPECT_EQ(Ints(b), (std::vector<int>{1}));

	TDynArray<FString> s;
	FString y = "y";
	EXPECT_EQ(PushV("String", &s, {VMValue(&text), VMValue(&y)}, {REGT_STRING, REGT_STRING}), 1);
	EXPECT_EQ(Texts(s), (std::vector<std::string>{"x", "y"}));
	EXPECT_EQ(AbortOf(
	              [&] {
		              PushV("String", &s, {VMValue(&text), VMValue(3)}, {REGT_STRING, REGT_INT});
	              }),
	          "VM execution aborted: Invalid parameter in pushv, string expected");
	EXPECT_EQ(Texts(s), (std::vector<std::string>{"x", "y", "x"}));
}

TEST_F(ArrayNatives, OversizedCountsAbortAndChangeNothing)
{
	// Each argument, added to the one element present, asks for far more than an array may hold.
	// -1 arrives as 4294967295 and would wrap to a small count in 32-bit arithmetic.
	struct Case
	{
		const char *Name;
		std::vector<int> Args;
	} cases[] = {
	    {"Reserve", {-1}}, {"Reserve", {0x7FFFFFFF}},      {"Grow", {-1}},   {"Grow", {0x7FFFFFFF}},
	    {"Resize", {-1}},  {"Resize", {int(0x80000000u)}}, {"Insert", {-1}}, {"Insert", {0x7FFFFFFF}},
	};
	// Runs each case on a one-element array of the kind; value is the kind's Insert value.
	auto check = [&](const char *kind, auto &array, VMValue value)
	{
		for (const Case &c : cases)
		{
			// Emptying and releasing the storage gives each case the same start, so the capacity
			// of 16 checked below comes from this one Push.
			array.Clear();
			array.ShrinkToFit();
			Call(kind, "Push", {&array, value});
			std::vector<VMValue> params = {&array, c.Args[0]};
			if (strcmp(c.Name, "Insert") == 0) params.push_back(value);
			std::string text =
			    AbortOf([&] { VMCall(Method(kind, c.Name), params.data(), int(params.size()), nullptr, 0); });
			// Only the beginning is compared, since the number in the message differs from case to
			// case.
			EXPECT_EQ(text.substr(0, TooLarge.size()), TooLarge) << kind << "." << c.Name << " " << c.Args[0];
			EXPECT_EQ(array.Count, 1u) << kind << "." << c.Name;
			EXPECT_EQ(array.Most, 16u) << kind << "." << c.Name;
		}
	};
	TDynArray<int32_t> ints;
	check("I32", ints, VMValue(1));
	TDynArray<FString> strings;
	FString v = "v";
	check("String", strings, VMValue(&v));
	TDynArray<DObject *> objects;
	check("Obj", objects, VMValue(nullptr));

	TDynArray<int32_t> a = IntArray({1});
	// 1 + 4294967295 must be reported as 4294967296, which shows that the sum is formed in more
	// than 32 bits.
	EXPECT_EQ(AbortOf([&] { Call("I32", "Reserve", {&a, -1}); }), TooLarge + "4294967296 is too large.");
}

TEST_F(ArrayNatives, DirectCallsShareTheOperations)
{
	using PushFunc = unsigned (*)(TDynArray<int32_t> *, int);
	using DeleteFunc = void (*)(TDynArray<int32_t> *, unsigned, int);
	using FindStringFunc = unsigned (*)(TDynArray<FString> *, const FString &);
	// DirectNative carries no signature, so each cast has to match the real function exactly; a
	// changed parameter list would still compile here.
	auto push = reinterpret_cast<PushFunc>(Record("I32", "Push")->DirectNative);
	auto del = reinterpret_cast<DeleteFunc>(Record("I32", "Delete")->DirectNative);
	auto find = reinterpret_cast<FindStringFunc>(Record("String", "Find")->DirectNative);
	TDynArray<int32_t> a;
	EXPECT_EQ(push(&a, 4), 0u);
	EXPECT_EQ(push(&a, 5), 1u);
	// Same rule as in the Delete table: -1 from index 0 clears the array.
	del(&a, 0, -1);
	EXPECT_EQ(a.Count, 0u);
	TDynArray<FString> s = {FString("p"), FString("q")};
	EXPECT_EQ(find(&s, FString("q")), 1u);
}

TEST_F(ArrayNatives, ObjectsEnteringDuringPropagationTurnGray)
{
	DObject *first = RUNTIME_CLASS(DObject)->CreateNew();
	DObject *second = RUNTIME_CLASS(DObject)->CreateNew();
	ASSERT_TRUE(GC::IsWhite(first));
	ASSERT_TRUE(GC::IsWhite(second));

	// Flags, state and gray list are saved because the test only pretends that a collection is
	// under way. Leaving any of them changed would mislead the next real collection.
	const uint32_t firstFlags = first->ObjectFlags, secondFlags = second->ObjectFlags;
	TDynArray<DObject *> src, dst;
	const int savedState = GC::State;
	DObject *const savedGray = GC::Gray;
	// The test expects white objects to lose that colour on entering an array in this phase;
	// otherwise a collector already past the array could take them for garbage.
	GC::State = GC::GCS_Propagate;
	Call("Obj", "Push", {&src, first});
	EXPECT_FALSE(GC::IsWhite(first));
	// Leaves nulls at 1 and 2, which the Find for null and the barrier checks below rely on.
	Call("Obj", "Insert", {&src, 3, second});
	EXPECT_FALSE(GC::IsWhite(second));
	GC::State = savedState;
	GC::Gray = savedGray;
	first->ObjectFlags = firstFlags;
	second->ObjectFlags = secondFlags;
	EXPECT_EQ(src.Count, 4u);
	EXPECT_EQ(Call("Obj", "Find", {&src, second}), 3);
	EXPECT_EQ(Call("Obj", "Find", {&src, nullptr}), 1);

	// Null elements are skipped by the barrier of Copy, Append and Move.
	Call("Obj", "Copy", {&dst, &src});
	// Four elements copied and four appended make 8; the Move that follows replaces them all with
	// the 4 of src.
	Call("Obj", "Append", {&dst, &src});
	EXPECT_EQ(dst.Count, 8u);
	Call("Obj", "Move", {&dst, &src});
	EXPECT_EQ(dst.Count, 4u);
	first->Destroy();
	second->Destroy();
}
