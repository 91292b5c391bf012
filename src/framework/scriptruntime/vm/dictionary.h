// Dictionary, the script-visible string-to-string map object, and DictionaryIterator, which walks
// one. Both are native collected classes; the dictionary's JSON object text is both its script
// form (ToString / FromString) and its savegame form (the Dictionary overload of serializer.h).
#pragma once

#include <cstdint>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/fstring.h"
#include "framework/utility/tmap.h"

class Dictionary : public DObject
{
	DECLARE_CLASS(Dictionary, DObject)

public:
	using StringMap = TMap<FString, FString>;

	void Serialize(FSerializer &arc) override;

	// Replaces or adds; removes when present. Both keep Version up to date.
	void Insert(const FString &key, const FString &value);
	void Remove(const FString &key);

	StringMap Map;
	// Changes whenever a key is added or removed or the whole map is replaced, so that an
	// iterator can tell that the nodes it points into may have moved. Replacing the value of an
	// existing key moves nothing and leaves it alone.
	uint32_t Version = 0;
};

class DictionaryIterator : public DObject
{
	DECLARE_CLASS(DictionaryIterator, DObject)
	DECLARE_POINTERS

public:
	using Walker = TMapIterator<FString, FString>;

	~DictionaryIterator() override;
	// Iterators are never saved: writing one fails the save.
	void Serialize(FSerializer &arc) override;

	// Starts a walk over `dict` (null gives an iterator that is at its end at once).
	void Init(Dictionary *dict);
	// The next entry in node order; false at the end, or once the dictionary has changed under
	// the walk (the walk then stops for good instead of reading moved nodes).
	bool Next();
	// The current pair's key and value; empty before the first Next or after a change.
	FString Key() const;
	FString Value() const;

	Walker *State = nullptr;
	Dictionary::StringMap::Pair *Current = nullptr;
	Dictionary *Dict = nullptr; // the only traced pointer: keeps the dictionary alive
	uint32_t Version = 0;       // the dictionary's Version at Init

private:
	bool IsCurrent() const;
};

// A compact JSON object, one string member per entry in node order; "{}" when empty.
FString DictionaryToString(const Dictionary &dict);
// "null" gives null, the empty text an empty dictionary, otherwise the text must be a JSON
// object of string members: "Dictionary is expected to be a JSON object." or "Dictionary value
// is expected to be a JSON string." (CRecoverableError) otherwise.
Dictionary *DictionaryFromString(const FString &text);

// The direct-call forms of the natives of _Dictionary and _DictionaryIterator; string results
// come back through a result pointer (nativebinder.h).
template <class T> class TNativeResult;
Dictionary *Dictionary_Create();
Dictionary *Dictionary_FromString(const FString &text);
void Dictionary_ToString(Dictionary *self, TNativeResult<FString> result);
void Dictionary_Insert(Dictionary *self, const FString &key, const FString &value);
void Dictionary_At(Dictionary *self, const FString &key, TNativeResult<FString> result);
void Dictionary_Remove(Dictionary *self, const FString &key);
DictionaryIterator *DictionaryIterator_Create(Dictionary *dict);
bool DictionaryIterator_Next(DictionaryIterator *self);
void DictionaryIterator_Key(DictionaryIterator *self, TNativeResult<FString> result);
void DictionaryIterator_Value(DictionaryIterator *self, TNativeResult<FString> result);
