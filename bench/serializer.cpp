// Benchmarks of the serializer: a savegame-sized object table (10,000 objects of 50 fields)
// written and read back, against RapidJSON's own writer and reader on the same document, and
// member look-up by name in objects of 1k to 100k keys (which must stay linear overall).
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <vector>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/serializer.h"

#include "benchcheck.h"

namespace
{
	constexpr int NumObjects = 10000;
	// The split fixes the keys too: field0 to field29 are ints, field30 to field39 floats, field40
	// to field49 strings. The record, SumDocument and BM_RapidJsonWrite all walk them in this
	// order.
	constexpr int IntFields = 30, FloatFields = 10, StringFields = 10; // 50 fields

	const std::vector<std::string> &FieldKeys()
	{
		static const std::vector<std::string> keys = []
		{
			std::vector<std::string> k;
			for (int i = 0; i < IntFields + FloatFields + StringFields; i++)
			{
				k.push_back("field" + std::to_string(i));
			}
			return k;
		}();
		return keys;
	}
} // namespace

// One savegame-like object. Link is not declared to the collector as a pointer, so a link alone
// does not keep its target alive; Records pins each record instead.
class DBenchRecord : public DObject
{
	DECLARE_CLASS(DBenchRecord, DObject)
public:
	int32_t Ints[IntFields] = {};
	double Floats[FloatFields] = {};
	FString Strings[StringFields];
	DObject *Link = nullptr;

	// Serves both directions: the fields are passed by reference, so a reading arc fills them. The
	// calls need the leading :: because this member function hides the free function of the same
	// name.
	void Serialize(FSerializer &arc) override
	{
		Super::Serialize(arc);
		const auto &keys = FieldKeys();
		int k = 0;
		for (auto &v : Ints)
		{
			::Serialize(arc, keys[k++].c_str(), v, nullptr);
		}
		for (auto &v : Floats)
		{
			::Serialize(arc, keys[k++].c_str(), v, nullptr);
		}
		for (auto &v : Strings)
		{
			::Serialize(arc, keys[k++].c_str(), v, nullptr);
		}
		::Serialize(arc, "link", Link, nullptr);
	}
};
IMPLEMENT_CLASS(DBenchRecord, false, false)

namespace
{
	void InitRegistry()
	{
		if (PClassInfo::AllClasses.Size() == 0)
		{
			PClassInfo::StaticInit();
		}
	}

	// Builds the records on the first call and hands out the same vector afterwards; a benchmark
	// that wants the building untimed must call this before its loop.
	std::vector<DBenchRecord *> &Records()
	{
		static std::vector<DBenchRecord *> records = []
		{
			InitRegistry();
			std::vector<DBenchRecord *> r;
			for (int i = 0; i < NumObjects; i++)
			{
				auto *obj = static_cast<DBenchRecord *>(RUNTIME_CLASS(DBenchRecord)->CreateNew());
				// The collector knows nothing of this vector; without the pin the FullGC in
				// BM_SerializerRead would free the records.
				GC::PinObject(obj);
				for (int f = 0; f < IntFields; f++)
				{
					obj->Ints[f] = i * 31 + f;
				}
				for (int f = 0; f < FloatFields; f++)
				{
					obj->Floats[f] = i * 0.25 + f / 3.0;
				}
				for (int f = 0; f < StringFields; f++)
				{
					obj->Strings[f].Format("text %d of record %d", f, i);
				}
				r.push_back(obj);
			}
			// Linked in a second pass, as each target must exist first. The links form one ring,
			// record 9,999 pointing back at record 0, so the whole set is reachable from record 0.
			for (int i = 0; i < NumObjects; i++)
			{
				r[i]->Link = r[(i + 1) % NumObjects];
			}
			return r;
		}();
		return records;
	}

	std::string WriteDocument()
	{
		FSerializer arc;
		arc.OpenWriter(false);
		// Only record 0 is handed over; the serializer gets to the rest by following the links.
		DObject *first = Records()[0];
		Serialize(arc, "first", first, nullptr);
		unsigned n = 0;
		const char *text = arc.GetOutput(&n);
		// The text is copied by its length while arc, which produced it, is still alive.
		return std::string(text, n);
	}

	// The sum the readers form over a document: every int, every float truncated, every string's
	// length and every link index.
	int64_t SumDocument(const std::string &doc)
	{
		const auto &keys = FieldKeys();
		rapidjson::Document d;
		d.Parse(doc.data(), doc.size());
		// No valid document sums to -1, since the records hold nothing negative, so a bad parse
		// fails the caller's comparison.
		if (d.HasParseError() || !d.IsObject() || !d.HasMember("objects")) return -1;
		int64_t sum = 0;
		const rapidjson::Value &objects = d["objects"];
		for (rapidjson::SizeType i = 0; i < objects.Size(); i++)
		{
			const rapidjson::Value &obj = objects[i];
			int k = 0;
			for (int f = 0; f < IntFields; f++, k++)
			{
				// FindMember scans from the front of the object, and its result is used directly,
				// so each record must have every key.
				sum += obj.FindMember(keys[k].c_str())->value.GetInt();
			}
			for (int f = 0; f < FloatFields; f++, k++)
			{
				// Truncating each float makes the sum an integer that can be compared exactly:
				// 1.08333 adds 1 here and in SumRecords.
				sum += int64_t(obj.FindMember(keys[k].c_str())->value.GetDouble());
			}
			for (int f = 0; f < StringFields; f++, k++)
			{
				FString s = obj.FindMember(keys[k].c_str())->value.GetString();
				sum += int64_t(s.Length());
			}
			sum += obj.FindMember("link")->value.GetInt();
		}
		return sum;
	}

	// The same sum straight from the records.
	int64_t SumRecords()
	{
		int64_t sum = 0;
		for (int i = 0; i < NumObjects; i++)
		{
			const DBenchRecord *obj = Records()[i];
			for (int32_t v : obj->Ints)
				sum += v;
			for (double v : obj->Floats)
				sum += int64_t(v);
			for (const FString &v : obj->Strings)
				sum += int64_t(v.Length());
			// A link counts as its target's index. The indices add up to 49,995,000 in whatever
			// order the table lists the records.
			sum += (i + 1) % NumObjects;
		}
		return sum;
	}

	void BM_SerializerWrite(benchmark::State &state)
	{
		Records();
		size_t bytes = 0;
		std::string doc;
		for (auto _ : state)
		{
			doc = WriteDocument();
			bytes += doc.size();
			benchmark::DoNotOptimize(doc.data());
		}
		CheckResult(state, SumDocument(doc), SumRecords(), "sum over the written document");
		state.SetBytesProcessed(int64_t(bytes));
	}
	BENCHMARK(BM_SerializerWrite)->Unit(benchmark::kMillisecond);

	void BM_SerializerRead(benchmark::State &state)
	{
		std::string doc = WriteDocument();
		for (auto _ : state)
		{
			FSerializer arc;
			arc.OpenReader(doc.data(), doc.size());
			// The objects have to exist before "first" can be resolved to one of them.
			arc.ReadObjects(false);
			DObject *first = nullptr;
			Serialize(arc, "first", first, nullptr);
			benchmark::DoNotOptimize(first);
			arc.Close();
			state.PauseTiming();
			const auto *read = dynamic_cast<DBenchRecord *>(first);
			const DBenchRecord *saved = Records()[0];
			// The null test comes first because the later checks dereference read, and || stops at
			// the first failure. Record 0 should give 29 for its last int and "text 0 of record 0"
			// for its first string.
			if (!CheckResult(state, read != nullptr && read->Link != nullptr, true,
			                 "a linked record read back") ||
			    !CheckResult(state, read->Ints[IntFields - 1], saved->Ints[IntFields - 1],
			                 "last int field") ||
			    !CheckResult(state, std::string(read->Strings[0].GetText()),
			                 std::string(saved->Strings[0].GetText()), "first string field"))
			{
				break;
			}
			// Frees the records this iteration read, which nothing here pinned, so the heap does
			// not grow by 10,000 objects a pass. The pinned originals stay.
			GC::FullGC();
			state.ResumeTiming();
		}
		state.SetBytesProcessed(int64_t(doc.size()) * state.iterations());
	}
	BENCHMARK(BM_SerializerRead)->Unit(benchmark::kMillisecond);

	// The same document through the library alone: no object table, no text conversion, no
	// engine strings.
	void BM_RapidJsonWrite(benchmark::State &state)
	{
		const auto &records = Records();
		const auto &keys = FieldKeys();
		size_t bytes = 0;
		std::string last;
		for (auto _ : state)
		{
			rapidjson::StringBuffer buffer;
			rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
			w.StartObject();
			w.Key("first");
			w.Int(0);
			w.Key("objects");
			w.StartArray();
			for (int i = 0; i < NumObjects; i++)
			{
				const DBenchRecord *obj = records[i];
				w.StartObject();
				w.Key("classtype");
				w.String("BenchRecord");
				int k = 0;
				for (auto v : obj->Ints)
				{
					w.Key(keys[k].c_str(), rapidjson::SizeType(keys[k].size()));
					k++;
					w.Int(v);
				}
				for (auto v : obj->Floats)
				{
					w.Key(keys[k].c_str(), rapidjson::SizeType(keys[k].size()));
					k++;
					w.Double(v);
				}
				for (auto &v : obj->Strings)
				{
					w.Key(keys[k].c_str(), rapidjson::SizeType(keys[k].size()));
					k++;
					w.String(v.GetText(), rapidjson::SizeType(v.Length()));
				}
				w.Key("link");
				w.Int((i + 1) % NumObjects);
				w.EndObject();
			}
			w.EndArray();
			w.EndObject();
			bytes += buffer.GetSize();
			benchmark::DoNotOptimize(buffer.GetString());
			// Copied inside the timed part, as WriteDocument also copies its text out.
			last.assign(buffer.GetString(), buffer.GetSize());
		}
		CheckResult(state, SumDocument(last), SumRecords(), "sum over the written document");
		state.SetBytesProcessed(int64_t(bytes));
	}
	BENCHMARK(BM_RapidJsonWrite)->Unit(benchmark::kMillisecond);

	void BM_RapidJsonRead(benchmark::State &state)
	{
		std::string doc = WriteDocument();
		int64_t sum = 0;
		for (auto _ : state)
		{
			sum = SumDocument(doc);
			benchmark::DoNotOptimize(sum);
		}
		CheckResult(state, sum, SumRecords(), "sum over the document");
		state.SetBytesProcessed(int64_t(doc.size()) * state.iterations());
	}
	BENCHMARK(BM_RapidJsonRead)->Unit(benchmark::kMillisecond);

	// Reads every member of one object with N keys by name, in reverse order of the document so
	// that a scan from the front would cost N/2 per look-up.
	void BM_MemberLookup(benchmark::State &state)
	{
		const int n = int(state.range(0));
		std::string doc = "{\"big\":{";
		std::vector<std::string> keys;
		for (int i = 0; i < n; i++)
		{
			keys.push_back("member" + std::to_string(i));
			// For n = 2 the finished text is {"big":{"member0":0,"member1":1}}.
			doc += (i ? ",\"" : "\"") + keys.back() + "\":" + std::to_string(i);
		}
		doc += "}}";
		FSerializer arc;
		arc.OpenReader(doc.data(), doc.size());
		int64_t sum = 0;
		for (auto _ : state)
		{
			// Entered and left in each iteration, which puts the reader back where the next one
			// starts.
			arc.BeginObject("big");
			sum = 0;
			// At 100,000 keys, scans from the front would make about 5 billion key comparisons an
			// iteration.
			for (int i = n - 1; i >= 0; i--)
			{
				int32_t v = 0;
				Serialize(arc, keys[i].c_str(), v, nullptr);
				sum += v;
			}
			arc.EndObject();
			benchmark::DoNotOptimize(sum);
		}
		// For 1,000 keys the sum is 499,500. The widening to 64 bits comes before the
		// multiplication, as 100,000 * 99,999 does not fit in 32.
		CheckResult(state, sum, int64_t(n) * (n - 1) / 2, "sum of the members");
		state.SetItemsProcessed(int64_t(n) * state.iterations());
		state.SetComplexityN(n);
	}
	BENCHMARK(BM_MemberLookup)
	    ->Arg(1000)
	    ->Arg(10000)
	    ->Arg(100000)
	    ->Complexity(benchmark::oN)
	    ->Unit(benchmark::kMicrosecond);
} // namespace
