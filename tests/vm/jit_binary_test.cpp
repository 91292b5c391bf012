// The script JIT in the built program: the base archive compiles without an error and lists every
// function, woken fights on MAP01 and MAP12 recorded with compiled scripts play back to the same
// state digests with the interpreter and with the JIT, and generated mods (among them functions
// with more live values than the machine has registers) answer alike on both.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	std::vector<std::string> DigestLines(const std::string &output)
	{
		std::vector<std::string> lines;
		std::istringstream in(output);
		for (std::string line; std::getline(in, line);)
			if (line.rfind("digest ", 0) == 0) lines.push_back(line);
		return lines;
	}

	std::string RunTarvex(const std::filesystem::path &home, const std::string &args, bool playsAGame = true)
	{
		const testsupport::FCommandResult result =
		    testsupport::FProgramRun("-iwad freedoom2.wad -nosound " + args).TimeLimit(200).Home(home).Run();
		// -norun ends the program after start-up with its own status.
		if (playsAGame)
		{
			EXPECT_EQ(result.Status, 0) << result.Output;
		}
		return result.Output;
	}

	TEST(JitBinary, TheBaseArchiveCompilesAndListsEveryFunction)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_jit_");
		const std::string log = RunTarvex(home, "-norun -dumpjit +vm_jit 1", false);
		std::ifstream file(home / "dumpjit.txt");
		std::stringstream text;
		text << file.rdbuf();
		const std::string listing = text.str();
		std::filesystem::remove_all(home);
		EXPECT_EQ(log.find("Unexpected JIT error"), std::string::npos) << log;
		size_t functions = 0, lines = 0;
		for (size_t at = 0; (at = listing.find("Function: ", at)) != std::string::npos; at++)
			functions++;
		for (size_t at = 0; (at = listing.find("; line ", at)) != std::string::npos; at++)
			lines++;
		EXPECT_GT(functions, 500u);
		EXPECT_GT(lines, 10 * functions);
		EXPECT_NE(listing.find("Function: PlayerPawn.BringUpWeapon"), std::string::npos);
	}

	// MAP01 and MAP12, the busiest map, with every monster awake: the recording made with the JIT
	// plays back to its own lines with the interpreter and with the JIT.
	TEST(JitBinary, AFightRecordedWithTheJitPlaysBackAlikeWithAndWithoutIt)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		for (const char *map : {"MAP01", "MAP12"})
		{
			SCOPED_TRACE(map);
			const std::filesystem::path home = testsupport::MakeHome("tarvex_jitdigest_");
			std::ofstream(home / "run.cfg") << "god\nwait 2100; quit\n";
			const std::string mods =
			    "-file '" TARVEX_SOURCE_DIR "/tests/game/digest_fixture' '" TARVEX_SOURCE_DIR
			    "/tests/game/wake_fixture' ";
			const std::string recorded =
			    RunTarvex(home, mods + "-skill 4 -rngseed 1 +map " + map +
			                        " +i_timescale 100000 -record fight -exec run.cfg +vm_jit 1");
			const std::string interpreted = RunTarvex(home, mods + "-timedemo fight.lmp +vm_jit 0");
			const std::string compiled = RunTarvex(home, mods + "-timedemo fight.lmp +vm_jit 1");
			std::filesystem::remove_all(home);
			const std::vector<std::string> a = DigestLines(interpreted), b = DigestLines(compiled),
			                               r = DigestLines(recorded);
			ASSERT_GE(a.size(), 50u) << interpreted;
			EXPECT_EQ(a, b);
			EXPECT_EQ(a[0].rfind(std::string("digest ") + map + " ", 0), 0u) << a[0];
			// The recording's own lines are the first of the playback's.
			ASSERT_LE(r.size(), a.size());
			EXPECT_TRUE(std::equal(r.begin(), r.end(), a.begin()));
		}
	}
} // namespace

namespace
{
	// One generated function, `static int G<i>(int n)`: the template is i % 12 (loops and switch
	// tables, strings, vectors, quaternions, casts, virtual calls, native calls, out and multiple
	// results, dynamic arrays, maps, foreach, a dense switch), its constants drawn from i.
	std::string GeneratedFunction(int i)
	{
		const std::string n = "G" + std::to_string(i), k = std::to_string(i % 97 + 2),
		                  k2 = std::to_string(i % 13 + 1);
		const std::string head = "\tstatic int " + n + "(int n)\n\t{\n";
		switch (i % 12)
		{
		case 0:
			return head + "\t\tint s = " + k + ";\n\t\tfor (int i = 0; i < (n & 15) + 3; i++)\n\t\t{\n" +
			       "\t\t\tswitch ((i + n) % 4)\n\t\t\t{\n\t\t\tcase 0: s += i * " + k2 +
			       "; break;\n\t\t\tcase 1: s ^= i << 3;\n\t\t\tcase 2: s -= n; break;\n"
			       "\t\t\tdefault: s = s * 3 + 1; if (s > 100000) continue; s++;\n\t\t\t}\n\t\t}\n"
			       "\t\tint j = 0;\n\t\twhile (j < 5) { s += j * j; j++; if (s % 7 == 3) break; }\n"
			       "\t\treturn s;\n\t}\n";
		case 1:
			return head + "\t\tString t = String.Format(\"%d-%s\", n, \"ab" + k + "c\");\n" +
			       "\t\tt = t .. \"xyz\" .. n;\n\t\tint h = t.Length();\n"
			       "\t\th = h * 31 + t.IndexOf(\"c\");\n\t\tString u = t.Mid(1, 3);\n"
			       "\t\th = h * 31 + u.Length() + t.ByteAt(0);\n"
			       "\t\tif (u == \"b" +
			       k + "\") h++;\n\t\treturn h;\n\t}\n";
		case 2:
			return head + "\t\tVector3 v = (n, " + k + ", 0.5);\n\t\tVector3 w = (1, -2, n * 0.25);\n" +
			       "\t\tVector3 c = v cross w;\n\t\tdouble d = v dot w;\n\t\tVector2 p = (v.x, w.y) * 1.5;\n"
			       "\t\tVector3 sum = v + w;\n\t\treturn int(c.Length() * 100 + d + sum.x * 7 + "
			       "p.Length());\n\t}\n";
		case 3:
			return head + "\t\tQuat q = Quat.FromAngles(n, " + k + ", 0);\n" +
			       "\t\tQuat r = q * Quat.AxisAngle((0, 0, 1), " + k2 + ");\n" +
			       "\t\tVector3 turned = r * (1, 2, 3);\n\t\tVector3 back = r.Conjugate() * turned;\n"
			       "\t\treturn int(turned.x * 10000) + int(turned.y * 1000) + int(back.z * 100);\n\t}\n";
		case 4:
			return head + "\t\tdouble d = n * 1.37 + " + k + ";\n\t\tuint u = uint(n) * 7;\n" +
			       "\t\tbool b = n;\n\t\tdouble e = u;\n\t\tName nm = String.Format(\"g%d\", n & 3);\n"
			       "\t\treturn int(d) + int(u >> 3) + (b ? 1 : 0) + int(-d) + (nm == 'g1' ? 5 : 0) + int(e / "
			       "1000) + "
			       "int(floor(d / 3));\n\t}\n";
		case 5:
			return head + "\t\tGenBase o = (n & 1) ? GenBase(new(\"GenSub" + std::to_string(i % 4) +
			       "\")) : GenBase(new(\"GenBase\"));\n"
			       "\t\treturn o.V(n) * 3 + o.W(" +
			       k + ");\n\t}\n";
		case 6:
			return head + "\t\treturn abs(n - " + k + ") + min(n, " + k + ") + max(n, " + k2 +
			       ") + clamp(n, -" + k + ", " + k +
			       ") + int(sin(n * 10.0) * 1000) + int(sqrt(abs(n) + 1.0) * 100) + " + "int(atan2(n, " + k2 +
			       ") * 1000);\n\t}\n";
		case 7:
			return head + "\t\tint y;\n\t\tint a;\n\t\tdouble b;\n\t\t[a, b] = Two" + std::to_string(i % 3) +
			       "(n, y);\n\t\treturn a + y + int(b * 10);\n\t}\n";
		case 8:
			return head + "\t\tArray<int> a;\n\t\tfor (int i = 0; i < (n & 7) + 2; i++) a.Push(i * " + k +
			       ");\n\t\tint s = 0;\n\t\tfor (int i = 0; i < a.Size(); i++) s += a[i];\n"
			       "\t\ta.Delete(0);\n\t\treturn s + a.Size() * 100 + int(a.Find(" +
			       k + "));\n\t}\n";
		case 9:
			return head + "\t\tMap<int, int> m;\n\t\tm.Insert(n, " + k + ");\n\t\tm.Insert(" + k +
			       ", n);\n\t\tm.Insert(n + 1, 5);\n\t\tint s = m.CountUsed();\n"
			       "\t\tif (m.CheckKey(n)) s += m.Get(n);\n\t\tm.Remove(n + 1);\n"
			       "\t\treturn s * 1000 + m.CountUsed() + m.GetIfExists(-12345);\n\t}\n";
		case 10:
			return head + "\t\tArray<double> a;\n\t\ta.Push(n);\n\t\ta.Push(" + k +
			       ");\n\t\ta.Push(n * 0.5);\n\t\tdouble s = 0;\n\t\tforeach (x : a) s += x * 3;\n"
			       "\t\treturn int(s);\n\t}\n";
		default:
			return head + "\t\tswitch (n & 7)\n\t\t{\n\t\tcase 0: return " + k +
			       ";\n\t\tcase 1: return n * 2;\n\t\tcase 2: return -n;\n\t\tcase 3: return " + k2 +
			       " * 9;\n\t\tcase 4: return n ^ " + k +
			       ";\n\t\tcase 5: return n >> 1;\n\t\tcase 6: return n % 5;\n\t\tdefault: return "
			       "77;\n\t\t}\n\t}\n";
		}
	}

	// The mod: the classes the generated functions use, the functions, and a thinker made by
	// MAP01's tech pillar that calls each over the argument table at the first tic.
	std::string GeneratedMod(int count)
	{
		std::string text = "version \"4.13\"\n"
		                   "class GenBase\n{\n\tvirtual int V(int x) { return x + 1; }\n\tint W(int x) { "
		                   "return x * 2; }\n}\n";
		for (int s = 0; s < 4; s++)
			text += "class GenSub" + std::to_string(s) +
			        " : GenBase\n{\n\toverride int V(int x) { return x * " + std::to_string(s + 3) +
			        " - 1; }\n}\n";
		text += "class GenFuncs\n{\n";
		for (int t = 0; t < 3; t++)
			text += "\tstatic int, double Two" + std::to_string(t) + "(int x, out int y)\n\t{\n\t\ty = x * " +
			        std::to_string(t + 2) + ";\n\t\treturn x + 1, x * 0.5;\n\t}\n";
		for (int i = 0; i < count; i++)
			text += GeneratedFunction(i);
		text += "\tstatic void RunAll()\n\t{\n\t\tstatic const int args[] = { 0, 1, -7, 100, 12345 };\n"
		        "\t\tfor (int a = 0; a < 5; a++)\n\t\t{\n\t\t\tint n = args[a];\n";
		for (int i = 0; i < count; i++)
			text += "\t\t\tConsole.Printf(\"gen " + std::to_string(i) + " %d %d\", n, G" + std::to_string(i) +
			        "(n));\n";
		text += "\t\t}\n\t}\n}\n"
		        "class GenStarter : TechPillar replaces TechPillar\n{\n\tbool done;\n"
		        "\tStates\n\t{\n\tSpawn:\n\t\tTNT1 A -1;\n\t\tStop;\n\t}\n"
		        "\toverride void Tick()\n\t{\n\t\tSuper.Tick();\n\t\tif (done) return;\n\t\tdone = true;\n"
		        "\t\tGenFuncs.RunAll();\n\t}\n}\n";
		return text;
	}

	// The mod folder's functions, run once interpreted and once compiled from MAP01's first tics,
	// print the same `expected` lines that start with `prefix`, and no compile of the JIT fails.
	void ExpectTheModAnswersAlike(const std::filesystem::path &home, const std::string &mod,
	                              const std::string &prefix, size_t expected)
	{
		std::ofstream(home / "run.cfg") << "wait 3; quit\n";
		auto lines = [&](const std::string &output)
		{
			std::vector<std::string> found;
			std::istringstream in(output);
			for (std::string line; std::getline(in, line);)
				if (line.rfind(prefix, 0) == 0) found.push_back(line);
			return found;
		};
		const std::string args = mod + " +map MAP01 -exec run.cfg +vm_jit ";
		const std::string interpreted = RunTarvex(home, args + "0");
		const std::string compiled = RunTarvex(home, args + "1");
		std::filesystem::remove_all(home);
		EXPECT_EQ(compiled.find("Unexpected JIT error"), std::string::npos) << compiled;
		const std::vector<std::string> a = lines(interpreted), b = lines(compiled);
		ASSERT_EQ(a.size(), expected) << interpreted.substr(0, 20000);
		ASSERT_EQ(b.size(), a.size());
		for (size_t i = 0; i < a.size(); i++)
			EXPECT_EQ(b[i], a[i]);
	}

	// 2,000 generated functions compile without an unexpected JIT error, and every one answers
	// alike over the argument table with the interpreter and with the JIT.
	TEST(JitBinary, TwoThousandGeneratedFunctionsAnswerAlikeInterpretedAndCompiled)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		constexpr int Count = 2000;
		const std::filesystem::path home = testsupport::MakeHome("tarvex_jitgen_");
		std::filesystem::create_directories(home / "gen");
		std::ofstream(home / "gen" / "KSCRIPT") << GeneratedMod(Count);
		ExpectTheModAnswersAlike(home, "-file gen", "gen ", size_t(Count) * 5);
	}
} // namespace

namespace
{
	// A small deterministic generator, so that every run of the test makes the same mod.
	struct FPressureDice
	{
		uint32_t State;
		int Below(int n)
		{
			State = State * 1664525u + 1013904223u;
			return int((State >> 8) % uint32_t(n));
		}
	};

	// The statements of a pressure function: every operation family the compiler emits for ints,
	// unsigned ints, doubles, vectors and quaternions, and calls between them. Each "$" use is a
	// local of its kind drawn at random (i int, u uint, d double, v Vector3, w Vector2, x Vector4,
	// q Quat; the digit after it only reads better), "$k" a small constant.
	const char *const PressureTemplates[] = {
	    "$i1 = $i2 * $k - $i3 + abs($i2) + (~$i3) + min($i1, $i2) + max($i3, $k);",
	    "$i1 = ($i2 << ($i3 & 31)) ^ ($i2 >> $k) ^ ($i3 >>> 3);",
	    "$i1 = $i2 / (($i3 & 7) + 1) + $i2 % (($i1 & 3) + 1);",
	    "$u1 = $u2 / (($u1 & 7) + 1u) + $u2 % 5u + uint($i1) * 3;",
	    "$i1 = int($d1) + int($d2 * 1000); $u1 = uint($d3);",
	    "$d1 = $d2 * 1.5 - $d3 / (abs($d1) + 0.25) + double($u1) * 0.001;",
	    "$d1 = $d2 % 2.5 + ($d3 % -1.75) + min($d1, $d2) - max($d3, 0.5);",
	    "$d1 = $d2 ** 2 + sqrt(abs($d3)) + sin($d1) + cos($d2 * 10) + atan2($d3, $d1) + floor($d2) + "
	    "round($d3);",
	    "if ($d1 < $d2) $i1++; else if ($d2 <= $d3) $i2--; if ($d1 == $d3 || $d1 ~== $d2) $i3 ^= 5;",
	    "if ($u1 < $u2) $i1 += 2; { bool b = $d1; bool c = $i2; $i3 += b + c * 2; }",
	    "$v1 = -$v2 + $v3 * $d1;",
	    "$v1 = ($v2 cross $v3) / (abs($d1) + 1) - $v1 * 0.5;",
	    "$d1 = $v1 dot $v2 + $v3.Length() + $w1.Length() + ($w1 dot $w2);",
	    "$v1 = H($v2, $d1) + $v3; $v2 = -H(-$v1, -$d2);",
	    "if ($v1 == $v2) $i1++; if ($v1 ~== $v3) $i2 += 3;",
	    "$w1 = -$w2 + ($d1, $d2) * $d3;",
	    "$d1 = F($d2, $i1) + G($i2, $d3);",
	    "O($i1, $d1, $v1);",
	    "$x1 = -$x2 + $x1 * $d1 - $x2 / (abs($d2) + 1); $d3 = $x1 dot $x2 + $x1.Length();",
	    "$q1 = $q2 * $q1; $q1 = $q1.Unit(); $v1 = $q2 * $v2 + $v1;",
	    "$q1 = Quat.FromAngles($d1, $d2, $d3) * $q2.Conjugate();",
	    "s = S(s.Left(6), $i1); $i2 += s.Length() + (s == \"x\" ? 1 : 0) + (s < \"m\" ? 2 : 0);",
	    "{ Vector3 t = $v1; $v2 = t; $v3 = -t; $x1 = ($d1, $d2, t.x, $d3); }",
	    "s = String.Format(\"%d %.3f %u\", $i1, $d1, $u1).Left(10); $i2 = s.ToInt() + int(s.ToDouble());",
	};

	std::string PressureStatement(FPressureDice &dice)
	{
		const std::string pattern = PressureTemplates[dice.Below(int(std::size(PressureTemplates)))];
		std::string text;
		for (size_t at = 0; at < pattern.size(); at++)
		{
			if (pattern[at] != '$')
			{
				text += pattern[at];
				continue;
			}
			const char kind = pattern[++at];
			if (kind == 'k')
			{
				text += std::to_string(dice.Below(40) - 8);
				continue;
			}
			at++; // the digit only tells the uses apart
			const int count = kind == 'i' || kind == 'd'   ? 12
			                  : kind == 'v'                ? 8
			                  : kind == 'u' || kind == 'w' ? 4
			                                               : 3;
			text += kind + std::to_string(dice.Below(count));
		}
		return text;
	}

	// `String P<f>(int n)` or, with `simple`, `void P<f>(int n, Array<double> res)`: 12 ints, 4
	// unsigned ints, 12 doubles, 8 three- and 4 two-component vectors, 3 four-component vectors
	// and 3 quaternions, all live to the end, under 50 statements of which many call. The string
	// form joins every value into its result (its strings make its frame a full one); the simple
	// form, without strings, pushes every value onto `res`.
	std::string PressureFunction(int f, FPressureDice &dice, bool simple)
	{
		const std::string n = std::to_string(f);
		std::string text = simple ? "\tvoid P" + n + "(int n, Array<double> res)\n\t{\n"
		                          : "\tString P" + n + "(int n)\n\t{\n";
		auto line = [&](const std::string &s) { text += "\t\t" + s + "\n"; };
		std::vector<std::string> values;
		for (int i = 0; i < 12; i++)
		{
			const std::string s = std::to_string(i);
			line("int i" + s + " = n * " + std::to_string(dice.Below(19) - 9) + " + " +
			     std::to_string(dice.Below(199) - 99) + ";");
			values.push_back("i" + s);
		}
		for (int i = 0; i < 4; i++)
		{
			const std::string s = std::to_string(i);
			line("uint u" + s + " = uint(n * " + std::to_string(dice.Below(19) - 9) + " - " +
			     std::to_string(dice.Below(99)) + ");");
			values.push_back("double(u" + s + ")");
		}
		for (int i = 0; i < 12; i++)
		{
			const std::string s = std::to_string(i);
			line("double d" + s + " = n * " + std::to_string(dice.Below(61) - 30) + ".125 + " +
			     std::to_string(dice.Below(19) - 9) + ".5;");
			values.push_back("d" + s);
		}
		for (int i = 0; i < 8; i++)
		{
			const std::string s = std::to_string(i);
			line("Vector3 v" + s + " = (n + " + s + ", d" + s + ", i" + s + " * 0.5);");
			for (const char *c : {".x", ".y", ".z"})
				values.push_back("v" + s + c);
		}
		for (int i = 0; i < 4; i++)
		{
			const std::string s = std::to_string(i);
			line("Vector2 w" + s + " = (n - " + s + ", d" + std::to_string(i + 4) + ");");
			for (const char *c : {".x", ".y"})
				values.push_back("w" + s + c);
		}
		for (int i = 0; i < 3; i++)
		{
			const std::string s = std::to_string(i);
			line("Vector4 x" + s + " = (n, " + s + ", d" + s + ", i" + s + ");");
			line("Quat q" + s + " = Quat.FromAngles(n * " + std::to_string(i + 1) + ", " +
			     std::to_string(i * 7) + ", n);");
			for (const char *c : {".x", ".y", ".z", ".w"})
			{
				values.push_back("x" + s + c);
				values.push_back("q" + s + c);
			}
		}
		if (!simple) line("String s = \"a\";");
		for (int k = 0; k < 50;)
		{
			const std::string statement = PressureStatement(dice);
			if (simple && statement.find("s = ") != std::string::npos) continue;
			line(statement);
			k++;
		}
		if (!simple) line("String r = s;");
		for (const std::string &value : values)
			line(simple ? "res.Push(" + value + ");" : "r.AppendFormat(\" %.17g\", " + value + ");");
		if (!simple) line("return r;");
		return text + "\t}\n";
	}

	// Functions whose many live values outnumber the machine's registers: the allocator keeps
	// some in stack slots, across the calls too, while every operation family reads and writes
	// them; each answers alike interpreted and compiled, with a full frame and with a simple one.
	TEST(JitBinary, ValuesKeptInStackSlotsAcrossCallsAnswerAlikeInterpretedAndCompiled)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		constexpr int Functions = 24;
		FPressureDice dice{20270104u};
		std::string mod =
		    "version \"4.13\"\nclass PressureProbe : StaticEventHandler\n{\n"
		    "\tstatic double F(double a, int b) { return a * 0.5 + b; }\n"
		    "\tstatic int G(int a, double b) { return a ^ int(b * 3); }\n"
		    "\tstatic Vector3 H(Vector3 v, double s) { return (v.y * s, -v.z, v.x + s); }\n"
		    "\tstatic String S(String a, int k) { return a .. k; }\n"
		    "\tstatic void O(out int a, out double b, out Vector3 c) { a += 3; b = b * 2 - 1; c = "
		    "(c.z, c.x, -c.y); }\n";
		for (int f = 0; f < Functions; f++)
			mod += PressureFunction(f, dice, f % 2 == 1);
		mod += "\toverride void WorldLoaded(WorldEvent e)\n\t{\n\t\tfor (int n = -2; n < 3; n++)\n\t\t{\n";
		for (int f = 0; f < Functions; f++)
		{
			const std::string p = std::to_string(f);
			if (f % 2 == 1)
				mod += "\t\t\t{\n\t\t\t\tArray<double> res;\n\t\t\t\tP" + p +
				       "(n, res);\n\t\t\t\tString t;\n\t\t\t\tforeach (v : res) t.AppendFormat(\" %.17g\", "
				       "v);\n\t\t\t\tConsole.Printf(\"pressure " +
				       p + " %d%s\", n, t);\n\t\t\t}\n";
			else
				mod += "\t\t\tConsole.Printf(\"pressure " + p + " %d%s\", n, P" + p + "(n));\n";
		}
		mod += "\t\t}\n\t}\n}\n";
		const std::filesystem::path home = testsupport::MakeHome("tarvex_jitpressure_");
		std::filesystem::create_directories(home / "pressure");
		std::ofstream(home / "pressure" / "KSCRIPT") << mod;
		std::ofstream(home / "pressure" / "MAPINFO")
		    << "gameinfo\n{\n\tAddEventHandlers = \"PressureProbe\"\n}\n";
		ExpectTheModAnswersAlike(home, "-nomonsters -file pressure", "pressure ", size_t(Functions) * 5);
	}
} // namespace
