// The compiler's expression tree: the typed constant value and the expression list that the
// DECORATE readers share, the constant node, the loop base, the pointer and prototype
// compatibility rules, and the conversion, cast and operator nodes (conversions.h, operators.h).
// The node base, the compile context and the emitted-value descriptor live beside the VM's
// function builder (vmbuilder.h), whose build queue resolves and emits the trees.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmbuilder.h"

class PClassInfo;
class PSymbol;

// A compile-time constant: its type and a payload read by the type's register type.
struct FTypedValue
{
	PType *Type = nullptr;
	union
	{
		int Int;
		unsigned UInt;
		double Float;
		void *pointer;
	};
	FString String; // the payload of String and Name-as-text constants

	FTypedValue() : Float(0) {}

	int GetInt() const;        // an int payload, a float payload truncated, else 0
	unsigned GetUInt() const;  // the same, unsigned
	double GetFloat() const;   // a float payload, an int payload converted by its signedness, else 0
	FName GetName() const;     // a name payload, the name of a string payload, else None
	FString GetString() const; // a string payload, a name's text, else empty
	void *GetPointer() const { return Type != nullptr && Type->RegType == REGT_POINTER ? pointer : nullptr; }
	bool GetBool() const;
};

// An owning list of expression nodes: destroying it destroys every entry it still holds.
class FxExpressionList : public TDynArray<FxExpression *>
{
public:
	FxExpressionList() = default;
	~FxExpressionList();
	FxExpressionList(const FxExpressionList &) = delete;
	FxExpressionList &operator=(const FxExpressionList &) = delete;
};

class FxConstant : public FxExpression
{
public:
	FxConstant(bool val, const FSourceLocation &pos);
	FxConstant(int val, const FSourceLocation &pos);
	FxConstant(unsigned val, const FSourceLocation &pos);
	FxConstant(double val, const FSourceLocation &pos);
	FxConstant(FName val, const FSourceLocation &pos);
	FxConstant(const FString &val, const FSourceLocation &pos);
	FxConstant(const char *val, const FSourceLocation &pos) : FxConstant(FString(val), pos) {}
	// An int-register constant of a given type (Color, Sound, TranslationID, enums...).
	FxConstant(PType *type, int val, const FSourceLocation &pos);
	// A pointer constant of a given type (classes, functions, fonts, null).
	FxConstant(PType *type, void *ptr, const FSourceLocation &pos);
	FxConstant(const FTypedValue &val, const FSourceLocation &pos);

	// The constant for a constant symbol; null after "Invalid constant '%s'" or "'%s' is not a
	// constant".
	static FxExpression *MakeConstant(PSymbol *sym, const FSourceLocation &pos);

	bool IsConstant() const override { return true; }
	ExpEmit Emit(VMFunctionBuilder *build) override;

	// Gives a constant holding a function (or null) its function-pointer type; null after an
	// error, the constant being gone then.
	FxExpression *SetFunctionPointerType(const FSourceLocation &pos);

	// The Int constant of the code point of a one-character text; null otherwise.
	FxConstant *AsCharacterConstant() const;

	const FTypedValue &GetValue() const { return Value; }
	// Retypes the constant (the payload stays).
	void SetType(PType *type)
	{
		Value.Type = type;
		ResultType = type;
	}

	FTypedValue Value;
};

class FxJumpStatement;

// What a break or continue leaves: a loop or a switch. At the jump, the struct locals made since
// the target's code began are destroyed, so that leaving a block early releases them as the
// block's end would.
struct FxJumpTarget
{
	unsigned LiveStructDepth = 0; // LiveStructLocals' size when the target's code began
};

// The base of every loop: its Resolve makes the loop the target of break and continue while
// the loop's own ResolveLoop runs; the jumps registered then are patched once the loop's code
// is complete.
class FxLoopStatement : public FxExpression, public FxJumpTarget
{
public:
	FxLoopStatement(ExprKind kind, const FSourceLocation &pos) : FxExpression(kind, pos)
	{
		ResultType = BuiltinVoid;
	}

	FxExpression *Resolve(FxCompileContext &ctx) override;
	virtual FxExpression *ResolveLoop(FxCompileContext &ctx) = 0;
	// Each pending break goes to `breakTarget`, each continue to `continueTarget`.
	void PatchJumps(VMFunctionBuilder *build, size_t continueTarget, size_t breakTarget);

	TDynArray<FxJumpStatement *> PendingJumps; // not owned: the jumps belong to the body
};

// Whether a value of pointer type `source` may stand where `dest` is expected (assignment,
// return) or be compared with it (`forCompare`: either class may descend from the other, and
// read-only does not matter). The object model asks it, with CheckFunctionPointerCast for the
// savegame reader, through the script compiler service that KScript_InstallCompilerService
// fills at start-up.
bool ArePointerTypesCompatible(PType *dest, PType *source, bool forCompare);
void KScript_InstallCompilerService();
bool FunctionPointersCompatible(PFunctionPointer *target, PFunctionPointer *source);
bool PrototypesCompatible(PPrototype *target, PPrototype *source);
// The function when it may be used as a value of the function-pointer type, else null.
PFunction *CheckFunctionPointerCast(PFunction *func, PFunctionPointer *type);

// The node as a constant, or null when it is none.
inline FxConstant *AsConstant(FxExpression *e)
{
	return e->IsConstant() ? static_cast<FxConstant *>(e) : nullptr;
}

// Compares language versions without building a VersionInfo at every call site.
inline bool VersionAtMost(const VersionInfo &ver, int major, int minor)
{
	return ver.major < major || (ver.major == major && ver.minor <= minor);
}
