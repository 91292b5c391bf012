// The basic value conversions, the conversion dispatcher and the vector literals. Constant
// operands fold with the VM's own conversion rules, so that a folded value is the one the
// emitted CAST would have computed.
#include "framework/compiler/conversions.h"

#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/vm/enginenatives.h"
#include "framework/compiler/gamecompilerservice.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/textureservice.h"
#include "framework/utility/services/translationservice.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "framework/scriptruntime/vm/vmops.h"

namespace
{
	// FName of a text: the empty text is None.
	FName NameOfText(const FString &text)
	{
		// A text constant that is empty becomes NAME_None here, without being looked up as a name
		// of zero length.
		return text.IsEmpty() ? FName(NAME_None) : FName(text.GetText());
	}

	// The strict error for an int-register value that is no number (FxIntCast, FxFloatCast).
	void ReportNotNumeric(FxCompileContext &ctx, FxExpression *operand, const FSourceLocation &pos)
	{
		// A constant can be quoted by its name in the message, while for a value known only at run
		// time the best the message can give is its type.
		if (FxConstant *c = AsConstant(operand))
		{
			const FName name = c->Value.Type == BuiltinName ? c->Value.GetName() : FName(NAME_None);
			pos.Report(StrictLevel(ctx), "Numeric type expected, got \"%s\"", name.GetChars());
		}
		else
		{
			pos.Report(StrictLevel(ctx), "Numeric type expected, got a %s",
			           operand->ResultType->DescriptiveName());
		}
	}
} // namespace

bool IsVectorType(const PType *t)
{
	return t != nullptr && (t == BuiltinVector2 || t == BuiltinVector3 || t == BuiltinVector4 ||
	                        t == BuiltinFVector2 || t == BuiltinFVector3 || t == BuiltinFVector4);
}

// BuiltinQuatStruct is not counted here, although VectorFamily puts it in the same family as the
// other two. Use VectorFamily when that type has to be covered as well.
bool IsQuaternionType(const PType *t)
{
	return t != nullptr && (t == BuiltinQuat || t == BuiltinFQuat);
}

// Groups types that convert into each other without an instruction. 2, 3 and 4 are the dimensions,
// so BuiltinVector3 and BuiltinFVector3 both give 3. Quaternions get 5, not 4, so that a
// four-dimensional vector and a quaternion never compare as the same family. 0 means neither, and
// callers must rule it out before comparing two results, or two unrelated types would match.
int VectorFamily(const PType *t)
{
	if (t == BuiltinVector2 || t == BuiltinFVector2) return 2;
	if (t == BuiltinVector3 || t == BuiltinFVector3) return 3;
	if (t == BuiltinVector4 || t == BuiltinFVector4) return 4;
	if (t == BuiltinQuat || t == BuiltinFQuat || t == BuiltinQuatStruct) return 5;
	return 0;
}

// Looks the native up on DObject and returns null, without a message, when the class has no VM
// type, the name is not found or its function pointer is unset. RequireBuiltinNative is the
// variant that reports the failure.
VMFunction *FindBuiltinNative(FName name)
{
	PClassInfo *object = RUNTIME_CLASS(DObject);
	if (object == nullptr || object->VMType == nullptr) return nullptr;
	AFuncDesc *desc = FindNativeFunction(object->VMType, name.GetChars());
	return desc != nullptr && desc->VMPointer != nullptr ? *desc->VMPointer : nullptr;
}

// Reports a missing native but still returns null, so the caller has to test the result before
// building a call with it.
VMFunction *RequireBuiltinNative(const FSourceLocation &pos, FName name)
{
	VMFunction *func = FindBuiltinNative(name);
	if (func == nullptr)
	{
		pos.Report(MSG_Error, "The function '%s.%s' has not been exported from the executable", "Object",
		           name.GetChars());
	}
	return func;
}

// Emits a call with the operand as first argument and, if extra is not null, that pointer as a
// constant second argument. A null extra is left out of the argument list altogether, so it cannot
// be used to pass a null pointer to the native.
ExpEmit EmitBuiltinCall(VMFunctionBuilder *build, const FSourceLocation &pos, FName native,
                        FxExpression *operand, void *extra, int resulttype)
{
	VMFunction *func = RequireBuiltinNative(pos, native);
	// The error is already reported; a fresh register of the expected type lets the surrounding
	// expression go on emitting with a usable result.
	if (func == nullptr) return ExpEmit(build, resulttype);
	FunctionCallEmitter call(func);
	call.AddParameter(build, operand);
	if (extra != nullptr) call.AddParameterPointerConst(extra);
	call.AddReturn(resulttype);
	return call.EmitCall(build);
}

// ---------------------------------------------------------------------------------------------
// Shared steps
// ---------------------------------------------------------------------------------------------

bool FxUnaryNode::ResolveOperand(FxCompileContext &ctx)
{
	// First step of the casts' Resolve. The operand may replace itself while resolving, so its
	// result must be stored back. On false this node has already been deleted, and the caller must
	// return null at once without touching a member.
	Resolved = true;
	Operand = Operand->Resolve(ctx);
	if (Operand == nullptr)
	{
		delete this;
		return false;
	}
	return true;
}

// Ends a cast that needs no instruction by putting the operand in its place. With retype the
// operand takes over this node's ResultType; without it the operand keeps its own type.
FxExpression *FxUnaryNode::ReturnOperand(bool retype)
{
	FxExpression *operand = Operand;
	// Detached before the delete, since the node owns its operand and would otherwise destroy the
	// expression being returned.
	Operand = nullptr;
	if (retype) operand->ResultType = ResultType;
	delete this;
	return operand;
}

// Replaces the node by a finished constant. The argument is evaluated before the call, so callers
// may still read the operand's value while building it; after the call both node and operand are
// gone.
FxExpression *FxUnaryNode::Fold(FxExpression *constant)
{
	delete this;
	return constant;
}

// Deletes the node and returns null, which the parent takes as a failed resolve. It prints nothing
// itself, so the error has to be reported beforehand, while Position still exists.
FxExpression *FxUnaryNode::Fail()
{
	delete this;
	return nullptr;
}

// Shared emitter for conversions that take one instruction, with the selector naming the kind of
// conversion.
ExpEmit FxUnaryNode::EmitCast(VMFunctionBuilder *build, int opcode, int regtype, int selector)
{
	ExpEmit from = Operand->Emit(build);
	// Freed before the target is allocated, so source and target may share a register when they
	// are of the same class. The instruction reads its source before it writes, so this costs no
	// extra register.
	from.Free(build);
	ExpEmit to(build, regtype);
	build->Emit(opcode, to.RegIndex, from.RegIndex, selector);
	return to;
}

// ---------------------------------------------------------------------------------------------
// Bool
// ---------------------------------------------------------------------------------------------

FxBoolCast::FxBoolCast(FxExpression *operand, bool valueNeeded)
    : FxUnaryNode(ExprKind::BoolCast, operand, BuiltinBool), ValueNeeded(valueNeeded)
{
}

// Accepts any scalar. A bool operand replaces the cast, a constant folds to true or false, and
// everything else stays for Emit to test at run time.
FxExpression *FxBoolCast::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	PType *type = Operand->ResultType;
	if (type == BuiltinBool) return ReturnOperand(false);
	if (type == nullptr || !type->isScalar())
	{
		Position.Report(MSG_Error, "Numeric type expected");
		return Fail();
	}
	if (FxConstant *c = AsConstant(Operand))
	{
		return Fold(new FxConstant(c->Value.GetBool(), Position));
	}
	return this;
}

ExpEmit FxBoolCast::Emit(VMFunctionBuilder *build)
{
	ExpEmit from = Operand->Emit(build);
	// An integer constant needs no instruction: it is normalised to 0 or 1 in the constant table,
	// so a constant 5 yields the constant 1.
	if (from.Constant && from.RegClass == REGT_INT)
	{
		return ExpEmit(int(build->GetConstantInt(build->GetConstantIntValue(from.RegIndex) != 0)), REGT_INT,
		               true);
	}
	// Without ValueNeeded the raw register is handed on, so an int 5 stays 5. That is enough for a
	// test against zero, but a caller that stores or compares the result must ask for the value.
	if (!ValueNeeded) return from;
	ExpEmit to(build, REGT_INT);
	from.Free(build);
	// Indexed by the register class of the operand, so the order of the entries has to follow the
	// numbering of the classes: int, float, string, address.
	static constexpr int selectors[4] = {CASTB_I, CASTB_F, CASTB_S, CASTB_A};
	build->Emit(OP_CASTB, to.RegIndex, from.RegIndex, selectors[from.RegClass & REGT_TYPE]);
	return to;
}

// A condition only asks whether the operand is zero, so the jumps are left to the operand and no 0
// or 1 is produced in between.
void FxBoolCast::EmitConditionJumps(VMFunctionBuilder *build, bool invert, FxJumpList &yes, FxJumpList &no)
{
	Operand->EmitConditionJumps(build, invert, yes, no);
}

// ---------------------------------------------------------------------------------------------
// Int and float
// ---------------------------------------------------------------------------------------------

FxIntCast::FxIntCast(FxExpression *operand, bool quiet, bool isExplicit, bool isUnsigned)
    : FxUnaryNode(ExprKind::IntCast, operand, isUnsigned ? BuiltinUInt32 : BuiltinSInt32), Quiet(quiet),
      IsExplicit(isExplicit), IsUnsigned(isUnsigned)
{
}

// Values already in an int register are merely retyped, floats are converted, and a string is
// accepted when it is a constant that can be read as a character. What remains for Emit is
// therefore a float that is not constant.
FxExpression *FxIntCast::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	PType *type = Operand->ResultType;
	if (type->RegType == REGT_INT)
	{
		// Up to language version 4.11 a translation ID passes as a plain integer. For later
		// versions it has to meet the general test below.
		if (type == BuiltinTranslationID && VersionAtMost(ctx.LanguageVersion, 4, 11))
			return ReturnOperand(true);
		if (IsNumberType(type) || IsExplicit) return ReturnOperand(true);
		ReportNotNumeric(ctx, Operand, Position);
		// The strict report may be less than an error, so resolving continues with the constant 0
		// in place of the operand.
		return Fold(new FxConstant(0, Position));
	}
	if (IsFloatKind(type))
	{
		if (FxConstant *c = AsConstant(Operand))
		{
			const double original = c->Value.GetFloat();
			const bool isUnsigned = ResultType == BuiltinUInt32;
			const int folded = isUnsigned ? int(c->Value.GetUInt()) : c->Value.GetInt();
			// Converting back shows whether anything was lost: 2.5 folds to 2, which returns as
			// 2.0 and differs, so a warning is due; 3.0 survives the trip unchanged. The unsigned
			// case must go back through unsigned, or values above 2147483647 would return negative
			// and look truncated.
			const double back = isUnsigned ? double(unsigned(folded)) : double(folded);
			if (back != original && !IsExplicit && !QuietTruncation)
			{
				Position.Report(MSG_Warning, "Truncation of floating point constant %f", original);
			}
			return Fold(new FxConstant(folded, Position));
		}
		// Constants are governed by QuietTruncation and the explicit flag, while a run-time value
		// looks at Quiet alone.
		if (!Quiet) Position.Report(MSG_DebugWarning2, "Truncation of floating point value");
		return this;
	}
	if (type == BuiltinString)
	{
		if (FxConstant *c = AsConstant(Operand))
		{
			if (FxConstant *ch = c->AsCharacterConstant())
			{
				ch->SetType(ResultType);
				return Fold(ch);
			}
		}
	}
	Position.Report(MSG_Error, "Numeric type expected");
	return Fail();
}

ExpEmit FxIntCast::Emit(VMFunctionBuilder *build)
{
	// Integer operands were returned by Resolve, so the source is a float register here.
	return EmitCast(build, OP_CAST, REGT_INT, IsUnsigned ? CAST_F2U : CAST_F2I);
}

FxFloatCast::FxFloatCast(FxExpression *operand) : FxUnaryNode(ExprKind::FloatCast, operand, BuiltinFloat64) {}

// Float kinds share the float register and are only retyped to BuiltinFloat64. Numbers in int
// registers are converted, and other int-register values, such as names, get the strict report and
// become 0.0.
FxExpression *FxFloatCast::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	PType *type = Operand->ResultType;
	if (IsFloatKind(type)) return ReturnOperand(true);
	if (type->RegType == REGT_INT)
	{
		if (IsNumberType(type))
		{
			if (FxConstant *c = AsConstant(Operand))
				return Fold(new FxConstant(c->Value.GetFloat(), Position));
			return this;
		}
		ReportNotNumeric(ctx, Operand, Position);
		return Fold(new FxConstant(0.0, Position));
	}
	Position.Report(MSG_Error, "Numeric type expected");
	return Fail();
}

ExpEmit FxFloatCast::Emit(VMFunctionBuilder *build)
{
	// The register does not tell signed from unsigned, so the operand's type has to. The bits
	// 0xFFFFFFFF become 4294967295.0 with CAST_U2F but -1.0 with CAST_I2F.
	const bool isUnsigned = IsUnsignedKind(Operand->ResultType);
	if (FxConstant *c = AsConstant(Operand))
	{
		return ExpEmit(int(build->GetConstantFloat(c->Value.GetFloat())), REGT_FLOAT, true);
	}
	return EmitCast(build, OP_CAST, REGT_FLOAT, isUnsigned ? CAST_U2F : CAST_I2F);
}

// ---------------------------------------------------------------------------------------------
// Name and string
// ---------------------------------------------------------------------------------------------

FxNameCast::FxNameCast(FxExpression *operand, bool acceptClassPointer)
    : FxUnaryNode(ExprKind::NameCast, operand, BuiltinName), AcceptClassPointer(acceptClassPointer)
{
}

// Takes names, strings and, if AcceptClassPointer is set, class pointers, which yield the name of
// the class. The dispatcher sets that flag for explicit casts, so a class does not turn into a
// name implicitly.
FxExpression *FxNameCast::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	PType *type = Operand->ResultType;
	if (type->isClassPointer() && AcceptClassPointer)
	{
		if (FxConstant *c = AsConstant(Operand))
		{
			// The null class has no type name of its own; it is the name None.
			auto cls = static_cast<PClassInfo *>(c->Value.GetPointer());
			return Fold(new FxConstant(cls != nullptr ? cls->TypeName : FName(NAME_None), Position));
		}
		return this;
	}
	if (type == BuiltinName) return ReturnOperand(false);
	if (type == BuiltinString)
	{
		if (FxConstant *c = AsConstant(Operand))
			return Fold(new FxConstant(NameOfText(c->Value.String), Position));
		return this;
	}
	Position.Report(MSG_Error, "Cannot convert to name");
	return Fail();
}

ExpEmit FxNameCast::Emit(VMFunctionBuilder *build)
{
	if (Operand->ResultType == BuiltinString) return EmitCast(build, OP_CAST, REGT_INT, CAST_S2N);
	_Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"");
	constexpr int nameOffset = int(offsetof(PClassInfo, TypeName));
	_Pragma("GCC diagnostic pop");
	ExpEmit from = Operand->Emit(build);
	from.Free(build);
	ExpEmit to(build, REGT_INT);
	// Reads the name straight out of the class object as an integer word. The offset is passed as
	// the index of an integer constant, not as an immediate number.
	build->Emit(OP_LW, to.RegIndex, from.RegIndex, build->GetConstantInt(nameOffset));
	return to;
}

FxStringCast::FxStringCast(FxExpression *operand) : FxUnaryNode(ExprKind::StringCast, operand, BuiltinString)
{
}

// Names and sounds are the two kinds that convert; a number is refused with an error and not
// formatted as text.
FxExpression *FxStringCast::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	PType *type = Operand->ResultType;
	if (type == BuiltinString) return ReturnOperand(false);
	if (type == BuiltinName)
	{
		if (FxConstant *c = AsConstant(Operand)) return Fold(new FxConstant(c->Value.GetString(), Position));
		return this;
	}
	if (type == BuiltinSound)
	{
		if (FxConstant *c = AsConstant(Operand))
		{
			const int id = c->Value.GetInt();
			// Sound numbers below 1 are not looked up, and both they and a sound without a name
			// become the empty string.
			const char *name = id >= 1 ? SoundService->SoundName(id) : nullptr;
			return Fold(new FxConstant(FString(name != nullptr ? name : ""), Position));
		}
		return this;
	}
	Position.Report(MSG_Error, "Cannot convert to string");
	return Fail();
}

ExpEmit FxStringCast::Emit(VMFunctionBuilder *build)
{
	return EmitCast(build, OP_CAST, REGT_STRING, Operand->ResultType == BuiltinSound ? CAST_So2S : CAST_N2S);
}

// ---------------------------------------------------------------------------------------------
// Colour, sound, translation, font
// ---------------------------------------------------------------------------------------------

FxColorCast::FxColorCast(FxExpression *operand) : FxUnaryNode(ExprKind::ColorCast, operand, BuiltinColor) {}

// An integer is taken as the colour value itself and only retyped. Only strings are parsed,
// constants here and the others by the emitted cast.
FxExpression *FxColorCast::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	PType *type = Operand->ResultType;
	if (type == BuiltinColor || IsIntegerKind(type)) return ReturnOperand(true);
	if (type == BuiltinString)
	{
		if (FxConstant *c = AsConstant(Operand))
		{
			const FString &text = c->Value.String;
			// The empty text gives -1 without going through the colour parser.
			return Fold(new FxConstant(BuiltinColor, text.IsEmpty() ? -1 : V_ColorFromString(text.GetText()),
			                           Position));
		}
		return this;
	}
	Position.Report(MSG_Error, "Cannot convert to color");
	return Fail();
}

ExpEmit FxColorCast::Emit(VMFunctionBuilder *build)
{
	return EmitCast(build, OP_CAST, REGT_INT, CAST_S2Co);
}

FxSoundCast::FxSoundCast(FxExpression *operand) : FxUnaryNode(ExprKind::SoundCast, operand, BuiltinSound) {}

// Integers are taken as sound numbers as they are, without a check that such a sound exists. A
// constant string is looked up now, any other at run time.
FxExpression *FxSoundCast::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	PType *type = Operand->ResultType;
	if (type == BuiltinSound || IsIntegerKind(type)) return ReturnOperand(true);
	if (type == BuiltinString)
	{
		if (FxConstant *c = AsConstant(Operand))
		{
			return Fold(
			    new FxConstant(BuiltinSound, SoundService->FindSound(c->Value.String.GetText()), Position));
		}
		return this;
	}
	Position.Report(MSG_Error, "Cannot convert to sound");
	return Fail();
}

ExpEmit FxSoundCast::Emit(VMFunctionBuilder *build)
{
	return EmitCast(build, OP_CAST, REGT_INT, CAST_S2So);
}

FxTranslationCast::FxTranslationCast(FxExpression *operand)
    : FxUnaryNode(ExprKind::TranslationCast, operand, BuiltinTranslationID)
{
}

FxExpression *FxTranslationCast::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	PType *type = Operand->ResultType;
	if (IsIntegerKind(type))
	{
		FxConstant *c = AsConstant(Operand);
		// The literal 0 is accepted in each language version, other integers only up to 4.11. An
		// integer refused here falls through to the error at the end.
		if ((c != nullptr && c->Value.GetInt() == 0) || VersionAtMost(ctx.LanguageVersion, 4, 11))
		{
			return ReturnOperand(true);
		}
	}
	else if (type == BuiltinString || type == BuiltinName)
	{
		if (FxConstant *c = AsConstant(Operand))
		{
			const FName name = c->Value.GetName();
			return Fold(new FxConstant(BuiltinTranslationID, R_TranslationIDFromName(name), Position));
		}
		if (type == BuiltinString)
		{
			// The native called by Emit looks translations up by name, so a run-time string is
			// first wrapped in a name cast. Resolving the string a second time does no harm for
			// nodes that return themselves once Resolved is set.
			Operand = (new FxNameCast(Operand, true))->Resolve(ctx);
			// The failed name cast has already deleted the string and Operand is null, so Fail has
			// only this node left to delete.
			if (Operand == nullptr) return Fail();
		}
		return this;
	}
	Position.Report(MSG_Error, "Cannot convert to translation ID");
	return Fail();
}

ExpEmit FxTranslationCast::Emit(VMFunctionBuilder *build)
{
	return EmitBuiltinCall(build, Position, NAME_BuiltinFindTranslation, Operand, nullptr, REGT_INT);
}

FxFontCast::FxFontCast(FxExpression *operand) : FxUnaryNode(ExprKind::FontCast, operand, BuiltinFontPtr) {}

// Fonts are looked up while compiling, so a string or name must be constant and the font must
// exist by then. A run-time text gets the conversion error, which is why this cast has no Emit of
// its own.
FxExpression *FxFontCast::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	PType *type = Operand->ResultType;
	if (type == BuiltinFontPtr) return ReturnOperand(false);
	FxConstant *c = AsConstant(Operand);
	if (c != nullptr && (type == BuiltinString || type == BuiltinName))
	{
		const FString text = c->Value.GetString();
		FFont *font = FontService->GetFont(text.GetText());
		if (font == nullptr)
		{
			Position.Report(MSG_Error, "Unknown font '%s'", text.GetText());
			return Fail();
		}
		return Fold(new FxConstant(BuiltinFontPtr, static_cast<void *>(font), Position));
	}
	Position.Report(MSG_Error, "Cannot convert to font");
	return Fail();
}

// ---------------------------------------------------------------------------------------------
// The dispatcher
// ---------------------------------------------------------------------------------------------

FxTypeCast::FxTypeCast(FxExpression *operand, PType *type, bool quiet, bool isExplicit)
    : FxUnaryNode(ExprKind::TypeCast, operand, type), Quiet(quiet), IsExplicit(isExplicit)
{
}

FxExpression *FxTypeCast::Accept()
{
	return ReturnOperand(true);
}

// Hands the operand over to a specific conversion node and lets that node decide. This node is
// deleted before the new one resolves, so nothing after the delete may use a member; node and ctx
// are parameters and stay valid.
FxExpression *FxTypeCast::Convert(FxExpression *node, FxCompileContext &ctx)
{
	Operand = nullptr; // the conversion node owns it now
	delete this;
	return node->Resolve(ctx);
}

FxExpression *FxTypeCast::CannotConvert(PType *from)
{
	Position.Report(MSG_Error, "Cannot convert %s to %s", from->DescriptiveName(),
	                ResultType->DescriptiveName());
	return Fail();
}

// Picks the conversion for a pair of types. Each branch either returns the operand, hands over to
// a specific cast or fails, so once the operand is resolved the node itself does not survive. The
// order of the tests matters, since the general pointer rules come after the more specific types.
FxExpression *FxTypeCast::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;

	// The game's own rules go first. Getting this node back means it was not handled; any other
	// result, null included, is final, and this node must then be left alone.
	if (FxExpression *handled = GameCompilerService->ResolveTypeCast(this, ctx); handled != this)
		return handled;

	PType *to = ResultType;
	FxConstant *konst = AsConstant(Operand);
	if (konst != nullptr && Operand->ResultType == BuiltinRawFunction)
	{
		if (to != nullptr && to->isFunctionPointer())
		{
			Operand = konst->SetFunctionPointerType(Position);
			if (Operand == nullptr) return Fail();
		}
		else if (to == BuiltinVMFunctionPtr)
		{
			auto func = static_cast<PFunction *>(konst->Value.pointer);
			// The constant switches from the script function to the implementation of its first
			// variant, or to null if there is none. With its type set to the target as well, the
			// equality test below accepts it.
			konst->Value.pointer =
			    func != nullptr && func->Variants.Size() > 0 ? func->Variants[0].Implementation : nullptr;
			konst->SetType(to);
		}
	}

	// Read after the function constants were dealt with, because that step can change both the
	// operand and its type.
	PType *from = Operand->ResultType;
	if (to == nullptr || to == BuiltinError || from == nullptr || from == BuiltinError)
	{
		Position.Report(MSG_Error, "Trying to cast to invalid type.");
		return Fail();
	}
	if (from == BuiltinVoid || to == BuiltinVoid) return CannotConvert(from);
	// The null literal fits every pointer type and just takes on the target type.
	if (from == to || (from == BuiltinNullPtr && to->isPointer())) return Accept();
	if (IsFloatKind(to)) return Convert(new FxFloatCast(Operand), ctx);
	if (IsIntegerKind(to)) return Convert(new FxIntCast(Operand, Quiet, IsExplicit, IsUnsignedKind(to)), ctx);
	if (to == BuiltinBool) return Convert(new FxBoolCast(Operand, true), ctx);
	if (to == BuiltinString) return Convert(new FxStringCast(Operand), ctx);
	if (to == BuiltinName) return Convert(new FxNameCast(Operand, IsExplicit), ctx);
	if (to == BuiltinSound) return Convert(new FxSoundCast(Operand), ctx);
	if (to == BuiltinTranslationID) return Convert(new FxTranslationCast(Operand), ctx);
	if (to == BuiltinColor) return Convert(new FxColorCast(Operand), ctx);
	if (to == BuiltinSpriteID && IsNumberType(from) && from->isIntCompatible()) return Accept();
	// Has to come before the pointer branches below, because class pointers need their class
	// checked by a cast of their own.
	if (to->isClassPointer())
	{
		return Convert(new FxClassTypeCast(static_cast<PClassPointer *>(to), Operand, IsExplicit), ctx);
	}
	if (dynamic_cast<PClassType *>(to) != nullptr)
	{
		auto toclass = static_cast<PClassType *>(to);
		auto fromclass = dynamic_cast<PClassType *>(from);
		// Only the way up the hierarchy is accepted: a value of a derived class fits a base class,
		// but not the other way round.
		if (fromclass != nullptr && fromclass->ClassInfo != nullptr &&
		    fromclass->ClassInfo->IsDescendantOf(toclass->ClassInfo))
		{
			return Accept();
		}
		return CannotConvert(from);
	}
	auto fromstruct = dynamic_cast<PStruct *>(from);
	// A native struct value can be passed where a pointer to exactly that struct is wanted.
	// Excluding object, class and function pointers leaves plain pointers, which is what the
	// static_cast to PPointer relies on.
	if (fromstruct != nullptr && fromstruct->IsNative && to->isPointer() && !to->isObjectPointer() &&
	    !to->isClassPointer() && !to->isFunctionPointer() && static_cast<PPointer *>(to)->PointedType == from)
	{
		bool writable = false;
		if (!Operand->TakeAddress(ctx, &writable))
		{
			// Without an address there is nothing to point at; the pointer would be garbage.
			Position.Report(MSG_Error, "Cannot take the address of this %s value", from->DescriptiveName());
			return Fail();
		}
		// A readonly target is satisfied by any address; a writable one needs a writable source.
		if (writable || static_cast<PPointer *>(to)->ReadOnly) return Accept();
		if (!VersionAtMost(ctx.LanguageVersion, 4, 11))
		{
			Position.Report(MSG_Error, "Trying to assign readonly value to writable type.");
			return Accept();
		}
		// Older scripts may still pass it, but the pointer they get stays read-only: they cannot
		// write engine data they were never given.
		Position.Report(MSG_Warning, "Readonly %s value passed as a writable pointer stays readonly",
		                from->DescriptiveName());
		// Must be set before Accept, which copies ResultType to the operand; this is how the
		// readonly mark reaches the code that uses the pointer.
		ResultType = NewPointer(from, true);
		return Accept();
	}
	if (ArePointerTypesCompatible(to, from, false)) return Accept();
	if (to == BuiltinFontPtr) return Convert(new FxFontCast(Operand), ctx);
	// Same family means same registers, so no code is needed. The operand keeps its own type: a
	// BuiltinFVector3 cast to BuiltinVector3 is still typed BuiltinFVector3 afterwards.
	if (VectorFamily(to) != 0 && VectorFamily(to) == VectorFamily(from)) return ReturnOperand(false);
	return CannotConvert(from);
}

// ---------------------------------------------------------------------------------------------
// Vector and quaternion literals, angle to vector
// ---------------------------------------------------------------------------------------------

FxVectorValue::FxVectorValue(FxExpression *x, FxExpression *y, FxExpression *z, FxExpression *w,
                             const FSourceLocation &pos)
    : FxExpression(ExprKind::VectorValue, pos), Components{x, y, z, w}
{
	// The dimension is unknown until the components are resolved, so the type is void up to then.
	ResultType = BuiltinVoid;
}

// The literal owns its components. Code that moves one elsewhere has to null its slot first, as
// the splicing in Resolve does.
FxVectorValue::~FxVectorValue()
{
	for (FxExpression *&c : Components)
	{
		delete c;
		c = nullptr;
	}
}

// Resolves the components, counts their dimensions, flattens nested literals and then sets the
// type from the count. Components have to fill the slots from the front, since the later loops
// stop at the first null.
FxExpression *FxVectorValue::Resolve(FxCompileContext &ctx)
{
	Resolved = true;
	bool failed = false;
	for (FxExpression *&c : Components)
	{
		if (c == nullptr) continue;
		c = c->Resolve(ctx);
		if (c == nullptr)
		{
			// The loop goes on after a failure so that errors in the other components are reported
			// in the same pass.
			failed = true;
			continue;
		}
		if (c->ResultType != BuiltinVector2 && c->ResultType != BuiltinVector3)
		{
			c = (new FxFloatCast(c))->Resolve(ctx);
			failed |= c == nullptr;
		}
	}
	if (failed)
	{
		delete this;
		return nullptr;
	}

	int total = 0;
	for (int i = 0; i < 4 && Components[i] != nullptr; ++i)
	{
		PType *type = Components[i]->ResultType;
		if (type == BuiltinFloat64)
		{
			total += 1;
		}
		else if (type == BuiltinVector2 || type == BuiltinVector3 || type == BuiltinVector4)
		{
			// A vector counts with all its registers: a two-dimensional vector followed by a
			// number gives 2 + 1 = 3.
			total += type->RegCount;
		}
		else
		{
			Position.Report(MSG_Error, "Not a valid vector");
			delete this;
			return nullptr;
		}
	}
	// Checked before the splicing, which has just four slots and would otherwise push components
	// out of the array.
	if (total > 4)
	{
		Position.Report(MSG_Error, "Vector of %d dimensions is not supported", total);
		delete this;
		return nullptr;
	}
	// Inner literals are spliced in component by component; with at most four dimensions in
	// all, every component finds a slot.
	for (int i = 0; i < 4 && Components[i] != nullptr; ++i)
	{
		FxExpression *c = Components[i];
		if (c->Kind != ExprKind::VectorValue) continue;
		auto inner = static_cast<FxVectorValue *>(c);
		int n = 0;
		while (n < 4 && inner->Components[n] != nullptr)
			++n;
		// Makes room by moving the later components n - 1 places up, from the back so that none is
		// overwritten unread. In ((a, b), c) n is 2, so c moves from slot 1 to slot 2 and a and b
		// then take slots 0 and 1.
		for (int j = 3; j >= i + n; --j)
		{
			Components[j] = Components[j - n + 1];
		}
		for (int k = 0; k < n; ++k)
		{
			Components[i + k] = inner->Components[k];
			// Cleared so that deleting the inner literal does not destroy the component that now
			// belongs to this one.
			inner->Components[k] = nullptr;
		}
		delete inner;
		// Slot i holds a different component now, so it is looked at again.
		--i;
	}
	// The upper limit was tested above; what this still catches is a literal with fewer than two
	// dimensions, such as a single number.
	if (total < 2 || total > 4)
	{
		Position.Report(MSG_Error, "Vector of %d dimensions is not supported", total);
		delete this;
		return nullptr;
	}
	ResultType = total == 2 ? BuiltinVector2 : total == 3 ? BuiltinVector3 : BuiltinVector4;
	AllConstant = true;
	for (FxExpression *c : Components)
	{
		if (c != nullptr && !c->IsConstant()) AllConstant = false;
	}
	return this;
}

// Lets the vector literal do the work and then demands four dimensions. They are counted after
// flattening, so a three-dimensional vector plus one number is as good as four numbers.
FxExpression *FxQuaternionValue::Resolve(FxCompileContext &ctx)
{
	FxExpression *result = FxVectorValue::Resolve(ctx);
	// On failure the base method has already deleted this object, so Position and the other
	// members must not be used.
	if (result == nullptr) return nullptr;
	if (result->ResultType->RegCount != 4)
	{
		Position.Report(MSG_Error, "Quat expression requires 4 arguments, got %d instead",
		                int(result->ResultType->RegCount));
		delete result;
		return nullptr;
	}
	result->ResultType = BuiltinQuat;
	return result;
}

// Tries to use the components where they already are and copies them into a new block only if
// their registers do not line up.
ExpEmit FxVectorValue::Emit(VMFunctionBuilder *build)
{
	const int count = ResultType->RegCount;
	ExpEmit parts[4];
	int numparts = 0;
	for (FxExpression *c : Components)
	{
		if (c == nullptr) continue;
		parts[numparts++] = EmitLoadConstant(build, c->Emit(build));
	}
	if (numparts == 1)
	{
		// A lone component is a whole vector itself, since a single number was refused in Resolve,
		// so its registers serve as the result.
		parts[0].RegSpan = uint8_t(count);
		return parts[0];
	}
	bool consecutive = true;
	for (int i = 1; i < numparts; ++i)
	{
		// The span matters, not just the index: a two-register part at 4 must be followed by a
		// part at 6.
		if (parts[i].RegIndex != parts[i - 1].RegIndex + parts[i - 1].RegSpan) consecutive = false;
	}
	bool allPinned = true;
	for (int i = 0; i < numparts; ++i)
	{
		if (!parts[i].Pinned) allPinned = false;
	}
	// Components in registers that follow each other are the vector already: temporaries become
	// the value, variables (x, y, z declared in a row) are read in place and stay pinned.
	if (consecutive && (allPinned || !parts[0].Pinned))
	{
		ExpEmit whole = parts[0];
		whole.RegSpan = uint8_t(count);
		whole.Pinned = allPinned;
		return whole;
	}
	// Allocated while the parts still hold their registers, so no move can overwrite a component
	// that has yet to be read.
	ExpEmit out(build, REGT_FLOAT, count);
	// Indexed by the number of registers to move. A run is at least 1 and, as Resolve limits the
	// total, at most 4, so entry 0 is not reached.
	static constexpr int moves[5] = {0, OP_MOVEF, OP_MOVEV2, OP_MOVEV3, OP_MOVEV4};
	int dest = out.RegIndex;
	for (int i = 0; i < numparts;)
	{
		// One move per run of components whose source registers follow each other.
		int run = parts[i].RegSpan;
		int j = i + 1;
		// With single parts in registers 2, 3 and 7 the first run covers 2 and 3 and becomes one
		// OP_MOVEV2; 7 then follows with an OP_MOVEF.
		while (j < numparts && parts[j].RegIndex == parts[j - 1].RegIndex + parts[j - 1].RegSpan)
		{
			run += parts[j].RegSpan;
			++j;
		}
		build->Emit(moves[run], dest, parts[i].RegIndex, 0);
		dest += run;
		i = j;
	}
	for (int i = 0; i < numparts; ++i)
		parts[i].Free(build);
	return out;
}

// The operand is wrapped in a float cast at once, so integer angles are accepted and Emit can
// count on a float register.
FxToVector::FxToVector(FxExpression *operand)
    : FxUnaryNode(ExprKind::ToVector, new FxFloatCast(operand), nullptr)
{
}

FxExpression *FxToVector::Resolve(FxCompileContext &ctx)
{
	Resolved = true;
	Operand = Operand->Resolve(ctx);
	if (Operand == nullptr) return Fail();
	ResultType = BuiltinVector2;
	return this;
}

ExpEmit FxToVector::Emit(VMFunctionBuilder *build)
{
	// Allocated before the angle is emitted, so the two do not share a register; otherwise writing
	// the cosine could destroy the angle before the sine is taken.
	ExpEmit out(build, REGT_FLOAT, 2);
	ExpEmit angle = EmitLoadConstant(build, Operand->Emit(build));
	// The angle is in degrees, with the cosine first and the sine second: 0 gives (1, 0) and 90
	// gives (0, 1), up to rounding.
	build->Emit(OP_FLOP, out.RegIndex, angle.RegIndex, FLOP_COS_DEG);
	build->Emit(OP_FLOP, out.RegIndex + 1, angle.RegIndex, FLOP_SIN_DEG);
	angle.Free(build);
	return out;
}
