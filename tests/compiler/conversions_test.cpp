// Value conversions: constant folds with their messages, the same conversions at run time on
// both interpreters, the dispatcher's refusals, vector and quaternion literals, and class,
// class-pointer and function-pointer casts allowed and refused.
#include "framework/compiler/conversions.h"

#include <cmath>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "exprtest.h"

namespace
{

	using Make = FxConstant *(*)();

	// The three short makers keep the tables below readable. Rows call them from lambdas, because
	// each conversion uses up its operand and the run-time tests need the same value more than
	// once.
	FxConstant *Int(int v)
	{
		return new FxConstant(v, TestPos());
	}
	FxConstant *Float(double v)
	{
		return new FxConstant(v, TestPos());
	}
	FxConstant *Str(const char *v)
	{
		return new FxConstant(v, TestPos());
	}

	class ConversionTest : public ExprTest
	{
	protected:
		// The dispatcher's result for a constant: the folded constant, or null after an error.
		FxConstant *FoldTo(FxConstant *value, PType *type, bool isExplicit = false,
		                   VersionInfo ver = {4, 13, 0}, bool decorate = false)
		{
			// Set on every call to match decorate, so that a call does not depend on the mode an
			// earlier one left behind.
			ScriptStrictDeclarations = !decorate;
			FxExpression *result = Resolve(new FxTypeCast(value, type, false, isExplicit), ver, decorate);
			if (result == nullptr) return nullptr;
			EXPECT_TRUE(result->IsConstant()) << "no fold";
			// A result that did not fold has been reported just above and is turned into null
			// here, because casting some other node to FxConstant would read the wrong object.
			return result->IsConstant() ? static_cast<FxConstant *>(result) : nullptr;
		}

		// Errors and warnings of the last resolve, as one text.
		std::string Messages() const { return VMTestPrinted; }
	};

	TEST_F(ConversionTest, ConstantFoldsWithTheirMessages)
	{
		struct Row
		{
			const char *What;
			Make Value;
			// Holds the address of the Builtin variable and not the type in it, so a row looks up
			// the type at the moment it is used.
			PType *const *Type;
			bool Explicit;
			VersionInfo Version;
			// Independent of Message. The name converted to int reports a problem and still folds,
			// to 0, and an implicit 2.75 warns and still gives 2, so a result alone does not mean
			// that nothing was said.
			bool Folds;
			int IntValue;
			const char *Message; // "" for none
		};
		// The cast brings Builtin variables of different declared types to one row type. It counts
		// on PType lying at the start of those objects, so that a pointer to the derived type and
		// one to the base have the same bits.
		static PType *const *Int32 = reinterpret_cast<PType *const *>(&BuiltinSInt32);
		static PType *const *UInt32 = reinterpret_cast<PType *const *>(&BuiltinUInt32);
		static PType *const *Color = reinterpret_cast<PType *const *>(&BuiltinColor);
		static PType *const *Sound = reinterpret_cast<PType *const *>(&BuiltinSound);
		static PType *const *Translation = reinterpret_cast<PType *const *>(&BuiltinTranslationID);
		static PType *const *Texture = reinterpret_cast<PType *const *>(&BuiltinTextureID);
		static PType *const *Sprite = reinterpret_cast<PType *const *>(&BuiltinSpriteID);
		static PType *const *Bool = reinterpret_cast<PType *const *>(&BuiltinBool);
		// Translation IDs are the reason for three versions: the int 7 converts at 4.11 and is
		// refused at 4.12, while 0 is still accepted there.
		const VersionInfo v413{4, 13, 0}, v411{4, 11, 0}, v412{4, 12, 0};
		// Floats are cut towards zero, so -2.75 gives -2 and not -3. "A" gives 65, and the bytes
		// c3 a9 are UTF-8 for the one letter U+00E9, hence 0xe9: length is counted in letters, not
		// bytes, and "AB" fails for having two. NaN is not equal to zero and so becomes true.
		const Row rows[] = {
		    {"2.75 to int", [] { return Float(2.75); }, Int32, false, v413, true, 2,
		     "Truncation of floating point constant 2.750000"},
		    {"explicit int(2.75)", [] { return Float(2.75); }, Int32, true, v413, true, 2, ""},
		    {"-2.75 to int", [] { return Float(-2.75); }, Int32, false, v413, true, -2, "Truncation"},
		    {"3.5 to uint", [] { return Float(3.5); }, UInt32, true, v413, true, 3, ""},
		    {"2.0 to int", [] { return Float(2.0); }, Int32, false, v413, true, 2, ""},
		    {"\"A\" to int", [] { return Str("A"); }, Int32, false, v413, true, 65, ""},
		    {"two-byte letter to int", [] { return Str("\xc3\xa9"); }, Int32, false, v413, true, 0xe9, ""},
		    {"\"AB\" to int", [] { return Str("AB"); }, Int32, false, v413, false, 0,
		     "Numeric type expected"},
		    {"name to int", [] { return new FxConstant(FName("Imp"), TestPos()); }, Int32, false, v413, true,
		     0, "Numeric type expected, got \"Imp\""},
		    {"int to TextureID", [] { return Int(5); }, Texture, false, v413, false, 0,
		     "Cannot convert SInt4 to TextureID"},
		    {"int to SpriteID", [] { return Int(5); }, Sprite, false, v413, true, 5, ""},
		    {"\"\" to color", [] { return Str(""); }, Color, false, v413, true, -1, ""},
		    {"\"#ff8000\" to color", [] { return Str("#ff8000"); }, Color, false, v413, true, 0xff8000, ""},
		    {"unknown sound", [] { return Str("no/such/sound"); }, Sound, false, v413, true, 0, ""},
		    {"int to translation at 4.11", [] { return Int(7); }, Translation, false, v411, true, 7, ""},
		    {"int to translation at 4.12", [] { return Int(7); }, Translation, false, v412, false, 0,
		     "Cannot convert to translation ID"},
		    {"0 to translation at 4.12", [] { return Int(0); }, Translation, false, v412, true, 0, ""},
		    {"\"Ice\" to translation", [] { return Str("Ice"); }, Translation, false, v413, true, 0x30007,
		     ""},
		    {"\"\" to translation", [] { return Str(""); }, Translation, false, v413, true, 0, ""},
		    {"\"\" to bool", [] { return Str(""); }, Bool, false, v413, true, 0, ""},
		    {"NaN to bool", [] { return Float(std::nan("")); }, Bool, false, v413, true, 1, ""},
		};
		for (const Row &row : rows)
		{
			SCOPED_TRACE(row.What);
			VMTestPrinted.clear();
			ScriptErrorCount = ScriptWarningCount = 0;
			FxConstant *result = FoldTo(row.Value(), *row.Type, row.Explicit, row.Version);
			EXPECT_EQ(result != nullptr, row.Folds) << Messages();
			if (result != nullptr)
			{
				// Colors, sounds, sprites, translations and bools are read back as ints just like
				// the numbers, which lets one column serve all destination types.
				EXPECT_EQ(result->Value.GetInt(), row.IntValue);
				delete result;
			}
			if (*row.Message != 0)
			{
				EXPECT_NE(Messages().find(row.Message), std::string::npos) << Messages();
			}
			else
			{
				// Rows without a message must be silent: neither an error nor a warning may be
				// counted, even when the conversion gave the right value.
				EXPECT_EQ(ScriptErrorCount + ScriptWarningCount, 0) << Messages();
			}
		}
	}

	TEST_F(ConversionTest, StrictErrorsAreWarningsInDecorate)
	{
		// The name-to-int conversion from the table above, this time with decorate on. The value
		// is still 0, but the problem counts as one warning and not as an error.
		FxConstant *result =
		    FoldTo(new FxConstant(FName("Imp"), TestPos()), BuiltinSInt32, false, {2, 0, 0}, true);
		ASSERT_NE(result, nullptr);
		EXPECT_EQ(result->Value.GetInt(), 0);
		EXPECT_EQ(ScriptErrorCount, 0);
		EXPECT_EQ(ScriptWarningCount, 1);
		delete result;
	}

	TEST_F(ConversionTest, UnsignedFoldsGiveIntConstants)
	{
		FxConstant *result = FoldTo(Float(3.5), BuiltinUInt32, true);
		ASSERT_NE(result, nullptr);
		// The cast asked for UInt32, yet the folded constant is typed as a signed int. Code that
		// looks at the folded node cannot learn from its type that the conversion was unsigned.
		EXPECT_EQ(result->ResultType, BuiltinSInt32);
		delete result;
	}

	TEST_F(ConversionTest, TextFoldsOfNamesAndSounds)
	{
		FxConstant *text = FoldTo(new FxConstant(FName("Imp"), TestPos()), BuiltinString);
		ASSERT_NE(text, nullptr);
		EXPECT_STREQ(text->Value.String.GetText(), "Imp");
		delete text;
		FxConstant *nosound = FoldTo(new FxConstant(BuiltinSound, 0, TestPos()), BuiltinString);
		ASSERT_NE(nosound, nullptr);
		EXPECT_STREQ(nosound->Value.String.GetText(), "");
		delete nosound;
		FxConstant *none = FoldTo(Str(""), BuiltinName);
		ASSERT_NE(none, nullptr);
		EXPECT_EQ(none->Value.GetName(), NAME_None);
		delete none;
	}

	TEST_F(ConversionTest, UnknownFontIsAnError)
	{
		// An unknown sound folds quietly to 0, but a font that cannot be found stops the cast.
		EXPECT_EQ(FoldTo(Str("NoSuchFont"), BuiltinFontPtr), nullptr);
		EXPECT_NE(Messages().find("Unknown font 'NoSuchFont'"), std::string::npos) << Messages();
	}

	// The fold and the emitted CAST give the same value for the same operand.
	TEST_F(ConversionTest, FoldsAgreeWithRunTimeConversions)
	{
		struct Row
		{
			Make Value;
			PType *const *Type;
		};
		static PType *const *Int32 = reinterpret_cast<PType *const *>(&BuiltinSInt32);
		static PType *const *UInt32 = reinterpret_cast<PType *const *>(&BuiltinUInt32);
		static PType *const *Bool = reinterpret_cast<PType *const *>(&BuiltinBool);
		static PType *const *F64 = reinterpret_cast<PType *const *>(&BuiltinFloat64);
		// The extreme rows matter most. 1e10 and -1e10 do not fit into 32 bits, 3e9 fits only as
		// unsigned, and NaN has no integer value. C++ leaves such conversions from double
		// undefined, so the fold and both interpreters have to settle on one result; the test
		// compares them with each other instead of with a fixed number.
		const Row rows[] = {
		    {[] { return Float(2.75); }, Int32},
		    {[] { return Float(-2.75); }, Int32},
		    {[] { return Float(1e10); }, Int32},
		    {[] { return Float(-1e10); }, Int32},
		    {[] { return Float(std::nan("")); }, Int32},
		    {[] { return Float(3e9); }, UInt32},
		    {[] { return Float(-3.5); }, UInt32},
		    {[] { return Float(std::nan("")); }, Bool},
		    {[] { return Float(0.0); }, Bool},
		    {[] { return Str(""); }, Bool},
		    {[] { return Str("x"); }, Bool},
		    {[] { return Int(-7); }, Bool},
		    {[] { return new FxConstant(0xFFFFFFFFu, TestPos()); }, F64},
		    {[] { return Int(-5); }, F64},
		};
		for (const VMTestEngine &e : VMTestEngines)
		{
			SCOPED_TRACE(e.Name);
			for (const Row &row : rows)
			{
				// The cast is explicit, so the fractional values convert without a truncation
				// warning. The operand is made a second time for the run-time cast because this
				// one goes into the fold.
				FxConstant *folded = FoldTo(row.Value(), *row.Type, true);
				ASSERT_NE(folded, nullptr);
				FxExpression *runtime =
				    Resolve(new FxTypeCast(new FxRuntimeValue(row.Value()), *row.Type, true, true));
				ASSERT_NE(runtime, nullptr);
				VMScriptFunction *f = Build(runtime);
				// The destination's register type decides how the result is returned. The two
				// float rows are 0xFFFFFFFF, which must become 4294967295.0 and not -1.0, and -5;
				// neither gives NaN, so plain equality is enough.
				if ((*row.Type)->RegType == REGT_FLOAT)
				{
					EXPECT_EQ(Run<double>(f, e.Entry), folded->Value.GetFloat()) << Disassemble(f);
				}
				else
				{
					EXPECT_EQ(Run<int>(f, e.Entry), folded->Value.GetInt()) << Disassemble(f);
				}
				delete folded;
				delete runtime;
			}
		}
	}

	TEST_F(ConversionTest, RunTimeTextConversions)
	{
		for (const VMTestEngine &e : VMTestEngines)
		{
			SCOPED_TRACE(e.Name);
			FxExpression *name =
			    Resolve(new FxTypeCast(new FxRuntimeValue(Str("Zombieman")), BuiltinName, false));
			// The resolved name cast becomes the operand of this one, so a single function
			// converts text to name and back, and only the outer node is deleted.
			FxExpression *text = Resolve(new FxTypeCast(name, BuiltinString, false));
			ASSERT_NE(text, nullptr);
			EXPECT_STREQ(Run<FString>(Build(text), e.Entry).GetText(), "Zombieman");
			delete text;
		}
	}

	TEST_F(ConversionTest, DispatcherRefusals)
	{
		struct Row
		{
			Make Value;
			PType *const *Type;
			const char *Message;
		};
		static PType *const *Void = reinterpret_cast<PType *const *>(&BuiltinVoid);
		static PType *const *Error = reinterpret_cast<PType *const *>(&BuiltinError);
		static PType *const *Name = reinterpret_cast<PType *const *>(&BuiltinName);
		static PType *const *Sound = reinterpret_cast<PType *const *>(&BuiltinSound);
		// The first row matches only the start of its message, so it does not depend on how the
		// void type prints its name.
		const Row rows[] = {
		    {[] { return Int(1); }, Void, "Cannot convert SInt4 to "},
		    {[] { return Int(1); }, Error, "Trying to cast to invalid type."},
		    {[] { return Int(1); }, Name, "Cannot convert to name"},
		    {[] { return Float(1); }, Sound, "Cannot convert to sound"},
		};
		for (const Row &row : rows)
		{
			VMTestPrinted.clear();
			EXPECT_EQ(Resolve(new FxTypeCast(row.Value(), *row.Type, false)), nullptr);
			EXPECT_NE(Messages().find(row.Message), std::string::npos) << Messages();
		}
	}

	TEST_F(ConversionTest, NullConstantClassFoldsToNone)
	{
		// DObject only supplies the static type of the pointer. There is no class whose name could
		// be taken, so the fold has to answer without following the null pointer.
		FxExpression *result = Resolve(new FxNameCast(
		    new FxConstant(NewClassPointer(RUNTIME_CLASS(DObject)), static_cast<void *>(nullptr), TestPos()),
		    true));
		ASSERT_NE(result, nullptr);
		ASSERT_TRUE(result->IsConstant());
		EXPECT_EQ(static_cast<FxConstant *>(result)->Value.GetName(), NAME_None);
		delete result;
	}

	// A native struct value that may or may not have an address, writable or not.
	class FxNativeStructValue : public FxExpression
	{
	public:
		// The node is marked as resolved and gets its type here, so the cast finds a finished
		// operand whose address and write access the test controls directly.
		FxNativeStructValue(PType *type, bool addressable, bool writable)
		    : FxExpression(ExprKind::Nop, TestPos()), Addressable(addressable), Writable(writable)
		{
			ResultType = type;
			Resolved = true;
		}
		bool TakeAddress(FxCompileContext &, bool *writable) override
		{
			// A caller that does not care about write access passes null. The return value answers
			// a different question, whether there is an address at all.
			if (writable != nullptr) *writable = Writable;
			return Addressable;
		}
		bool Addressable, Writable;
	};

	TEST_F(ConversionTest, NativeStructsBecomePointersOnlyWithAnAddress)
	{
		PStruct *native = NewStruct("ExprTestNative", nullptr, true);
		// The destination asks for write access, which is what brings the version-dependent rule
		// for read-only sources into play.
		PPointer *writable = NewPointer(native, false);
		const struct
		{
			bool Addressable, Writable;
			VersionInfo Version;
			// True does not mean free of complaints: at 4.12 the read-only source is reported and
			// a pointer still comes back, typed as writable. At 4.11 the same source gives a
			// read-only pointer instead.
			bool Resolves;
			bool ReadOnlyResult;
			const char *Message;
		} rows[] = {
		    {true, true, {4, 13, 0}, true, false, ""},
		    // Nothing to point at: refused rather than a pointer to nowhere.
		    {false, true, {4, 13, 0}, false, false, "Cannot take the address"},
		    {true, false, {4, 12, 0}, true, false, "Trying to assign readonly value to writable type."},
		    // Older scripts still compile, but the pointer they get stays read-only.
		    {true, false, {4, 11, 0}, true, true, "stays readonly"},
		};
		for (const auto &row : rows)
		{
			VMTestPrinted.clear();
			FxExpression *r =
			    Resolve(new FxTypeCast(new FxNativeStructValue(native, row.Addressable, row.Writable),
			                           writable, false),
			            row.Version);
			EXPECT_EQ(r != nullptr, row.Resolves) << VMTestPrinted;
			if (r != nullptr)
			{
				ASSERT_TRUE(r->ResultType->isPointer());
				EXPECT_EQ(static_cast<PPointer *>(r->ResultType)->ReadOnly, row.ReadOnlyResult);
				delete r;
			}
			if (*row.Message)
			{
				EXPECT_NE(VMTestPrinted.find(row.Message), std::string::npos) << VMTestPrinted;
			}
		}
	}

	// ---- vectors ----

	TEST_F(ConversionTest, VectorLiteralsFlattenAndCountDimensions)
	{
		// Arguments left null are absent components, so the same helper builds literals with two,
		// three or four entries.
		auto vec = [](FxExpression *a, FxExpression *b, FxExpression *c = nullptr, FxExpression *d = nullptr)
		{ return new FxVectorValue(a, b, c, d, TestPos()); };
		FxExpression *two = Resolve(vec(Int(1), Int(2)));
		ASSERT_NE(two, nullptr);
		EXPECT_EQ(two->ResultType, BuiltinVector2);
		EXPECT_TRUE(static_cast<FxVectorValue *>(two)->AllConstant);
		delete two;

		// The inner vector is spread over the first two components and the 3 moves to the third,
		// which makes a Vector3 out of two arguments.
		auto nested = static_cast<FxVectorValue *>(Resolve(vec(vec(Int(1), Int(2)), Int(3))));
		ASSERT_NE(nested, nullptr);
		EXPECT_EQ(nested->ResultType, BuiltinVector3);
		for (int i = 0; i < 3; ++i)
		{
			ASSERT_NE(nested->Components[i], nullptr);
			EXPECT_TRUE(nested->Components[i]->IsConstant());
		}
		for (const VMTestEngine &e : VMTestEngines)
		{
			// The three components land in three consecutive registers.
			VMFunctionBuilder build(0);
			// The same resolved tree is emitted once per interpreter, so emitting must leave it
			// fit for another round; it is deleted only after the loop.
			ExpEmit v = nested->Emit(&build);
			EXPECT_EQ(v.RegSpan, 3);
			build.Emit(OP_RET, RET_FINAL, v.ParamFlags(), v.RegIndex);
			VMScriptFunction *f = Finish(build);
			// Replacing the entry point makes VMCall run the function on the interpreter under
			// test.
			f->EntryPoint = e.Entry;
			double out[3] = {};
			VMReturn ret;
			ret.Location = out;
			// The multi-register flag makes the return store three doubles starting at Location,
			// so out needs room for all three. VMCall still reports one result, because a vector
			// counts as a single return value.
			ret.RegType = REGT_FLOAT | REGT_MULTIREG3;
			EXPECT_EQ(VMCall(f, nullptr, 0, &ret, 1), 1);
			EXPECT_EQ(out[0], 1);
			EXPECT_EQ(out[1], 2);
			EXPECT_EQ(out[2], 3);
		}
		delete nested;

		// Dimensions are counted after flattening. The first literal has three arguments, 3 + 1 +
		// 1, and the second has four, 2 + 1 + 1 + 1; both come to five and get the same message.
		for (FxVectorValue *five : {vec(vec(Int(1), Int(2), Int(3)), Int(4), Int(5)),
		                            vec(vec(Int(1), Int(2)), Int(3), Int(4), Int(5))})
		{
			VMTestPrinted.clear();
			EXPECT_EQ(Resolve(five), nullptr);
			EXPECT_NE(Messages().find("Vector of 5 dimensions is not supported"), std::string::npos)
			    << Messages();
		}
		VMTestPrinted.clear();
		// The one-letter rule that turns "A" into 65 does not extend to vector components, where
		// text is refused.
		EXPECT_EQ(Resolve(vec(Int(1), Str("x"))), nullptr);
		EXPECT_NE(Messages().find("Numeric type expected"), std::string::npos) << Messages();
	}

	TEST_F(ConversionTest, QuaternionLiteralNeedsFourComponents)
	{
		EXPECT_EQ(Resolve(new FxQuaternionValue(Int(1), Int(2), Int(3), nullptr, TestPos())), nullptr);
		EXPECT_NE(Messages().find("Quat expression requires 4 arguments, got 3 instead"), std::string::npos)
		    << Messages();
		// A three-part vector and one number make four components out of two arguments, so here
		// too the count is taken after flattening.
		FxExpression *q =
		    Resolve(new FxQuaternionValue(new FxVectorValue(Int(1), Int(2), Int(3), nullptr, TestPos()),
		                                  Int(4), nullptr, nullptr, TestPos()));
		ASSERT_NE(q, nullptr);
		EXPECT_EQ(q->ResultType, BuiltinQuat);
		delete q;
	}

	TEST_F(ConversionTest, AngleToVectorRunsCosineAndSine)
	{
		for (const VMTestEngine &e : VMTestEngines)
		{
			// The angle is in degrees: 90 gives the cosine 0 as the first component and the sine 1
			// as the second.
			FxExpression *v = Resolve(new FxToVector(Int(90)));
			ASSERT_NE(v, nullptr);
			VMFunctionBuilder build(0);
			ExpEmit value = v->Emit(&build);
			build.Emit(OP_RET, RET_FINAL, value.ParamFlags(), value.RegIndex);
			VMScriptFunction *f = Finish(build);
			f->EntryPoint = e.Entry;
			// Filled with 9 so that the expected 0 cannot be mistaken for a component that was
			// never written.
			double out[2] = {9, 9};
			VMReturn ret;
			ret.Location = out;
			ret.RegType = REGT_FLOAT | REGT_MULTIREG2;
			EXPECT_EQ(VMCall(f, nullptr, 0, &ret, 1), 1);
			// The cosine of 90 degrees need not come out as exactly 0 in double arithmetic,
			// because the angle in radians is itself rounded, hence the small tolerance.
			EXPECT_NEAR(out[0], 0, 1e-12);
			EXPECT_NEAR(out[1], 1, 1e-12);
			delete v;
		}
	}

} // namespace
