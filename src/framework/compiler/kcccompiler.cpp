// The semantic pass's frame: collection of the tree's declarations into work records, mixin
// expansion, the positioned reporters and the phase driver.
#include "framework/compiler/kcccompiler.h"

#include <cstdarg>
#include <cstring>
#include <memory>

#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/compiler/kscriptparse.h"
#include "framework/utility/printf.h"
#include "framework/utility/sourcelocation.h"
#include "framework/scriptruntime/objects/types.h"

namespace
{
	// Class mixins are the only kind the language has.
	const char *MixinKindText(int kind)
	{
		return kind == 0 ? "class" : "unknown";
	}

	// The flags must equal DF_Extension exactly; a node with any further qualifier is handled as a
	// new definition.
	bool IsExtension(const StructNode *node)
	{
		return node->QualifierFlags == DF_Extension;
	}

	// A deep copy of the member ring of a mixin for one class: the phases write into the records
	// below the members too (resolved types, converted bodies, defaults), so two classes using one
	// mixin must not share any node.
	SyntaxNode *CopyMixinMembers(SyntaxTree &tree, SyntaxNode *members)
	{
		return tree.CopyNode(members, true);
	}
} // namespace

// Collects in two passes over the top-level ring, a circular list that ends when it is back at its
// head. Mixins go first, so a class may use one defined further down. The second pass files
// classes, structs, enumerations and constants for the phases that Compile runs.
KCCCompiler::KCCCompiler(SyntaxTree &tree, PSymbolTable *declaredNames, PSymbolTable *fileNamespace,
                         int sourceLump, const ScriptVersion &version)
    : LanguageVersion(version), DeclaredNames(declaredNames), FileNamespace(fileNamespace), Tree(&tree),
      SourceLump(sourceLump)
{
	// Errors found while collecting count towards the result of Compile, which does not reset the
	// counter.
	ScriptErrorCount = 0;
	ScriptWarningCount = 0;

	SyntaxNode *top = tree.TopNode;
	if (top == nullptr) return;

	SyntaxNode *node = top;
	do
	{
		if (node->Kind == NK_MixinDef)
		{
			auto *mixin = static_cast<MixinDefNode *>(node);
			// A second mixin of the same name is reported and left out, so look-ups keep finding
			// the first.
			if (PSymbolTreeNode *sym = DeclareName(mixin->Name, mixin, DeclaredNames, false))
				AddMixin(mixin, sym);
		}
		node = node->Next;
	} while (node != top);

	EnumNode *currentEnum = nullptr;
	node = top;
	do
	{
		switch (node->Kind)
		{
		case NK_Class:
		{
			auto *cls = static_cast<ClassNode *>(node);
			// An extension adds to an entry that exists already, so its name is not declared
			// again.
			if (IsExtension(cls))
				CollectClass(cls, nullptr);
			else if (PSymbolTreeNode *sym = DeclareName(cls->Name, cls, DeclaredNames, false))
				CollectClass(cls, sym);
			break;
		}
		case NK_Struct:
		{
			auto *st = static_cast<StructNode *>(node);
			if (IsExtension(st))
				CollectStruct(st, nullptr, nullptr);
			else if (PSymbolTreeNode *sym = DeclareName(st->Name, st, DeclaredNames, false))
				CollectStruct(st, sym, nullptr);
			break;
		}
		case NK_Enum:
		{
			auto *en = static_cast<EnumNode *>(node);
			if (DeclareName(en->Name, en, DeclaredNames, false) != nullptr)
			{
				// DeclaredNames holds the tree node for the redefinition check, while the type
				// itself goes into the file's namespace at once, before any phase runs.
				PEnum *type = NewEnum(en->Name, FileNamespace);
				FileNamespace->AddSymbol(new PSymbolType(en->Name, type));
				currentEnum = en;
			}
			break;
		}
		case NK_EnumTerm:
			// Constants belong to the enumeration that was opened last. In the sequence Enum, A,
			// B, EnumTerm, C, the constants A and B get it as owner and C gets null.
			currentEnum = nullptr;
			break;
		case NK_ConstantDef:
		{
			auto *cd = static_cast<ConstantDefNode *>(node);
			if (DeclareName(cd->Name, cd, DeclaredNames, false) != nullptr)
			{
				NamespaceConstants.Push(cd);
				cd->OwnerEnum = currentEnum;
			}
			break;
		}
		default:
			break;
		}
		node = node->Next;
	} while (node != top);
}

// The entries belong to the compiler; the syntax nodes they point to are not deleted here.
KCCCompiler::~KCCCompiler()
{
	for (StructEntry *entry : StructEntries)
		delete entry;
	for (ClassEntry *entry : ClassEntries)
		delete entry;
	for (MixinEntry *entry : MixinEntries)
		delete entry;
}

// Builds the coloured position prefix and the caller's message separately, because the message
// comes with its own argument list. Raising the error count is what makes KScript_CompileAllLumps
// stop after this lump.
void KCCCompiler::Report(const SyntaxNode *node, bool error, const char *format, va_list args)
{
	FString text;
	text.Format("\034%c%s, line %d: ", error ? 'G' : 'I',
	            node->FileName != nullptr ? node->FileName->GetText() : "", node->Line);
	FString body;
	body.VFormat(format, args);
	text += body;
	text += "\n";
	PrintString(PRINT_DEFAULT, text.GetText());
	if (error)
		ScriptErrorCount++;
	else
		ScriptWarningCount++;
}

void KCCCompiler::Error(const SyntaxNode *node, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	Report(node, true, format, args);
	va_end(args);
}

void KCCCompiler::Warn(const SyntaxNode *node, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	Report(node, false, format, args);
	va_end(args);
}

// Returns null for a duplicate, and callers then leave the new declaration out. A duplicate counts
// as two errors, one for each message. The callers in this file pass false for searchparents, so
// only the given table is checked.
PSymbolTreeNode *KCCCompiler::DeclareName(FName name, SyntaxNode *node, PSymbolTable *table,
                                          bool searchparents)
{
	PSymbol *existing = table->FindSymbol(name, searchparents);
	if (existing != nullptr)
	{
		Error(node, "Attempt to redefine '%s'", name.GetChars());
		auto *tn = existing->IsKindOf(RUNTIME_CLASS(PSymbolTreeNode))
		               ? static_cast<PSymbolTreeNode *>(existing)
		               : nullptr;
		// Without a tree node the earlier symbol has no position to show, so the new node's
		// position is used again.
		if (tn != nullptr && tn->Node != nullptr)
			Error(tn->Node, " Original definition is here");
		else
			Error(node, " Original definition is here");
		return nullptr;
	}
	auto *sym = new PSymbolTreeNode(name, node);
	table->AddSymbol(sym);
	return sym;
}

void KCCCompiler::AddMixin(MixinDefNode *definition, PSymbolTreeNode *symbol)
{
	auto *entry = new MixinEntry;
	entry->Definition = definition;
	entry->NameSymbol = symbol;
	MixinEntries.Push(entry);
}

// Null always comes with an error already reported, so the caller need not add one. The first
// entry of the name decides: a wrong kind ends the search.
MixinDefNode *KCCCompiler::LookupMixin(MixinStmtNode *statement, int kind)
{
	for (MixinEntry *entry : MixinEntries)
	{
		if (entry->Definition->Name != statement->MixinName) continue;
		if (entry->Definition->MixinKind != kind)
		{
			Error(statement, "Mixin %s is a %s mixin cannot be used here.", statement->MixinName.GetChars(),
			      MixinKindText(entry->Definition->MixinKind));
			return nullptr;
		}
		return entry->Definition;
	}
	Error(statement, "Mixin %s does not exist.", statement->MixinName.GetChars());
	return nullptr;
}

// The members that struct and class bodies share: enumerations with their constants, fields,
// functions, static arrays and flag definitions. False for any other kind.
bool KCCCompiler::CollectMember(StructEntry *entry, SyntaxNode *member, EnumNode *&currentEnum,
                                TDynArray<FlagDefNode *> &flagDefs)
{
	// currentEnum is a reference to the caller's variable, which carries the open enumeration from
	// one member to the next. The flag list is a parameter because structs and classes keep theirs
	// in different lists.
	switch (member->Kind)
	{
	case NK_Enum:
	{
		auto *en = static_cast<EnumNode *>(member);
		if (DeclareName(en->Name, en, &entry->MemberNames, false) != nullptr)
		{
			entry->EnumList.Push(en);
			currentEnum = en;
		}
		return true;
	}
	case NK_ConstantDef:
	{
		auto *cd = static_cast<ConstantDefNode *>(member);
		if (DeclareName(cd->Name, cd, &entry->MemberNames, false) != nullptr)
		{
			entry->ConstantList.Push(cd);
			cd->OwnerEnum = currentEnum;
		}
		return true;
	}
	case NK_EnumTerm:
		currentEnum = nullptr;
		return true;
	// Fields and functions are queued without declaring their names, so a clash between them is
	// not reported in this step.
	case NK_VarDeclarator:
		entry->FieldList.Push(static_cast<VarDeclaratorNode *>(member));
		return true;
	case NK_FuncDeclarator:
		entry->FunctionList.Push(static_cast<FuncDeclaratorNode *>(member));
		return true;
	case NK_StaticArray:
	{
		auto *sa = static_cast<StaticArrayNode *>(member);
		if (DeclareName(sa->ArrayName, sa, &entry->MemberNames, false) != nullptr)
			entry->StaticArrayList.Push(sa);
		return true;
	}
	case NK_FlagDef:
		flagDefs.Push(static_cast<FlagDefNode *>(member));
		return true;
	default:
		// Lets CollectClass try the kinds that only classes accept; CollectStruct ignores the
		// result.
		return false;
	}
}

void KCCCompiler::CollectStruct(StructNode *node, PSymbolTreeNode *symbol, ClassNode *enclosing)
{
	StructEntry *entry = nullptr;
	// An extension reuses the entry of the original, including its MemberNames, so a constant or
	// enumeration that repeats one of the original's names is reported as a redefinition. Only
	// entries collected so far are searched, so the struct must come before its extension.
	if (IsExtension(node))
	{
		for (StructEntry *existing : StructEntries)
		{
			if (existing->Definition->Name == node->Name)
			{
				entry = existing;
				break;
			}
		}
		if (entry == nullptr)
		{
			Error(node, "Struct %s cannot be found in the current translation unit.", node->Name.GetChars());
			return;
		}
	}
	else
	{
		entry = new StructEntry;
		entry->Definition = node;
		entry->EnclosingClassNode = enclosing;
		entry->NameSymbol = symbol;
		StructEntries.Push(entry);
	}

	SyntaxNode *members = node->Members;
	if (members == nullptr) return;
	EnumNode *currentEnum = nullptr;
	SyntaxNode *member = members;
	do
	{
		// Anything else, a struct nested in a struct among them, is not a struct member.
		CollectMember(entry, member, currentEnum, entry->StructFlagDefList);
		member = member->Next;
	} while (member != members);
}

// Replaces each mixin statement in the class's member ring with a copy of the mixin's members, in
// the same place, so the order of members is kept.
void KCCCompiler::ExpandMixins(ClassNode *node, bool &failed)
{
	failed = false;
	if (node->Members == nullptr) return;

	// The statements are gathered first because the splicing below changes the ring that this loop
	// walks.
	TDynArray<MixinStmtNode *> statements;
	SyntaxNode *member = node->Members;
	do
	{
		if (member->Kind == NK_MixinStmt) statements.Push(static_cast<MixinStmtNode *>(member));
		member = member->Next;
	} while (member != node->Members);

	for (MixinStmtNode *statement : statements)
	{
		MixinDefNode *mixin = LookupMixin(statement, 0);
		if (mixin == nullptr)
		{
			// Carries on with the other statements, so that one run reports every mixin that
			// cannot be used.
			failed = true;
			continue;
		}
		// Read only now, since an earlier statement's splice may have changed the neighbours.
		SyntaxNode *prev = statement->Prev;
		SyntaxNode *next = statement->Next;
		bool only = next == statement;
		bool wasFirst = node->Members == statement;
		if (mixin->Members == nullptr)
		{
			// An empty mixin just removes its statement. If that was the whole ring, the class is
			// left with no members.
			if (only)
			{
				node->Members = nullptr;
				continue;
			}
			prev->Next = next;
			next->Prev = prev;
			if (wasFirst) node->Members = next;
			continue;
		}
		SyntaxNode *copy = CopyMixinMembers(*Tree, mixin->Members);
		if (only)
		{
			node->Members = copy;
			continue;
		}
		// The head's Prev is the last node of the copied ring. With members A, M, B and a copy X,
		// Y, the four links below turn the ring into A, X, Y, B. If M was the head, Members must
		// move to X, as M is no longer in the ring.
		SyntaxNode *copyLast = copy->Prev;
		prev->Next = copy;
		copy->Prev = prev;
		copyLast->Next = next;
		next->Prev = copyLast;
		if (wasFirst) node->Members = copy;
	}
}

void KCCCompiler::CollectClass(ClassNode *node, PSymbolTreeNode *symbol)
{
	ClassEntry *entry = nullptr;
	if (IsExtension(node))
	{
		// Only classes collected so far are searched, so a class must come before its extensions.
		for (ClassEntry *existing : ClassEntries)
		{
			if (existing->Definition->Name == node->Name)
			{
				entry = existing;
				break;
			}
		}
		if (entry == nullptr)
		{
			Error(node, "Class %s cannot be found in the current translation unit.", node->Name.GetChars());
			return;
		}
	}
	else
	{
		entry = new ClassEntry;
		entry->Definition = node;
		entry->ClassDefinition = node;
		entry->NameSymbol = symbol;
		ClassEntries.Push(entry);
	}

	bool failed;
	ExpandMixins(node, failed);
	// After a failed mixin none of the members of this body are collected, though the class entry
	// itself stays in the list.
	if (failed || node->Members == nullptr) return;

	EnumNode *currentEnum = nullptr;
	SyntaxNode *members = node->Members;
	SyntaxNode *member = members;
	do
	{
		if (CollectMember(entry, member, currentEnum, entry->FlagDefList))
		{
			member = member->Next;
			continue;
		}
		switch (member->Kind)
		{
		case NK_Struct:
		{
			auto *st = static_cast<StructNode *>(member);
			if (PSymbolTreeNode *sym = DeclareName(st->Name, st, &entry->MemberNames, false))
			{
				if (st->QualifierFlags & DF_Native)
				{
					Error(st, "Cannot define native structs inside classes");
					// Cleared after the error, so that the struct goes on as an ordinary one.
					st->QualifierFlags &= ~uint32_t(DF_Native);
				}
				// ClassDefinition is the original class even when this body is an extension, so a
				// struct nested in an extension belongs to the original.
				CollectStruct(st, sym, entry->ClassDefinition);
			}
			break;
		}
		case NK_States:
			entry->StateList.Push(static_cast<StatesNode *>(member));
			break;
		case NK_Default:
			entry->DefaultList.Push(static_cast<DefaultNode *>(member));
			break;
		case NK_Property:
			entry->PropertyList.Push(static_cast<PropertyNode *>(member));
			break;
		case NK_MixinStmt:
			// Statements in the class's own body are gone by now. One that came in with a mixin's
			// copied members is not expanded and ends up here.
			Error(member, "Internal mixin error.");
			break;
		default:
			break;
		}
		member = member->Next;
	} while (member != members);
}

bool KCCCompiler::FromBaseArchive() const
{
	// A negative lump number means no lump, so it is ruled out before the look-up.
	return SourceLump >= 0 && fileSystem.GetLumpFileIndex(SourceLump) == 0;
}

int KCCCompiler::CheckActionKeyword(FuncDeclaratorNode *, uint32_t &, int, StructEntry *)
{
	return -1;
}

bool KCCCompiler::PrepareClass(PClassInfo *)
{
	return false;
}

void KCCCompiler::SetImplicitArgs(TDynArray<PType *> *args, TDynArray<uint32_t> *argflags,
                                  TDynArray<FName> *argnames, PContainerType *cls, uint32_t funcflags, int)
{
	// Function flag 0x2: a method; 0x10: a const method, whose self is read-only.
	if (!(funcflags & 0x2)) return;
	// With flags 0x2 self is a writable pointer, with 0x12 a read-only one, and with 0x10 alone
	// nothing is added. Each array may be null; those given grow together, so self has a matching
	// entry in each. It must precede the declared parameters, as FxSelf::Emit expects it in
	// pointer register 0.
	if (args != nullptr) args->Push(NewPointer(cls, (funcflags & 0x10) != 0));
	if (argflags != nullptr) argflags->Push(0x1010);
	if (argnames != nullptr) argnames->Push(FName("self"));
}

void KCCCompiler::InitDefaults()
{
	for (ClassEntry *entry : ClassEntries)
	{
		auto *type = static_cast<PClassType *>(entry->ClassDefinition->CompiledType);
		// Skips classes without a type or class info, and a root class, which has no parent.
		if (type != nullptr && type->ClassInfo != nullptr && type->ClassInfo->ParentClass != nullptr)
			type->ClassInfo->BuildSpecialInits();
	}
}

int KCCCompiler::Compile()
{
	// The order matters: InitDefaults reads the compiled type of each class, which collection does
	// not set. An error does not skip the later phases, so one run can report errors from all of
	// them.
	CreateClassTypes();
	CreateStructTypes();
	CompileAllConstants();
	CompileAllFields();
	InitDefaults();
	InitFunctions();
	return ScriptErrorCount;
}

int KScript_CompileAllLumps(KCCCompilerFactory make)
{
	ScriptErrorCount = 0;
	ScriptWarningCount = 0;
	int count = 0;
	// Keeps the search position between calls of FindLump, so each pass of the loop finds the next
	// lump.
	int lastLump = 0;
	int lump;
	while ((lump = fileSystem.FindLump("KSCRIPT", &lastLump)) != -1)
	{
		// Every lump gets its own tree and table of declared names, so a name declared in one lump
		// is no redefinition in another.
		SyntaxTree tree;
		PNamespace *space = KScript_ParseLumps(lump, &tree);
		PSymbolTable declared;
		int errors;
		{
			// A compiler starts both counters afresh; the warnings of earlier lumps add up.
			const int warnings = ScriptWarningCount;
			std::unique_ptr<KCCCompiler> compiler(
			    make != nullptr
			        ? make(tree, &declared, &space->Symbols, lump, tree.LanguageVersion)
			        : new KCCCompiler(tree, &declared, &space->Symbols, lump, tree.LanguageVersion));
			// With 3 warnings from earlier lumps and 2 reported while collecting this one, the
			// counter stands at 5 before Compile adds its own.
			ScriptWarningCount += warnings;
			errors = compiler->Compile();
		}
		FString path = fileSystem.GetLumpFullPath(lump);
		// The first lump with errors ends the whole run. The error figure is for this lump alone,
		// while the warning figure is the running total. The compiler is already destroyed here,
		// as its block has ended.
		if (errors > 0)
		{
			ThrowRecoverableError("%d errors, %d warnings while compiling %s", errors, ScriptWarningCount,
			                      path.GetText());
		}
		if (ScriptWarningCount > 0)
			Printf("\034I"
			       "%d warnings while compiling %s\n",
			       ScriptWarningCount, path.GetText());
		count++;
	}
	return count;
}
