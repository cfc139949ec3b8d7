// The hash table's std::stream form, in a file of its own: only programs that use it link the
// C++ stream and locale machinery (the setup stub does not).
#include <istream>
#include <iterator>
#include <ostream>

#include "base/Classes.h"
#include "core/Collections.h"

void TStringHashTable::SaveToStream(std::ostream& out) const {
  AnsiString bytes = SaveToBytes();
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw EWriteError("Stream write error");
}

void TStringHashTable::LoadFromStream(std::istream& in) {
  AnsiString bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EReadError("Stream read error");
  LoadFromBytes(bytes);
}
