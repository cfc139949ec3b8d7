// The IIS entry points on both roads, over a recording metabase tree and recorded export calls.
#include <gtest/gtest.h>

#include <functional>

#include "backends/iis/tests/IisFakes.h"
#include "core/VariableManager.h"

namespace {

using Lines = std::vector<std::string>;

// Each test gets its own FakeIis, installed before the test body runs. TearDown finalizes the
// module before SetIisSystem(nullptr), because the finalizer deletes an extracted helper DLL
// through the installed system. The machine name is a global, so it is set back for tests that
// point it elsewhere.
class IisAdminTest : public ::testing::Test {
 protected:
  FakeIis iis;
  void SetUp() override {
    ClearVariables();
    SetVariable("SUPPORTDIR", "C:\\Sup", "test");
    SetIisSystem(&iis);
    IISMachineName = "localhost";
  }
  void TearDown() override {
    IisModuleFinalize();
    SetIisSystem(nullptr);
    IISMachineName = "localhost";
  }
  // Version 7.0 sends the entry points down the helper-DLL road. With no exports listed,
  // CallExport logs the call and answers false, so a test must fill iis.exports to get an answer.
  void Iis7() {
    iis.Version(7, 0);
    iis.exports.clear();
  }
};

// The base settings that each case alters in a field or two. The site number is text: "5" names a
// site the tests have not added, so it is created under that number.
TIisSiteSettings FullSite() {
  TIisSiteSettings s;
  s.comment = "Shop";
  s.siteNumber = "5";
  s.ipAddress = "10.0.0.1";
  s.hostHeader = "shop.example";
  s.port = "8080";
  s.sslPort = "8443";
  s.connectionTimeout = 120;
  s.keepAlive = true;
  s.logging = true;
  s.maxConnections = 50;
  s.serverSize = 1;
  return s;
}

// The whole log is compared, so the order of the writes counts as well as their values. SetInfo on
// the site comes last, after every Put on it.
TEST_F(IisAdminTest, CreateSiteSetsTheSiteThroughDirectoryServices) {
  struct Case {
    const char* name;
    std::function<void(TIisSiteSettings&)> change;
    Lines log;
  } cases[] = {
      {"all settings, new site 5", [](TIisSiteSettings&) {},
       {"w3svc.Create(IIsWebServer,5)", "w3svc/5.Put('ServerComment','Shop')",
        "w3svc/5.Put('ServerBindings','10.0.0.1:8080:shop.example')",
        "w3svc/5.Put('SecureBindings','10.0.0.1:8443:shop.example')",
        "w3svc/5.Put('ConnectionTimeout',120)", "w3svc/5.Put('AllowKeepAlive',T)",
        "w3svc/5.Put('LogType',1)", "w3svc/5.Put('DontLog',F)",
        "w3svc/5.Put('MaxConnections',50)", "w3svc/5.Put('ServerSize',1)", "w3svc/5.SetInfo()"}},
      {"no number: the next free one; no ports, no logging, unlimited",
       [](TIisSiteSettings& s) {
         // Text that is not a number asks for a free one. Sites 1 and 2 exist, so the new site
         // becomes 3.
         s.siteNumber = "next";
         // An empty port drops its whole binding: neither ServerBindings nor SecureBindings is
         // written, although the address and host header are still set.
         s.port.clear();
         s.sslPort.clear();
         // Logging off writes LogType 0 and leaves DontLog out; logging on writes LogType 1 and
         // DontLog F.
         s.logging = false;
         // This wins over maxConnections, which is still 50 from FullSite(): the log shows -1.
         s.unlimitedConnections = true;
       },
       {"w3svc.Create(IIsWebServer,3)", "w3svc/3.Put('ServerComment','Shop')",
        "w3svc/3.Put('ConnectionTimeout',120)", "w3svc/3.Put('AllowKeepAlive',T)",
        "w3svc/3.Put('LogType',0)", "w3svc/3.Put('MaxConnections',-1)",
        "w3svc/3.Put('ServerSize',1)", "w3svc/3.SetInfo()"}},
      {"an existing site is changed; the extensions go to the web service",
       [](TIisSiteSettings& s) {
         s.siteNumber = "2";
         s.sslPort.clear();
         // Both switches act on w3svc and not on site 2. They fall between the logging and the
         // connection settings and are stored by a SetInfo of their own on the service.
         s.enableAsp = true;
         s.enableExecutables = true;
       },
       {"w3svc/2.Put('ServerComment','Shop')",
        "w3svc/2.Put('ServerBindings','10.0.0.1:8080:shop.example')",
        "w3svc/2.Put('ConnectionTimeout',120)", "w3svc/2.Put('AllowKeepAlive',T)",
        "w3svc/2.Put('LogType',1)", "w3svc/2.Put('DontLog',F)",
        "w3svc.EnableWebServiceExtension('ASP')", "w3svc.EnableExtensionFile('*.exe')",
        "w3svc.SetInfo()", "w3svc/2.Put('MaxConnections',50)", "w3svc/2.Put('ServerSize',1)",
        "w3svc/2.SetInfo()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case keeps the free number predictable: a site 5 left by the first case
    // would change what "next" gives. No version is set, so the calls take the directory-services
    // road.
    FakeIis fresh;
    SetIisSystem(&fresh);
    fresh.Site(1, "A");
    fresh.Site(2, "B");
    TIisSiteSettings s = FullSite();
    c.change(s);
    EXPECT_EQ(IISCreateSite(s), 1);
    EXPECT_EQ(fresh.log.lines, c.log);
  }
}

TEST_F(IisAdminTest, CreateSiteFailuresGiveZeroButIgnoreMissingExtensions) {
  // The entry must equal the logged line exactly. The call raises, yet the site is still finished:
  // the log ends with the site's own SetInfo and the result is 1.
  iis.log.failing = {"w3svc.EnableWebServiceExtension('ASP')"};
  TIisSiteSettings s = FullSite();
  s.enableAsp = true;
  EXPECT_EQ(IISCreateSite(s), 1);
  EXPECT_EQ(iis.log.lines.back(), "w3svc/5.SetInfo()");

  // This replaces the earlier failing entry. The AllowKeepAlive write comes after Create, so site
  // 6 is already in the tree when the error turns the result into 0.
  iis.log.failing = {"w3svc/6.Put('AllowKeepAlive',T)"};
  s.siteNumber = "6";
  EXPECT_EQ(IISCreateSite(s), 0);
  // What was stored before the failure stays.
  ASSERT_NE(iis.service->Find("6"), nullptr);

  // FakeIis::Bind accepts the localhost path alone, so another machine name fails at the bind,
  // before any site is touched.
  IISMachineName = "elsewhere";
  EXPECT_EQ(IISCreateSite(FullSite()), 0);
}

TEST_F(IisAdminTest, SiteListAndIndexReadTheServersOfTheWebService) {
  iis.Site(1, "Default Web Site");
  // A child of another class under w3svc must not be taken for a site.
  iis.service->Add("IIsFilters", "Filters");
  // The class is in lower case here and the site is still listed, so the class comparison has to
  // ignore case.
  iis.service->Add("iiswebserver", "7")->props["ServerComment"] = TIisValue("Shop");
  iis.Site(9, "shop");
  EXPECT_EQ(IISGetSiteList(), "Default Web Site$NEWLINE$Shop$NEWLINE$shop");
  // Comments are compared with case: "Shop" is site 7 and "shop" is site 9. The result is the
  // site's number, not its place in the list, and 0 when nothing matches.
  EXPECT_EQ(IISGetSiteIndex("Shop"), 7);
  EXPECT_EQ(IISGetSiteIndex("shop"), 9);
  EXPECT_EQ(IISGetSiteIndex("Nobody"), 0);
  // A server without a comment ends the list with what was collected.
  iis.service->Add("IIsWebServer", "10");
  // Site 11 has a comment but stands after site 10, whose missing comment raises, so "Late" is
  // never reached.
  iis.Site(11, "Late");
  EXPECT_EQ(IISGetSiteList(), "Default Web Site$NEWLINE$Shop$NEWLINE$shop");
  IISMachineName = "elsewhere";
  EXPECT_EQ(IISGetSiteList(), "");
  EXPECT_EQ(IISGetSiteIndex("Shop"), 0);
}

// Reads and writes share one way of addressing: with siteLevel set the site itself is meant and
// the folder is ignored; otherwise the node is Root, or Root/folder when a folder is given.
TEST_F(IisAdminTest, PropertiesAddressTheSiteOrItsFolder) {
  auto site = iis.Site(3, "Shop");
  site->props["ServerSize"] = TIisValue(int32_t(2));
  // "Root" and "Root/app" are both direct children of the site, since the fake matches a child by
  // its full name and does not split it at the slash.
  site->Add("IIsWebVirtualDir", "Root")->props["Path"] = TIisValue("C:\\www");
  site->Add("IIsWebVirtualDir", "Root/app")->props["AccessRead"] = TIisValue(true);
  // Values come back as text whatever their kind: the number 2 as "2", true as "True". A missing
  // folder or property gives 0 and puts "!ERROR!" in value.
  struct Case {
    bool siteLevel;
    const char* folder;
    const char* property;
    int result;
    const char* value;
  } cases[] = {
      {true, "ignored", "ServerSize", 1, "2"},
      {false, "", "Path", 1, "C:\\www"},
      {false, "app", "AccessRead", 1, "True"},
      {false, "other", "Path", 0, "!ERROR!"},
      {true, "", "NoSuchProperty", 0, "!ERROR!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    AnsiString value;
    EXPECT_EQ(IISGetProperty(3, c.siteLevel, c.folder, c.property, value), c.result);
    EXPECT_EQ(value, c.value);
  }
  AnsiString value;
  EXPECT_EQ(IISGetProperty(4, true, "", "ServerSize", value), 0);
  EXPECT_EQ(value, "!ERROR!");

  // The failed read of NoSuchProperty left a line in the log, which would spoil the comparison of
  // the writes below.
  iis.log.lines.clear();
  // The value is written as text, so the log shows 'TRUE' in quotes and not the T of a boolean.
  // Each successful write is stored at once by a SetInfo on the same node.
  EXPECT_EQ(IISSetProperty(3, false, "app", "AccessWrite", "TRUE"), 1);
  EXPECT_EQ(IISSetProperty(3, true, "app", "ServerComment", "New"), 1);
  // The folder is not found, so nothing is written and the expected log has no line for this call.
  EXPECT_EQ(IISSetProperty(3, false, "missing", "Path", "x"), 0);
  EXPECT_EQ(iis.log.lines, (Lines{"w3svc/3/Root/app.Put('AccessWrite','TRUE')",
                                  "w3svc/3/Root/app.SetInfo()",
                                  "w3svc/3.Put('ServerComment','New')", "w3svc/3.SetInfo()"}));
}

// The base folder has no application, pool, execute level or footer; the cases add these. Its site
// 3 must be put into the tree by each test that expects success.
TIisFolderSettings Folder() {
  TIisFolderSettings f;
  f.folder = "app";
  f.site = 3;
  f.physicalPath = "C:\\www\\app";
  f.accessRead = true;
  f.logging = true;
  f.defaultDocument = "index.htm";
  return f;
}

// The folder's writes from AccessSource to ContentIndexed, for Folder().
Lines FolderAccess(const std::string& p) {
  // DontLog is the reverse of the logging setting: Folder() has logging on, so F is expected.
  // AccessRead is T because Folder() sets it, and the other flags keep their defaults.
  return {p + ".Put('Path','C:\\www\\app')", p + ".Put('AccessSource',F)",
          p + ".Put('AccessRead',T)",        p + ".Put('AccessWrite',F)",
          p + ".Put('EnableDirBrowsing',F)", p + ".Put('DontLog',F)",
          p + ".Put('ContentIndexed',F)"};
}

// Each case gives just the parts that vary; the loop puts them between the shared writes. The
// creation comes first and a single SetInfo last, so the folder is stored once with everything on
// it.
TEST_F(IisAdminTest, CreateVirtualFolderSetsTheFolderThroughDirectoryServices) {
  const std::string p = "w3svc/3/Root/app";
  struct Case {
    const char* name;
    std::function<void(TIisFolderSettings&)> change;
    Lines middle;  // between the access writes and the default document
    Lines tail;    // from the footer on
  } cases[] = {
      {"no application, no pool, no execute rights", [](TIisFolderSettings&) {},
       {p + ".Put('AccessScript',F)", p + ".Put('AccessExecute',F)"},
       {p + ".Put('EnableDocFooter',F)"}},
      {"pooled application in an existing pool, scripts",
       [](TIisFolderSettings& f) {
         // The mode is not handed on as it stands: mode 2 becomes AppCreate2(2), mode 1
         // AppCreate2(0) and mode 3 AppCreate2(1). Without a mode there is no AppCreate2 at all.
         f.applicationMode = 2;
         // Level 1 allows scripts alone and level 2 scripts and executables; the default denies
         // both. Both flags are written in every case.
         f.executeLevel = 1;
         f.applicationPool = "Pool";
       },
       {p + ".Put('AppPoolId','Pool')", p + ".AppCreate2(2)",
        p + ".Put('AppFriendlyName','Pool')", p + ".Put('AccessScript',T)",
        p + ".Put('AccessExecute',F)"},
       {p + ".Put('EnableDocFooter',F)"}},
      {"in process; a new pool is made and stored; scripts and executables",
       [](TIisFolderSettings& f) {
         f.applicationMode = 1;
         f.executeLevel = 2;
         // "Fresh" is not under AppPools, so the pool is created and stored before AppPoolId
         // refers to it.
         f.applicationPool = "Fresh";
       },
       {"w3svc/AppPools.Create(IISApplicationPool,Fresh)", "w3svc/AppPools/Fresh.SetInfo()",
        p + ".Put('AppPoolId','Fresh')", p + ".AppCreate2(0)",
        p + ".Put('AppFriendlyName','Fresh')", p + ".Put('AccessScript',T)",
        p + ".Put('AccessExecute',T)"},
       {p + ".Put('EnableDocFooter',F)"}},
      {"out of process, a pool that cannot be made, a footer",
       [](TIisFolderSettings& f) {
         f.applicationMode = 3;
         // Storing this pool raises, so AppPoolId is left out. The application is still made, with
         // 'Broken' as its friendly name, and the call still returns 1.
         f.applicationPool = "Broken";
         // A footer turns EnableDocFooter on and adds DefaultDocFooter; with an empty one the flag
         // is written as F and no name follows.
         f.footer = "foot.htm";
       },
       {"w3svc/AppPools.Create(IISApplicationPool,Broken)", "w3svc/AppPools/Broken.SetInfo()",
        p + ".AppCreate2(1)", p + ".Put('AppFriendlyName','Broken')",
        p + ".Put('AccessScript',F)", p + ".Put('AccessExecute',F)"},
       {p + ".Put('EnableDocFooter',T)", p + ".Put('DefaultDocFooter','foot.htm')"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeIis fresh;
    SetIisSystem(&fresh);
    fresh.Site(3, "Shop");
    // Only "Pool" exists beforehand, which separates the case that uses a pool from those that
    // must create one.
    fresh.service->Add("IISApplicationPools", "AppPools")->Add("IISApplicationPool", "Pool");
    fresh.log.failing = {"w3svc/AppPools/Broken.SetInfo()"};
    TIisFolderSettings f = Folder();
    c.change(f);
    EXPECT_EQ(IISCreateVirtualFolder(f), 1);
    // The folder is created on the site itself under the name Root/app, not as a child of a Root
    // node.
    Lines expected = {"w3svc/3.Create(IIsWebVirtualDir,Root/app)"};
    const Lines access = FolderAccess(p);
    expected.insert(expected.end(), access.begin(), access.end());
    expected.insert(expected.end(), c.middle.begin(), c.middle.end());
    expected.push_back(p + ".Put('EnableDefaultDoc',F)");
    expected.push_back(p + ".Put('DefaultDoc','index.htm')");
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    for (const char* auth : {"AuthAnonymous", "AuthNTLM", "AuthBasic"})
      expected.push_back(p + ".Put('" + auth + "',F)");
    expected.push_back(p + ".SetInfo()");
    EXPECT_EQ(fresh.log.lines, expected);
  }
}

TEST_F(IisAdminTest, CreateVirtualFolderAddsMimeEntriesToTheExistingMap) {
  auto root = iis.Site(3, "Shop")->Add("IIsWebVirtualDir", "Root");
  // The map starts with one entry, so a correct update must show arrays of two and then three
  // objects. Making this entry also uses up the fake's number 1, which is why the new ones are
  // MimeMap2 and MimeMap3.
  root->props["MimeMap"] = TIisValue::Array({TIisValue(iis.CreateObject("MimeMap"))});
  iis.log.lines.clear();
  TIisFolderSettings f = Folder();
  f.folder = "";
  // Commas part the entries and "=" parts extension from type. ".dat" has no "=", so it is added
  // with an empty type.
  f.mimeMap = ".log=text/plain,.dat";
  EXPECT_EQ(IISCreateVirtualFolder(f), 1);
  // The root existed: it is changed, not made.
  EXPECT_EQ(iis.log.lines.front(), "w3svc/3/Root.Put('Path','C:\\www\\app')");
  // Eleven lines are the folder's SetInfo and five for each of the two entries: new object,
  // extension, type, Put of the longer array, SetInfo. The entries come after the folder is
  // stored.
  const Lines tail(iis.log.lines.end() - 11, iis.log.lines.end());
  EXPECT_EQ(tail, (Lines{"w3svc/3/Root.SetInfo()", "new MimeMap", "MimeMap2.Extension='.log'",
                         "MimeMap2.MimeType='text/plain'", "w3svc/3/Root.Put('MimeMap',[obj,obj])",
                         "w3svc/3/Root.SetInfo()", "new MimeMap", "MimeMap3.Extension='.dat'",
                         "MimeMap3.MimeType=''", "w3svc/3/Root.Put('MimeMap',[obj,obj,obj])",
                         "w3svc/3/Root.SetInfo()"}));
  // The other 15 are seven access writes, two execute rights, two for the default document, one
  // for the footer and three for authentication: 15 + 11 = 26. A Create line would make it 27.
  EXPECT_EQ(iis.log.lines.size(), 26u);

  // A folder of a site that does not exist is not made.
  f.site = 4;
  EXPECT_EQ(IISCreateVirtualFolder(f), 0);
}

TEST_F(IisAdminTest, DeleteStateAndControlOnDirectoryServices) {
  auto site = iis.Site(3, "Shop");
  // The fake's Start, Stop and Pause do not change Status, so every control case below begins from
  // state 4.
  site->props["Status"] = TIisValue(int32_t(4));
  site->Add("IIsWebVirtualDir", "Root/app");
  site->Add("IIsWebVirtualDir", "Root");
  EXPECT_EQ(IISGetSiteState(3), 4);
  EXPECT_EQ(IISGetSiteState(8), -1);

  // From this state, pause and continue each send a Start first; start and stop send a single
  // call.
  struct Case {
    int operation;
    Lines log;
  } cases[] = {
      {0, {"w3svc/3.Start()"}},
      {1, {"w3svc/3.Stop()"}},
      {2, {"w3svc/3.Start()", "w3svc/3.Pause()"}},
      {3, {"w3svc/3.Start()", "w3svc/3.Continue()"}},
  };
  for (const Case& c : cases) {
    iis.log.lines.clear();
    EXPECT_EQ(IISControlSite(3, c.operation), 1);
    EXPECT_EQ(iis.log.lines, c.log) << c.operation;
  }
  iis.log.lines.clear();
  EXPECT_EQ(IISControlSite(8, 0), 0);  // no state: nothing is tried
  EXPECT_TRUE(iis.log.lines.empty());

  EXPECT_EQ(IISDeleteVirtualFolder(3, "app"), 1);
  // An empty folder name means the site's Root node itself, which is deleted by its own name.
  EXPECT_EQ(IISDeleteVirtualFolder(3, ""), 1);
  EXPECT_EQ(IISDeleteVirtualFolder(3, "app"), 0);
  EXPECT_EQ(IISDeleteSite(3), 1);
  EXPECT_EQ(IISDeleteSite(3), 0);
  // The third and fifth lines are the repeated deletes that returned 0: the fake logs a call
  // before it finds that the child is gone.
  EXPECT_EQ(iis.log.lines,
            (Lines{"w3svc/3.Delete(IIsWebVirtualDir,Root/app)", "w3svc/3.Delete(IIsWebVirtualDir,Root)",
                   "w3svc/3.Delete(IIsWebVirtualDir,Root/app)", "w3svc.Delete(IIsWebServer,3)",
                   "w3svc.Delete(IIsWebServer,3)"}));
}

TEST_F(IisAdminTest, AnonymousUserComesFromATemporarySiteThatAlwaysGoes) {
  iis.Site(1, "A");
  iis.Site(2, "B");
  // The name is set on the service, not on a site. The temporary site has no such property of its
  // own, and the read climbs to its parent.
  iis.service->props["AnonymousUserName"] = TIisValue("IUSR_BOX");
  EXPECT_EQ(IISGetNextSiteId(), 3);
  EXPECT_EQ(IISGetAnonymousUser(), "IUSR_BOX");
  EXPECT_EQ(iis.log.lines, (Lines{"w3svc.Create(IIsWebServer,3)", "w3svc/3.SetInfo()",
                                  "w3svc.Delete(IIsWebServer,3)"}));
  // A failure after the site was made still takes it away.
  iis.log.lines.clear();
  // Create has succeeded by the time SetInfo raises, so site 3 is in the tree and has to be
  // deleted on the failure path too.
  iis.log.failing = {"w3svc/3.SetInfo()"};
  EXPECT_EQ(IISGetAnonymousUser(), "");
  EXPECT_EQ(iis.log.lines.back(), "w3svc.Delete(IIsWebServer,3)");
  EXPECT_EQ(iis.service->Find("3"), nullptr);

  IISMachineName = "elsewhere";
  EXPECT_EQ(IISGetNextSiteId(), -1);
  EXPECT_EQ(IISGetAnonymousUser(), "");
}

// No version and anything below major 7 lead to directory services, even 6.9; from 7.0 on the DLL
// is used. Two deletes are made so that the log shows the DLL written once, before the first
// export call.
TEST_F(IisAdminTest, TheRoadFollowsTheInstalledVersion) {
  struct Case {
    bool present;
    uint32_t major, minor;
    bool dll;
  } cases[] = {
      {false, 0, 0, false}, {true, 6, 0, false}, {true, 6, 9, false},
      {true, 7, 0, true},   {true, 7, 5, true},  {true, 10, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
    IisModuleFinalize();
    FakeIis fresh;
    SetIisSystem(&fresh);
    fresh.hasVersion = c.present;
    fresh.major = c.major;
    fresh.minor = c.minor;
    IISMachineName = "localhost";
    // The results are not checked: neither site exists and no export is listed. The lines logged
    // before the failure are enough to tell the roads apart.
    IISDeleteSite(4);
    IISDeleteSite(5);
    const Lines dll = {"write C:\\Sup\\ahadmin_wrapper.dll",
                       "DeleteIISSite(4)@C:\\Sup\\ahadmin_wrapper.dll",
                       "DeleteIISSite(5)@C:\\Sup\\ahadmin_wrapper.dll"};
    const Lines directory = {"w3svc.Delete(IIsWebServer,4)", "w3svc.Delete(IIsWebServer,5)"};
    EXPECT_EQ(fresh.log.lines, c.dll ? dll : directory);
    EXPECT_EQ(IISWrapperExtracted, c.dll);
    fresh.log.lines.clear();
    // Finalizing removes the DLL if it was written and empties IISWrapperPath; on the
    // directory-services road it leaves no line.
    IisModuleFinalize();
    EXPECT_EQ(fresh.log.lines, c.dll ? Lines{"delete C:\\Sup\\ahadmin_wrapper.dll"} : Lines{});
    EXPECT_EQ(IISWrapperPath, "");
  }
}

// The argument lists are checked as text, so their order and number are fixed here. Booleans go
// over as 0 or 1, and text results get a buffer followed by its size.
TEST_F(IisAdminTest, EveryEntryPointCallsItsExportOnIis7) {
  Iis7();
  TIisSiteSettings s = FullSite();
  s.enableExecutables = true;
  s.dllFlag = true;
  TIisFolderSettings f = Folder();
  f.applicationMode = 3;
  f.executeLevel = 2;
  f.basic = true;
  f.mimeMap = ".a=b";
  f.applicationPool = "Pool";
  AnsiString value;
  // An "&" shows the value an output holds before the call, -1 or 0. The siteLevel flag is not
  // passed to the property exports; the folder goes over as given, even with the flag true.
  struct Case {
    std::function<void()> call;
    const char* line;
  } cases[] = {
      {[&] { IISCreateSite(s); },
       "CreateIISSite('Shop','5','10.0.0.1','shop.example','8080','8443',120,1,1,0,1,0,1,50,1)"},
      {[&] { IISCreateVirtualFolder(f); },
       "CreateIISSiteFolder('app',3,'C:\\www\\app',0,1,0,0,1,0,3,2,0,'index.htm','',0,0,1,'.a=b',"
       "'Pool')"},
      {[&] { IISGetSiteList(); }, "GetIISSiteList(buf102400,102400)"},
      {[&] { IISGetProperty(3, true, "app", "Path", value); },
       "GetIISProperty(3,'app','Path',buf102400,102400)"},
      {[&] { IISSetProperty(3, false, "", "Path", "C:\\x"); }, "SetIISProperty(3,'','Path','C:\\x')"},
      {[&] { IISDeleteVirtualFolder(3, "app"); }, "DeleteIISSiteFolder(3,'app')"},
      {[&] { IISGetSiteState(3); }, "GetIISSiteState(3,&-1)"},
      {[&] { IISControlSite(3, 2); }, "ControlIISSite(3,2)"},
      {[&] { IISDeleteSite(3); }, "DeleteIISSite(3)"},
      {[&] { IISGetSiteIndex("Shop"); }, "GetIISSiteIndex('Shop',&0)"},
      {[&] { IISGetAnonymousUser(); }, "GetIISAnonUser(buf102400,102400)"},
      {[&] { IISGetNextSiteId(); }, "GetIISUniqueAccountID(&-1)"},
  };
  IISGetNextSiteId();  // the DLL is written at the first call
  for (const Case& c : cases) {
    iis.log.lines.clear();
    c.call();
    // One line is expected for each call, so a second write of the DLL or an additional export
    // call would fail the case.
    EXPECT_EQ(iis.log.lines, Lines{std::string(c.line) + "@C:\\Sup\\ahadmin_wrapper.dll"});
  }
}

TEST_F(IisAdminTest, ExportAnswersOnIis7) {
  Iis7();
  // A value from before shows that the call empties it. On this road a missing property export
  // leaves "", not the "!ERROR!" of directory services.
  AnsiString value = "old";
  // Missing exports give their own answers.
  EXPECT_EQ(IISCreateSite(FullSite()), 0);
  EXPECT_EQ(IISGetSiteState(1), -1);
  EXPECT_EQ(IISGetSiteIndex("x"), 0);
  EXPECT_EQ(IISGetNextSiteId(), -1);
  EXPECT_EQ(IISGetSiteList(), "");
  EXPECT_EQ(IISGetAnonymousUser(), "");
  EXPECT_EQ(IISGetProperty(1, true, "", "Path", value), 0);
  EXPECT_EQ(value, "");

  // Present ones are taken as they answer: the property's answer by its low byte only.
  iis.exports = {{"CreateIISSite", {7, 0, ""}},     {"GetIISSiteState", {0, 2, ""}},
                 {"GetIISSiteIndex", {0, 12, ""}},  {"GetIISUniqueAccountID", {0, 4, ""}},
                 {"GetIISSiteList", {0, 0, "A$NEWLINE$B"}},
                 {"GetIISAnonUser", {0, 0, "IUSR_X"}}, {"GetIISProperty", {0x100, 0, "v"}},
                 {"ControlIISSite", {0, 0, ""}}};
  // The export's result is passed through unchanged, 7 and not 1. State, index and next number
  // come from the output argument instead of the result.
  EXPECT_EQ(IISCreateSite(FullSite()), 7);
  EXPECT_EQ(IISGetSiteState(1), 2);
  EXPECT_EQ(IISGetSiteIndex("x"), 12);
  EXPECT_EQ(IISGetNextSiteId(), 4);
  EXPECT_EQ(IISGetSiteList(), "A$NEWLINE$B");
  EXPECT_EQ(IISGetAnonymousUser(), "IUSR_X");
  EXPECT_EQ(IISGetProperty(1, true, "", "Path", value), 0);
  // The low byte of 0x100 is 0, which reads as failure although the whole number is not zero;
  // 0x101 has the low byte 1 and gives 1.
  iis.exports["GetIISProperty"].result = 0x101;
  EXPECT_EQ(IISGetProperty(1, true, "", "Path", value), 1);
  EXPECT_EQ(value, "v");
  EXPECT_EQ(IISControlSite(1, 0), 0);
}

// Bind errors become plain results such as "" or 0, but an error while writing the DLL is passed
// on as EIisError. IISWrapperExtracted must not be set before the write has succeeded.
TEST_F(IisAdminTest, AFailedWriteOfTheDllReachesTheCaller) {
  struct FailingWrite : FakeIis {
    void WriteHelperDll(const AnsiString&) override { throw EIisError("disk full"); }
  } failing;
  failing.Version(7, 0);
  SetIisSystem(&failing);
  EXPECT_THROW(IISGetSiteList(), EIisError);
  EXPECT_FALSE(IISWrapperExtracted);
}

}  // namespace
