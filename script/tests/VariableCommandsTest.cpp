// The variable, text and arithmetic commands run through the interpreter with a fake host:
// named and plain result forms, the special names of "Set Variable" and the engine cells they
// drive, and the system-facing commands through the host.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/SetupEntry.h"
#include "script/ScriptState.h"
#include "ScriptTestSupport.h"

namespace {

// Answers the system-facing commands from memory, so the results do not depend on the machine that
// runs the tests.
class VariableHost : public FakeHost {
 public:
  std::set<std::string> files;
  std::map<std::string, std::string> environment;
  std::vector<std::string> tempRequests;

  bool FileExists(const AnsiString& path) override { return files.count(path) > 0; }
  // Each folder exists, so a test that needs files only has to name the files.
  bool DirectoryExists(const AnsiString& path) override { return true; }
  // A mapping beyond A to Z, so that the commands are seen to use the host's.
  AnsiString UpperCaseText(const AnsiString& s) override {
    // UpperCase leaves the accented letter alone; the loop then maps \xE9 to \xC9, small and
    // capital e acute in the Western Windows code page.
    AnsiString r = UpperCase(s);
    for (char& c : r)
      if (c == '\xE9') c = '\xC9';
    return r;
  }
  AnsiString LowerCaseText(const AnsiString& s) override {
    AnsiString r = LowerCase(s);
    for (char& c : r)
      if (c == '\xC9') c = '\xE9';
    return r;
  }
  // An unknown name comes back between percent signs, as Windows leaves it when it expands a
  // string: NO_SUCH gives %NO_SUCH%.
  AnsiString EnvironmentVariable(const AnsiString& name) override {
    auto found = environment.find(name);
    return found == environment.end() ? "%" + name + "%" : found->second;
  }
  AnsiString EnvironmentText() override { return "A=1$NEWLINE$B=2"; }
  AnsiString CreateTempFile(const AnsiString& folder, const AnsiString& prefix) override {
    // Recorded before the name is built, so the count in the name starts at 1: the first request
    // with prefix zim ends in zim1.tmp.
    tempRequests.push_back(folder + "|" + prefix);
    return folder + prefix + std::to_string(tempRequests.size()) + ".tmp";
  }
};

// The undo log's files are looked up in the engine cache's system: the same files as the host's.
class VariableCache : public TCacheSystem {
 public:
  explicit VariableCache(const std::set<std::string>& files) : files_(files) {}
  bool FileExists(const AnsiString& path) override { return files_.count(path) > 0; }
  bool DirectoryExists(const AnsiString& path) override { return true; }

 private:
  // A reference, not a copy: files that a test adds to the host later are seen here too. The set
  // has to outlive this object.
  const std::set<std::string>& files_;
};

class VariableCommands : public ::testing::Test, public ScriptRunFixture {
 public:
  VariableHost vhost;
  // Must stay below vhost, whose set it refers to; members are built in order of declaration and
  // destroyed in reverse.
  VariableCache vcache{vhost.files};
  // Persisted names and the timeout are globals that an earlier test may have changed, so both
  // start from known values.
  VariableCommands() {
    SetScriptHost(&vhost);
    SetCacheSystem(&vcache);
    PersistedVariableNames.Clear();
    UrlMonReceiveTimeout = 10;
  }
  // Gives the exit code of a run. A script that ends itself arrives here as the ExitCalled
  // exception and its code is returned; otherwise the result is whatever the run left in ExitCode,
  // which is reset first so that an earlier run cannot show through.
  int Run(TestScript& s) {
    ExitCode = 0;
    try {
      RunScript(&s.commands, &s.keys, &s.flags, &s.media, &s.params, nullptr,
                "C:\\Temp\\zim1\\setup.msi");
    } catch (const ExitCalled& e) {
      return e.code;
    }
    return ExitCode;
  }
};

TEST_F(VariableCommands, SetVariableNamesValuesAndPersistence) {
  TestScript s;
  s.Add("Set Variable", {"b", "one"});
  s.Add("Set Variable", {"$plain$", "x$B$y"});         // named form; the value is expanded
  s.Add("Set Variable", {"Self", "$self$"});           // its own reference: empty text
  // The part from the first $QORV on is no part of the name: the value goes to DEST, and TRUE at
  // the end also enters DEST in the list of persisted names.
  s.Add("Set Variable", {"Dest$QORV$QORV$TRUE", "d"});
  s.Add("Set Variable", {"Dest$QORV$QORV$TRUE", "e"});  // listed once
  s.Add("Set Variable", {"Keep$QORV$QORV$FALSE", "k"});
  s.Add("Set Variable", {"Low$QORV$QORV$true", "l"});  // the flag is case-sensitive
  // The first dollar sign opens no reference. Pairing the signs blindly would take "5 or " for a
  // name and leave "B$" behind; expected is "$5 or one".
  s.Add("Set Variable", {"Cost", "$5 or $B$"});
  Run(s);
  EXPECT_TRUE(vhost.errors.empty());
  const std::pair<const char*, const char*> expected[] = {
      {"B", "one"}, {"PLAIN", "xoney"}, {"SELF", ""}, {"DEST", "e"}, {"KEEP", "k"},
      {"LOW", "l"}, {"COST", "$5 or one"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(GetVariable(name), value) << name;
  EXPECT_FALSE(VariableExists("$PLAIN$"));
  EXPECT_FALSE(VariableExists("Dest$QORV$QORV$TRUE"));
  // DEST was set twice but is entered once. KEEP has the flag FALSE and LOW a lower-case true, so
  // neither is listed.
  ASSERT_EQ(PersistedVariableNames.Count(), 1);
  EXPECT_EQ(PersistedVariableNames.Get(0), "DEST");
  // A variable made by "Set Variable" carries its name upper-cased.
  TStringList all;
  ScriptVariables.ToList(all);
  bool exact = false;
  // The list alternates names and values, hence the step of two. Comparing the names themselves
  // shows the stored spelling, which a lookup would not.
  for (int i = 0; i < all.Count(); i += 2) exact = exact || all.Get(i) == "PLAIN";
  EXPECT_TRUE(exact);
}

TEST_F(VariableCommands, SetVariableKeepsCommandLineValuesInSilentMode) {
  TestScript s;
  s.Add("Set Variable", {"TargetDir", "C:\\Script"});
  s.Add("Set Variable", {"Other", "script"});
  SilentMode = true;
  // The property is spelt differently from the script's TargetDir and still wins over it. Other
  // has no property, so the script sets it as usual.
  Property("TARGETDIR", "D:\\Cmd");
  Run(s);
  SilentMode = false;
  EXPECT_EQ(GetVariable("TARGETDIR"), "D:\\Cmd");
  EXPECT_EQ(GetVariable("OTHER"), "script");
}

TEST_F(VariableCommands, SetVariableEngineSwitches) {
  struct Case {
    const char* name;
    const char* value;
    int timeout;
  };
  // Text that is not a number, and empty text, fall back to 10. "$1E" is hexadecimal, 1 x 16 + 14
  // = 30, and its single dollar sign starts no variable reference.
  const Case timeouts[] = {{"QORV_TIMEOUT", "25", 25}, {"qorv_timeout", "abc", 10},
                           {"QORV_TIMEOUT", "", 10},   {"QORV_TIMEOUT", "$1E", 30}};
  for (const Case& c : timeouts) {
    // 77 is none of the expected values, so a command that left the timeout alone would fail in
    // each row.
    UrlMonReceiveTimeout = 77;
    TestScript s;
    s.Add("Set Variable", {c.name, c.value});
    Run(s);
    EXPECT_EQ(UrlMonReceiveTimeout, c.timeout) << c.value;
  }

  // Setting ABORT counts as a cancel at once: the very next statement already reads TRUE from
  // QORV_IsCancelled.
  TestScript abort;
  abort.Add("Set Variable", {"abort", "TRUE"});
  abort.Add("Set Variable", {"SEEN", "$QORV_IsCancelled$"});
  Run(abort);
  EXPECT_EQ(GetVariable("SEEN"), "TRUE");
  EXPECT_EQ(GetVariable("ABORT"), "TRUE");  // kept by the next statements' cancel refresh
}

TEST_F(VariableCommands, NativeLoggingNeedsACompleteLogSet) {
  const char* const suffixes[] = {".native.elements.log", ".native.data.log",
                                  ".native.weight.log", ".native.bitness.log"};
  for (const char* s : suffixes) vhost.files.insert(std::string("C:\\Logs\\full") + s);
  // The first three suffixes only, so this set lacks its bitness log.
  for (int i = 0; i < 3; ++i) vhost.files.insert(std::string("C:\\Logs\\part") + suffixes[i]);
  struct Case {
    const char* value;
    const char* stored;
  };
  // The value is the common start of the four log paths. If one of the logs is missing, empty text
  // is stored instead of the path; "false" names no files and is kept as it is.
  const Case cases[] = {{"C:\\Logs\\full", "C:\\Logs\\full"}, {"C:\\Logs\\part", ""},
                        {"C:\\Logs\\none", ""},               {"false", "false"},
                        {"", ""}};
  for (const Case& c : cases) {
    TestScript s;
    s.Add("Set Variable", {"native_logging", c.value});
    Run(s);
    EXPECT_EQ(GetVariable("NATIVE_LOGGING"), c.stored) << c.value;
  }
}

TEST_F(VariableCommands, ProgressNotAnIntegerRaisesAndClearsWorkerBusy) {
  TestScript ok;
  ok.Add("Set Variable", {"PROGRESS", "40"});
  ok.Add("Set Variable", {"ProgressText", "half"});
  Run(ok);
  EXPECT_TRUE(vhost.errors.empty());
  EXPECT_FALSE(WorkerBusy);

  TestScript bad;
  bad.Add("Set Variable", {"PROGRESS", "4x"});
  bad.Add("Terminate with Exit Code", {"9"});
  // Set beforehand so that the check for false below proves the failing run cleared it.
  WorkerBusy = true;
  EXPECT_EQ(Run(bad), 0);  // the error ended the run before the exit line
  ASSERT_EQ(vhost.errors.size(), 1u);
  EXPECT_NE(vhost.errors[0].find("4x"), std::string::npos);
  EXPECT_FALSE(WorkerBusy);
  EXPECT_EQ(GetVariable("PROGRESS"), "4x");  // stored before the refresh raised
}

TEST_F(VariableCommands, LocalizationVariableConvertCaseAndExtractPath) {
  TestScript s;
  s.Add("Set Variable", {"B", "b"});
  s.Add("Localization Variable", {"$Loc$", "a$B$c"});
  // The space after \xE9 also ends the hexadecimal escape. With B expanded the text ends in a
  // small b, which Convert Case raises together with the accented letter.
  s.Add("Set Variable", {"Word", "Caf\xE9 $B$"});
  s.Add("Convert Case", {"Word", "TRUE"});
  s.Add("Set Variable", {"Lower", "MIXED\xC9"});
  s.Add("Convert Case", {"lower", "FALSE"});
  // Both path commands overwrite the variable they read. Part 2 is the extension after the last
  // dot, so "gz" and not "tar.gz".
  s.Add("Set Variable", {"Path", "C:\\\\dir\\\\file.tar.gz"});
  s.Add("Extract Path", {"Path", "2"});
  s.Add("Set Variable", {"Folder", "C:\\a\\b\\c.txt"});
  // Part 4 is the folder above the file's own folder: C:\a\b\c.txt gives C:\a\.
  s.Add("Extract Path", {"Folder", "4"});
  // Written between dollar signs, a plain parameter names a variable "$FOLDER$", not FOLDER.
  s.Add("Extract Path", {"$Folder$", "0"});
  s.Add("Convert Case", {"$B$", "TRUE"});
  Run(s);
  EXPECT_TRUE(vhost.errors.empty());
  EXPECT_EQ(GetVariable("LOC"), "abc");
  EXPECT_EQ(GetVariable("WORD"), "CAF\xC9 B");
  EXPECT_EQ(GetVariable("LOWER"), "mixed\xE9");
  EXPECT_EQ(GetVariable("PATH"), "gz");
  EXPECT_EQ(GetVariable("FOLDER"), "C:\\a\\");
  // Convert Case was given "$B$" as a plain parameter, so it worked on a variable of that literal
  // name and B kept its small letter.
  EXPECT_EQ(GetVariable("B"), "b");
  EXPECT_TRUE(VariableExists("$FOLDER$"));
  EXPECT_EQ(GetVariable("$FOLDER$"), "");
}

TEST_F(VariableCommands, ReplaceAndParseStringResultForms) {
  TestScript s;
  s.Add("Set Variable", {"Src", "aXbxc"});
  s.Add("Set Variable", {"X", "x"});
  // The source and the search text are both expanded first, giving "x" in "aXbxc". Case is ignored
  // and only the first hit replaced, so the capital X goes and the later x stays.
  s.Add("Replace String", {"$Src$", "$X$", "Y", "TRUE", "FALSE"});
  s.Add("Set Variable", {"Two", "l1$NEWLINE$l2"});
  s.Add("Replace String", {"Two", "1", "one", "FALSE", "TRUE"});
  s.Add("Parse String", {"key=$X$", "=", "$First$", "second", "0", "FALSE", "FALSE"});
  // Mode 1 splits at the last delimiter. The first result has no variable name, so that part is
  // dropped and only Tail is set.
  s.Add("Parse String", {"C:\\\\a\\\\b", "\\", "", "Tail", "1", "FALSE", "FALSE"});
  Run(s);
  EXPECT_TRUE(vhost.errors.empty());
  EXPECT_EQ(GetVariable("SRC"), "aYbxc");
  EXPECT_EQ(GetVariable("TWO"), "lone$NEWLINE$l2");
  EXPECT_EQ(GetVariable("FIRST"), "key");
  EXPECT_EQ(GetVariable("SECOND"), "x");
  EXPECT_EQ(GetVariable("TAIL"), "b");  // the text is path-normalised first
}

TEST_F(VariableCommands, MathematicsStoresOnlyWhenNamedAndStartsEachRunAfresh) {
  TestScript s;
  s.Add("Set Variable", {"N", "6"});
  s.Add("Mathematics", {"$N$", "7", "2", "R"});
  s.Add("Mathematics", {"1", "1", "0", ""});  // no result variable: nothing stored
  s.Add("Set Variable", {"Out", "old"});
  s.Add("Mathematics", {"1", "1", "99", "Out"});  // an unknown operation stores empty text
  // Operation 13 sets multiplier 7 and increment 3, 14 seeds with 2, and 15 draws: 7 x 2 + 3 = 17,
  // which modulo 1000 stays 17. Without a result name the first two still change the generator.
  s.Add("Mathematics", {"7", "3", "13", ""});
  s.Add("Mathematics", {"2", "", "14", ""});
  s.Add("Mathematics", {"1000", "", "15", "Draw"});
  Run(s);
  EXPECT_EQ(GetVariable("R"), "42");
  EXPECT_EQ(GetVariable("OUT"), "");
  EXPECT_EQ(GetVariable("DRAW"), "17");

  // The same draw in a new run gives 0, since the multiplier, increment and seed of the first run
  // are gone.
  TestScript again;
  again.Add("Mathematics", {"1000", "", "15", "Draw"});
  Run(again);
  EXPECT_EQ(GetVariable("DRAW"), "0");
}

TEST_F(VariableCommands, EvaluateEnvironmentAndTemporaryFile) {
  vhost.environment["PATH"] = "C:\\Windows";
  SetupTempDir = "C:\\Temp\\";
  TestScript s;
  s.Add("Set Variable", {"V", "10"});
  // The comparison is numeric, although the 9 is quoted: as text, "10" would sort before "9" and
  // the result would be FALSE.
  s.Add("Evaluate Expression", {"$V$ > \"9\" and \"a\" = \"a\"", "E1"});
  s.Add("Evaluate Expression", {"$V$ < \"9\"", "E2"});
  s.Add("Set Variable", {"Q", "x\"y"});
  // Q's value holds a quotation mark. The result variable gets ERROR, and the run goes on without
  // reporting an error to the host.
  s.Add("Evaluate Expression", {"$Q$ = \"x\"", "E3"});
  s.Add("Set Variable", {"Name", "PATH"});
  s.Add("Get Environment", {"$Name$", "$Env$"});
  s.Add("Get Environment", {"NO_SUCH", "Missing"});
  // An empty name asks for the whole environment; its line break marker is stored as it stands,
  // not turned into a real break.
  s.Add("Get Environment", {"", "All"});
  s.Add("Get Temporary File", {"$Tmp$"});
  s.Add("Get Temporary File", {"tmp2"});
  Run(s);
  EXPECT_TRUE(vhost.errors.empty());
  EXPECT_EQ(GetVariable("E1"), "TRUE");
  EXPECT_EQ(GetVariable("E2"), "FALSE");
  EXPECT_EQ(GetVariable("E3"), "ERROR");
  EXPECT_EQ(GetVariable("ENV"), "C:\\Windows");
  EXPECT_EQ(GetVariable("MISSING"), "%NO_SUCH%");
  EXPECT_EQ(GetVariable("ALL"), "A=1$NEWLINE$B=2");
  EXPECT_EQ(GetVariable("TMP"), "C:\\Temp\\zim1.tmp");
  EXPECT_EQ(GetVariable("TMP2"), "C:\\Temp\\zim2.tmp");
  // Both requests pass the same folder and prefix, so telling the two files apart is the host's
  // work.
  EXPECT_EQ(vhost.tempRequests, (std::vector<std::string>{"C:\\Temp\\|zim", "C:\\Temp\\|zim"}));
}

}  // namespace
