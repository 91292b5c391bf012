// Calls any declared native through its VM entry with arguments of its declared types, the way
// compiled script code would: every registered native is found by its script declaration, its
// self and object arguments come from a fixture level, and its plain values from a value source
// (a fixed table of ordinary and hostile values, or a fuzzer's bytes). What is allowed back is a
// return, a script abort or a recoverable error; anything else is a finding. Header-only and
// free of the test framework, so the fuzzer shares it.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/actors/nativestructs.h"
#include "simulation/records/player.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "simulation/gamedata/weaponslots.h"
#include "objtest_env.h"
#include "testscope.h"

namespace nativecalls
{
	// The map records' script sizes, as start-up declares them before any script indexes them,
	// and before the compile that follows: once a registry, since a second declaration would make
	// new types under the same names (a registry holding another compile goes down first).
	inline void EnsureNativeStructs()
	{
		PrepareRegistryForBaseArchive();
		ObjTest::EnsureObjectModel();
		static int declaredIn = -1;
		if (declaredIn == TestRegistryStops) return;
		declaredIn = TestRegistryStops;
		InitGameNativeStructs();
	}

	struct FNative
	{
		const AFuncDesc *Desc;
		PFunction *Func;
		std::string Name; // "Type.Function"
	};

	// Every native of the table with the script declaration it is bound to, in table order.
	inline std::vector<FNative> DeclaredNatives()
	{
		std::vector<FNative> out;
		PSymbolTable *globals = NamespaceManager.GlobalSymbols();
		for (const AFuncDesc &desc : NativeFunctionTable)
		{
			const char *typeName = desc.ClassName[0] != 0 ? desc.ClassName + 1 : desc.ClassName;
			FName name(typeName, true);
			if (name == NAME_None) continue;
			PType *type = nullptr;
			if (PClassInfo *cls = PClassInfo::FindClass(name)) type = cls->VMType;
			if (type == nullptr && globals != nullptr)
			{
				PSymbol *sym = globals->FindSymbol(name, true);
				if (sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PSymbolType)))
					type = static_cast<PSymbolType *>(sym)->Type;
			}
			if (type != nullptr && type->isPointer() && static_cast<PPointer *>(type)->PointedType != nullptr)
				type = static_cast<PPointer *>(type)->PointedType;
			if (type == nullptr) continue;
			PSymbol *sym = type->Symbols.FindSymbol(FName(desc.FuncName), false);
			if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PFunction))) continue;
			auto *func = static_cast<PFunction *>(sym);
			if (func->Variants.Size() == 0 || func->Variants[0].Implementation == nullptr) continue;
			out.push_back({&desc, func, std::string(typeName) + "." + desc.FuncName});
		}
		return out;
	}

	// Where plain argument values come from.
	class FValueSource
	{
	public:
		virtual ~FValueSource() = default;
		virtual int Int() = 0;
		virtual double Float() = 0;
		virtual const FString *String() = 0;
		// Whether an optional object or class argument is given (else null).
		virtual bool Present() = 0;
		// What an object argument is: the fixture's (0), null (1), a destroyed one (2) or an actor
		// of another level (3).
		virtual int ObjectKind() = 0;
	};

	// One row of ordinary or hostile values, the same for every argument of a call.
	class FTableSource : public FValueSource
	{
	public:
		static constexpr int Rows = 7;
		explicit FTableSource(int row) : Row(row % Rows)
		{
			Strings[0] = "";
			Strings[1] = "MAP01";
			Strings[2] = "$NOSUCHLABEL";
			Strings[3] = "file:/etc/passwd";
			Strings[4] = FString(std::string(4096, 'x').c_str());
			Strings[5] = "%s%s%n%d";
			Strings[6] = "Actor";
		}
		int Int() override
		{
			static const int values[Rows] = {1, 0, -1, 2147483647, -2147483647 - 1, 1 << 30, 65536};
			return values[Row];
		}
		double Float() override
		{
			static const double values[Rows] = {1.0,   0.0,    std::numeric_limits<double>::quiet_NaN(),
			                                    1e300, -1e300, std::numeric_limits<double>::infinity(),
			                                    -0.5};
			return values[Row];
		}
		const FString *String() override { return &Strings[Row]; }
		bool Present() override { return Row % 2 == 0; }
		int ObjectKind() override { return Row % 4; }

	private:
		int Row;
		FString Strings[Rows];
	};

	// Bytes of a fuzzer's input, read in order; zeroes once they run out.
	class FByteSource : public FValueSource
	{
	public:
		FByteSource(const uint8_t *data, size_t size) : Data(data), Size(size) {}
		uint8_t Byte() { return Pos < Size ? Data[Pos++] : 0; }
		int Int() override
		{
			static const int special[8] = {0, 1, -1, 2147483647, -2147483647 - 1, 1 << 30, 255, 65536};
			const uint8_t kind = Byte();
			if (kind < 64) return special[kind & 7];
			uint32_t v = 0;
			for (int i = 0; i < 4; i++)
				v = (v << 8) | Byte();
			return kind < 160 ? int(v & 0xffff) - 0x8000 : int(int64_t(v) - 0x80000000LL);
		}
		double Float() override
		{
			static const double special[8] = {0.0,
			                                  1.0,
			                                  -1.0,
			                                  1e300,
			                                  -1e300,
			                                  std::numeric_limits<double>::quiet_NaN(),
			                                  std::numeric_limits<double>::infinity(),
			                                  1e-300};
			const uint8_t kind = Byte();
			if (kind < 64) return special[kind & 7];
			return double(Int()) / 16.0;
		}
		const FString *String() override
		{
			const uint8_t len = Byte() & 31;
			std::string text;
			for (int i = 0; i < len; i++)
				text += char(Byte());
			Text = FString(text.c_str());
			return &Text;
		}
		bool Present() override { return (Byte() & 1) == 0; }
		int ObjectKind() override { return Byte() & 3; }

	private:
		const uint8_t *Data;
		size_t Size;
		size_t Pos = 0;
		FString Text;
	};

	enum class EOutcome
	{
		Returned,
		Aborted,
		Recoverable,
		Skipped,
		Other, // a finding: any other exception
	};

	struct FResult
	{
		EOutcome Outcome = EOutcome::Returned;
		std::string Message;
		double Seconds = 0;
	};

	// The fixture objects natives receive: the level's records and one actor per class asked for.
	class FFixture
	{
	public:
		explicit FFixture(FLevelLocals *level) : Level(level) {}
		~FFixture()
		{
			for (auto *objects : {&Objects, &Strangers})
				for (auto &[cls, obj] : *objects)
					if (obj != nullptr && !obj->IsDestroyed()) obj->Destroy();
			for (auto &[cls, obj] : Destroyed)
				GC::UnpinObject(obj);
		}

		FLevelLocals *Level;

		// An object of `cls`: an actor standing in the level, a thinker of the level, or a plain
		// object; remade when a call destroyed it. Null for classes that cannot be made alone.
		DObject *ObjectOf(PClassInfo *cls)
		{
			if (cls == nullptr || cls->IsPlaceholder() || cls->Size == 0) return nullptr;
			DObject *&obj = Objects[cls];
			if (obj != nullptr && !obj->IsDestroyed()) return obj;
			obj = Make(cls, Level);
			return obj;
		}

		// An object of `cls` that was destroyed, kept in memory as a script's stale pointer is.
		DObject *DestroyedOf(PClassInfo *cls)
		{
			DObject *&obj = Destroyed[cls];
			if (obj != nullptr) return obj;
			DObject *made = Make(cls, Level);
			if (made == nullptr) return nullptr;
			GC::PinObject(made);
			made->Destroy();
			obj = made;
			return obj;
		}

		// An actor of `cls` that belongs to another level; the fixture's own object for classes
		// that are no actors.
		DObject *StrangerOf(PClassInfo *cls)
		{
			if (cls == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(AActor))) return ObjectOf(cls);
			DObject *&obj = Strangers[cls];
			if (obj == nullptr || obj->IsDestroyed()) obj = Make(cls, &OtherLevel);
			return obj;
		}

		// A native struct of that script name, or null for one the fixture has none of.
		void *StructOf(FName name)
		{
			const std::string n = name.GetChars();
			if (n == "Sector") return Level->sectors.Size() > 0 ? &Level->sectors[0] : nullptr;
			if (n == "Line") return Level->lines.Size() > 0 ? &Level->lines[0] : nullptr;
			if (n == "Side") return Level->sides.Size() > 0 ? &Level->sides[0] : nullptr;
			if (n == "Vertex") return Level->vertexes.Size() > 0 ? &Level->vertexes[0] : nullptr;
			if (n == "Secplane") return Level->sectors.Size() > 0 ? &Level->sectors[0].floorplane : nullptr;
			if (n == "LevelLocals") return Level;
			if (n == "PlayerInfo") return &players[0];
			if (n == "WeaponSlots") return &players[0].weapons;
			return nullptr;
		}

		// Zeroed storage for out arguments and structs passed by value.
		void *Scratch()
		{
			Buffers.emplace_back(new uint64_t[1024]());
			return Buffers.back().get();
		}
		FString *ScratchString()
		{
			Strings.emplace_back(new FString());
			return Strings.back().get();
		}

		void ReleaseScratch()
		{
			Buffers.clear();
			Strings.clear();
		}

	private:
		// Actors stand in `level` (linked when it has a map), thinkers run in it.
		static DObject *Make(PClassInfo *cls, FLevelLocals *level)
		{
			if (cls == nullptr || cls->IsPlaceholder() || cls->Size == 0) return nullptr;
			// A script-abstract native class still needs a self for its natives.
			if (cls->bAbstract)
			{
				cls->bAbstract = false;
				DObject *made = Make(cls, level);
				cls->bAbstract = true;
				return made;
			}
			if (cls->IsDescendantOf(RUNTIME_CLASS(AActor)))
			{
				auto *actor = static_cast<AActor *>(cls->CreateNew());
				actor->Level = level;
				actor->pos = DVector3(200, 200, 0);
				actor->radius = 16;
				actor->Height = 56;
				if (level->subsectors.Size() > 0)
					actor->LinkToWorld(nullptr);
				else
					actor->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
				return actor;
			}
			if (cls->IsDescendantOf(RUNTIME_CLASS(DThinker))) return level->NewThinker(cls, STAT_DEFAULT);
			return cls->CreateNew();
		}

		FLevelLocals OtherLevel;
		std::map<PClassInfo *, DObject *> Objects, Strangers, Destroyed;
		std::vector<std::unique_ptr<uint64_t[]>> Buffers;
		std::vector<std::unique_ptr<FString>> Strings;
	};

	// Whether a type's int slot is an index into an engine table that scripts cannot forge:
	// those get a neutral value instead of a hostile one.
	inline bool IsTableHandle(PType *type)
	{
		return type == BuiltinName || type == BuiltinSound || type == BuiltinSpriteID ||
		       type == BuiltinStateLabel || type == BuiltinTranslationID;
	}

	// One call of `native`: self from the fixture (or null when `nullSelf`), arguments by type.
	inline FResult Call(const FNative &native, FFixture &fixture, FValueSource &values, bool nullSelf)
	{
		FResult result;
		const FuncVariant &variant = native.Func->Variants[0];
		if ((variant.Flags & VARF_VarArg) || variant.Proto == nullptr)
		{
			result.Outcome = EOutcome::Skipped;
			return result;
		}
		const TDynArray<PType *> &args = variant.Proto->ArgumentTypes;
		const bool method = (variant.Flags & VARF_Method) != 0;
		std::vector<VMValue> params;
		for (unsigned i = 0; i < args.Size(); i++)
		{
			PType *type = args[i];
			if (type == nullptr)
			{
				params.emplace_back(nullptr);
				continue;
			}
			const uint32_t flags = i < variant.ArgFlags.Size() ? variant.ArgFlags[i] : 0;
			const bool self = method && i == 0;
			if (self)
			{
				void *obj = nullptr;
				if (!nullSelf)
				{
					if (auto *cls = dynamic_cast<PClassType *>(variant.SelfClass))
						obj = fixture.ObjectOf(cls->ClassInfo);
					else if (variant.SelfClass != nullptr)
						obj = fixture.StructOf(variant.SelfClass->TypeName);
					if (obj == nullptr)
					{
						result.Outcome = EOutcome::Skipped;
						return result;
					}
				}
				params.emplace_back(obj);
				continue;
			}
			if (flags & VARF_Out)
			{
				params.emplace_back(type->RegType == REGT_STRING
				                        ? static_cast<void *>(fixture.ScratchString())
				                        : fixture.Scratch());
				continue;
			}
			switch (type->RegType)
			{
			case REGT_INT:
				if (IsTableHandle(type) || type == BuiltinBool)
					params.emplace_back(values.Present() ? 0 : 1);
				else
					params.emplace_back(values.Int());
				break;
			case REGT_FLOAT:
				for (int r = 0; r < type->RegCount; r++)
					params.emplace_back(values.Float());
				break;
			case REGT_STRING:
				params.emplace_back(values.String());
				break;
			default:
			{
				void *p = nullptr;
				if (type->isObjectPointer())
				{
					PClassInfo *cls = static_cast<PObjectPointer *>(type)->PointedClass();
					switch (values.ObjectKind())
					{
					case 0:
						p = fixture.ObjectOf(cls);
						break;
					case 2:
						p = fixture.DestroyedOf(cls);
						break;
					case 3:
						p = fixture.StrangerOf(cls);
						break;
					default:
						break;
					}
				}
				else if (type->isClassPointer())
				{
					if (values.Present()) p = static_cast<PClassPointer *>(type)->RestrictedClass;
				}
				else if (type->isPointer())
				{
					PType *pointed = static_cast<PPointer *>(type)->PointedType;
					auto *st = dynamic_cast<PStruct *>(pointed);
					if (values.Present() && st != nullptr) p = fixture.StructOf(st->TypeName);
				}
				else
				{
					// Containers and structs by value travel as the address of a zeroed copy.
					p = fixture.Scratch();
				}
				params.emplace_back(p);
				break;
			}
			}
		}

		// Room for every result the declaration names.
		const TDynArray<PType *> &rets = variant.Proto->ReturnTypes;
		std::vector<VMReturn> returns;
		std::vector<std::unique_ptr<double[]>> numbers;
		for (unsigned i = 0; i < rets.Size(); i++)
		{
			numbers.emplace_back(new double[4]());
			switch (rets[i] != nullptr ? int(rets[i]->RegType) : int(REGT_NIL))
			{
			case REGT_INT:
				returns.emplace_back(reinterpret_cast<int *>(numbers.back().get()));
				break;
			case REGT_FLOAT:
				returns.emplace_back(numbers.back().get());
				break;
			case REGT_STRING:
				returns.emplace_back(fixture.ScratchString());
				break;
			default:
				returns.emplace_back(reinterpret_cast<void **>(numbers.back().get()));
				break;
			}
		}

		if (std::getenv("TARVEX_TRACE_NATIVES") != nullptr)
			std::fprintf(stderr, "%s%s\n", native.Name.c_str(), nullSelf ? " (null self)" : "");
		const auto start = std::chrono::steady_clock::now();
		try
		{
			VMCall(variant.Implementation, params.data(), int(params.size()), returns.data(),
			       int(returns.size()));
		}
		catch (const CVMAbortException &err)
		{
			result.Outcome = EOutcome::Aborted;
			result.Message = err.what();
		}
		catch (const CRecoverableError &err)
		{
			result.Outcome = EOutcome::Recoverable;
			result.Message = err.what();
		}
		catch (const std::exception &err)
		{
			result.Outcome = EOutcome::Other;
			result.Message = err.what();
		}
		result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		fixture.ReleaseScratch();
		return result;
	}
} // namespace nativecalls
