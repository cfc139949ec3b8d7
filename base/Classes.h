// String list with the class library's semantics: 0-based indices, an optional object pointer
// per entry, case-insensitive (A to Z) look-ups by default, NAME=VALUE access, CR LF text,
// comma/delimited text with the library's quoting rules, optional sorting.
#pragma once

#include <vector>

#include "base/SysUtils.h"

ENGINE_DECLARE_EXCEPTION(EListError, Exception);
ENGINE_DECLARE_EXCEPTION(EStringListError, EListError);
ENGINE_DECLARE_EXCEPTION(EStreamError, Exception);
ENGINE_DECLARE_EXCEPTION(EReadError, EStreamError);
ENGINE_DECLARE_EXCEPTION(EWriteError, EStreamError);
ENGINE_DECLARE_EXCEPTION(EFileStreamError, EStreamError);
ENGINE_DECLARE_EXCEPTION(EFOpenError, EFileStreamError);
ENGINE_DECLARE_EXCEPTION(EFCreateError, EFileStreamError);

enum TDuplicates { dupIgnore, dupAccept, dupError };

// Reads a whole file as bytes; EFOpenError "Cannot open file "%s". %s" or EReadError.
AnsiString ReadFileBytes(const AnsiString& fileName);
// Creates (or truncates) the file and writes the bytes; EFCreateError or EWriteError.
void WriteFileBytes(const AnsiString& fileName, const AnsiString& bytes);

class TStringList {
public:
  TStringList() = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }

  // Appends (or, when sorted, inserts at the sorted place, honouring Duplicates); returns the
  // index of the entry (the existing one for an ignored duplicate).
  int Add(const AnsiString& s);
  int AddObject(const AnsiString& s, void* object);
  void AddStrings(const TStringList& other);
  void Assign(const TStringList& other);  // strings and objects; keeps this list's settings
  // Insert at 0..Count; on a sorted list EStringListError "Operation not allowed on sorted list".
  void Insert(int index, const AnsiString& s);
  void InsertObject(int index, const AnsiString& s, void* object);
  void Delete(int index);
  void Exchange(int index1, int index2);
  void Move(int curIndex, int newIndex);
  void Clear();

  // Index access; an index outside 0..Count-1 raises EStringListError
  // "List index out of bounds (%d)".
  const AnsiString& operator[](int index) const;
  const AnsiString& Get(int index) const { return (*this)[index]; }
  void Put(int index, const AnsiString& s);  // not allowed on a sorted list
  void* Objects(int index) const;
  void PutObject(int index, void* object);

  // Equality uses CaseSensitive (default false: A to Z folded). -1 when not found.
  int IndexOf(const AnsiString& s) const;
  int IndexOfName(const AnsiString& name) const;
  int IndexOfObject(const void* object) const;
  // Binary search of a sorted list: true with the index of the first equal entry, else false
  // with the index where it would be inserted.
  bool Find(const AnsiString& s, int& index) const;

  // NAME=VALUE entries: the name is the part before the first "=", empty when there is none.
  AnsiString Names(int index) const;
  AnsiString ValueFromIndex(int index) const;
  AnsiString Values(const AnsiString& name) const;
  // Sets NAME=VALUE (replacing the first entry of that name); an empty value deletes it.
  void SetValue(const AnsiString& name, const AnsiString& value);

  // Every entry followed by CR LF. Setting splits at CR LF, CR or LF; a last line without a
  // break still counts, a final break adds no empty entry.
  AnsiString Text() const;
  void SetText(const AnsiString& text);

  // Delimited text: entries joined by the delimiter; an entry holding a byte from 0 to 32, the
  // quote character or the delimiter is quoted with inner quotes doubled; a list holding only
  // one empty entry gives two quote characters. Setting clears the list and splits at the
  // delimiter and at unquoted blanks (bytes 1 to 32); a delimiter at the very end adds an empty
  // entry.
  AnsiString DelimitedText() const;
  void SetDelimitedText(const AnsiString& text);
  AnsiString CommaText() const;  // DelimitedText with "," and '"'
  void SetCommaText(const AnsiString& text);
  char Delimiter() const { return FDelimiter; }
  void SetDelimiter(char c) { FDelimiter = c; }
  char QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(char c) { FQuoteChar = c; }

  // 8-bit text files (bytes as they are, no byte-order mark).
  void LoadFromFile(const AnsiString& fileName);
  void SaveToFile(const AnsiString& fileName) const;

  bool Sorted() const { return FSorted; }
  void SetSorted(bool sorted);  // turning it on sorts the list
  void Sort();
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates d) { FDuplicates = d; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool cs);

  // Update bracket: counted, kept for callers that bracket bulk changes.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate() {
    if (FUpdateCount > 0) --FUpdateCount;
  }
  int UpdateCount() const { return FUpdateCount; }

  std::vector<AnsiString> ToVector() const;

private:
  struct Item {
    AnsiString s;
    void* object = nullptr;
  };
  int CompareStrings(const AnsiString& a, const AnsiString& b) const;
  void CheckIndex(int index) const;
  void InsertItem(int index, const AnsiString& s, void* object);
  AnsiString JoinQuoted(char delimiter, char quoteChar) const;
  void SplitQuoted(const AnsiString& text, char delimiter, char quoteChar);

  std::vector<Item> FItems;
  bool FSorted = false;
  bool FCaseSensitive = false;
  TDuplicates FDuplicates = dupIgnore;
  char FDelimiter = ',';
  char FQuoteChar = '"';
  int FUpdateCount = 0;
};
