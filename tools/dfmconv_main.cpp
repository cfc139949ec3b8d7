// dfmconv: converts dialog files between the readable text form ("object Form1: TForm1 ...")
// and the binary dialog file (resource header + "TPF0" stream), so tests and the demo can keep
// their dialogs as text and build them when they run.
//
//   dfmconv text2bin IN.txt OUT.dfm
//   dfmconv bin2text IN.dfm OUT.txt
// Exit codes: 0 done, 1 the input could not be read or converted, 2 bad command line,
// 3 the output could not be written. The output appears only once it is complete.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ui/FormStream.h"

namespace {

bool ReadAll(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Written beside the target under a temporary name, then renamed over it, so a failed run
// leaves no half-written dialog file behind.
bool WriteAll(const std::string& path, const char* data, size_t size) {
  std::string tmp = path + ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data, std::streamsize(size));
    out.close();
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  std::remove(path.c_str());  // rename does not replace an existing file on Windows
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: dfmconv text2bin IN.txt OUT.dfm\n"
                       "       dfmconv bin2text IN.dfm OUT.txt\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  const std::string verb = argv[1], in = argv[2], out = argv[3];
  if (verb != "text2bin" && verb != "bin2text") return Usage();
  std::string input;
  if (!ReadAll(in, input)) {
    std::fprintf(stderr, "dfmconv: cannot read %s\n", in.c_str());
    return 1;
  }
  std::string output;
  try {
    if (verb == "text2bin") {
      std::vector<uint8_t> file = ui::FormTextToDialogFile(input);
      output.assign(file.begin(), file.end());
    } else {
      output = ui::DialogFileToFormText(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dfmconv: %s: %s\n", in.c_str(), e.what());
    return 1;
  }
  if (!WriteAll(out, output.data(), output.size())) {
    std::fprintf(stderr, "dfmconv: cannot write %s\n", out.c_str());
    return 3;
  }
  return 0;
}
