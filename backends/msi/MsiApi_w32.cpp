/*
 * Resolves the msi.dll entry points by name into one table and hands that table to the callers.
 * The first call of SystemMsiApi fills a function-local static, so the binding runs once even when
 * several threads ask together. MsiApi looks at the override on each call and falls back to the
 * system table, which is not loaded as long as an override is in place. A missing library or
 * export leaves a null entry, so callers test an entry before they use it.
 */
#include "backends/msi/MsiApi_w32.h"

#include "base/LazyProc_w32.h"

namespace {

// F is deduced from the slot, so each entry gets its own signature without a cast at the call. A
// null module is accepted and clears the slot.
template <typename F>
void Bind(HMODULE msi, F& slot, const char* name) {
  slot = reinterpret_cast<F>(reinterpret_cast<void*>(msi ? GetProcAddress(msi, name) : nullptr));
}

TMsiApi LoadSystemApi() {
  TMsiApi a{};
  HMODULE m = LoadSystemLibrary("msi.dll");
  Bind(m, a.SetInternalUI, "MsiSetInternalUI");
  Bind(m, a.SetExternalUIA, "MsiSetExternalUIA");
  Bind(m, a.EnableLogA, "MsiEnableLogA");
  Bind(m, a.QueryProductStateA, "MsiQueryProductStateA");
  Bind(m, a.InstallProductA, "MsiInstallProductA");
  Bind(m, a.ApplyPatchA, "MsiApplyPatchA");
  Bind(m, a.OpenPackageA, "MsiOpenPackageA");
  Bind(m, a.SetPropertyA, "MsiSetPropertyA");
  Bind(m, a.DoActionA, "MsiDoActionA");
  Bind(m, a.GetMode, "MsiGetMode");
  Bind(m, a.CloseHandle, "MsiCloseHandle");
  Bind(m, a.SourceListAddSourceA, "MsiSourceListAddSourceA");
  Bind(m, a.GetProductInfoA, "MsiGetProductInfoA");
  Bind(m, a.OpenDatabaseA, "MsiOpenDatabaseA");
  Bind(m, a.DatabaseOpenViewA, "MsiDatabaseOpenViewA");
  Bind(m, a.ViewExecute, "MsiViewExecute");
  Bind(m, a.ViewFetch, "MsiViewFetch");
  Bind(m, a.ViewModify, "MsiViewModify");
  Bind(m, a.ViewClose, "MsiViewClose");
  Bind(m, a.DatabaseCommit, "MsiDatabaseCommit");
  Bind(m, a.CreateRecord, "MsiCreateRecord");
  Bind(m, a.RecordSetStringA, "MsiRecordSetStringA");
  Bind(m, a.RecordGetInteger, "MsiRecordGetInteger");
  Bind(m, a.RecordSetInteger, "MsiRecordSetInteger");
  Bind(m, a.RecordGetStringA, "MsiRecordGetStringA");
  Bind(m, a.RecordIsNull, "MsiRecordIsNull");
  Bind(m, a.GetSummaryInformationA, "MsiGetSummaryInformationA");
  Bind(m, a.SummaryInfoGetPropertyA, "MsiSummaryInfoGetPropertyA");
  Bind(m, a.SummaryInfoSetPropertyA, "MsiSummaryInfoSetPropertyA");
  Bind(m, a.SummaryInfoPersist, "MsiSummaryInfoPersist");
  return a;
}

// Not owned: the table given to SetMsiApi has to live until it is replaced or reset with null.
const TMsiApi* g_override = nullptr;

}  // namespace

const TMsiApi& SystemMsiApi() {
  // msi.dll is loaded once, when the installer is first needed, and stays for the process.
  static const TMsiApi api = LoadSystemApi();
  return api;
}

const TMsiApi& MsiApi() { return g_override ? *g_override : SystemMsiApi(); }

void SetMsiApi(const TMsiApi* api) { g_override = api; }
