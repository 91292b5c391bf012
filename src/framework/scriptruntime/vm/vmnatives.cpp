// The native tables: InitNativeTables turns every "areg" record into its VMNativeFunction and
// sorts copies of the function and field records, which the compiler and the container types
// then search by class and member name. Also the look-ups of script functions by name.
#include "framework/scriptruntime/vm/vmnatives.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/memarena.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"

// Both tables hold copies of the registered records, ordered by class name without its prefix
// letter and then by member name, ignoring case. The look-ups are binary searches that return
// pointers into these arrays, so adding or reordering records breaks the search order and can
// leave earlier results dangling.
TDynArray<AFuncDesc> NativeFunctionTable;
TDynArray<FieldDesc> NativeFieldTable;

// Has to run on a record before InitNativeTables, which copies both DirectNative and the record
// itself; a later call on the registered record would reach neither copy.
bool SetNativeDirectCall(AFuncDesc *desc, void *direct, const char *signature, void *machine)
{
	desc->DirectNative = direct;
	desc->DirectSignature = direct != nullptr ? signature : nullptr;
	// A machine entry exists only together with a signature. With a signature but a null machine,
	// direct itself becomes the entry; with a null direct, both signature and machine are dropped.
	desc->MachineEntry = desc->DirectSignature != nullptr ? (machine != nullptr ? machine : direct) : nullptr;
	return true;
}

namespace
{
	// The record's class name without its kind prefix; the empty name of a global stays empty.
	const char *ScriptClassName(const char *recordname)
	{
		// "AActor" gives "Actor". The test keeps an empty name from being stepped past its
		// terminator.
		return recordname[0] != 0 ? recordname + 1 : recordname;
	}

	template <class Record>
	int CompareRecord(const char *classname, const char *membername, const Record &rec, const char *recmember)
	{
		// Only the record's side is stripped here, so classname must come in without its prefix
		// letter.
		int cmp = strcasecmp(classname, ScriptClassName(rec.ClassName));
		if (cmp == 0)
		{
			cmp = strcasecmp(membername, recmember);
		}
		return cmp;
	}

	template <class Record>
	bool RecordLess(const Record &a, const char *amember, const Record &b, const char *bmember)
	{
		// Sorting goes through the same comparison as SearchTable, which keeps the two orders
		// identical.
		return CompareRecord(ScriptClassName(a.ClassName), amember, b, bmember) < 0;
	}

	template <class Record, class MemberOf>
	Record *SearchTable(TDynArray<Record> &table, const char *classname, const char *membername,
	                    MemberOf member)
	{
		int lo = 0;
		// Signed, so that an empty table gives -1 and the loop never runs.
		int hi = int(table.Size()) - 1;
		while (lo <= hi)
		{
			const int mid = (lo + hi) / 2;
			const int cmp = CompareRecord(classname, membername, table[mid], member(table[mid]));
			if (cmp == 0)
			{
				return &table[mid];
			}
			if (cmp > 0)
			{
				lo = mid + 1;
			}
			else
			{
				hi = mid - 1;
			}
		}
		return nullptr;
	}

	void WriteFontPointer(FSerializer &ar, const char *key, const void *addr)
	{
		// addr is the address of the pointer variable, not of the font. Writing works on a local
		// copy because the slot is const, while reading fills the slot directly.
		FFont *font = *static_cast<FFont *const *>(addr);
		Serialize(ar, key, font, nullptr);
	}

	bool ReadFontPointer(FSerializer &ar, const char *key, void *addr)
	{
		Serialize(ar, key, *static_cast<FFont **>(addr), nullptr);
		return true;
	}
} // namespace

void InitNativeTables()
{
	// Fonts are engine objects that scripts hold by pointer; a saved pointer is the font's name.
	PStruct *fontstruct = NewStruct("Font", nullptr, true);
	fontstruct->Size = 104;
	fontstruct->Align = 8;
	NewPointer(fontstruct, false)->SetHandlers(WriteFontPointer, ReadFontPointer);

	NativeFunctionTable.Clear();
	AutoSegs::ActionFunctons.ForEach<AFuncDesc>(
	    [](AFuncDesc *afunc)
	    {
		    const char *classname = ScriptClassName(afunc->ClassName);
		    auto func = new VMNativeFunction(afunc->Function, FName(afunc->FuncName));
		    func->VarFlags = VARF_Native;
		    *afunc->VMPointer = func;

		    FString qualified;
		    qualified.Format("%s.%s", classname, afunc->FuncName);
		    // The copy is taken before the same buffer grows: "Actor.Foo" is kept here, then
		    // "Actor.Foo [Native]" below. A global has an empty class part, giving ".Foo".
		    func->QualifiedName = ClassDataAllocator.CopyString(qualified.GetText());
		    qualified.AppendFormat(" [Native]");
		    func->PrintableName = ClassDataAllocator.CopyString(qualified.GetText());
		    func->DirectCall = afunc->DirectNative;
		    NativeFunctionTable.Push(*afunc);
	    });
	NativeFunctionTable.ShrinkToFit();
	std::sort(NativeFunctionTable.begin(), NativeFunctionTable.end(),
	          [](const AFuncDesc &a, const AFuncDesc &b)
	          { return RecordLess(a, a.FuncName, b, b.FuncName); });

	NativeFieldTable.Clear();
	AutoSegs::ClassFields.ForEach<FieldDesc>([](FieldDesc *field) { NativeFieldTable.Push(*field); });
	NativeFieldTable.ShrinkToFit();
	std::sort(NativeFieldTable.begin(), NativeFieldTable.end(),
	          [](const FieldDesc &a, const FieldDesc &b)
	          { return RecordLess(a, a.FieldName, b, b.FieldName); });
}

// A null class finds nothing here, unlike in FindNativeField, where it selects the globals.
AFuncDesc *FindNativeFunction(PContainerType *cls, const char *name)
{
	if (cls == nullptr || name == nullptr)
	{
		return nullptr;
	}
	return SearchTable(NativeFunctionTable, cls->TypeName.GetChars(), name,
	                   [](const AFuncDesc &rec) { return rec.FuncName; });
}

FieldDesc *FindNativeField(PContainerType *cls, const char *name)
{
	if (name == nullptr)
	{
		return nullptr;
	}
	// The empty name matches the records whose own class name is empty.
	const char *classname = cls != nullptr ? cls->TypeName.GetChars() : "";
	return SearchTable(NativeFieldTable, classname, name, [](const FieldDesc &rec) { return rec.FieldName; });
}

VMFunction *FindFunctionByQualifiedName(const char *name)
{
	const char *point = strchr(name, '.');
	if (point == nullptr)
	{
		return nullptr;
	}
	// Splits at the first point: "Actor.Foo" looks up class "Actor" and then function "Foo". Any
	// further points stay in the function name.
	FName clsname(name, size_t(point - name), true);
	PClassInfo *cls = clsname == NAME_None ? nullptr : PClassInfo::FindClass(clsname);
	if (cls == nullptr)
	{
		return nullptr;
	}
	return cls->FindFunctionByName(point + 1);
}
