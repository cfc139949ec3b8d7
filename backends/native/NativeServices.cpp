// The service and ODBC data-source actions of the native engine.
#include "backends/native/NativeEngine.h"
#include "backends/native/NativeRetry.h"
#include "backends/odbc/OdbcAttributes.h"
#include "core/VariableManager.h"

namespace {

const uint32_t kStartPending = 2, kStopPending = 3;

}  // namespace

bool TNativeRun::ControlService() {
  const AnsiString name = Param(0), argument = Param(1);
  int operation = StrToIntDef(Param(2), 0) % 3;
  if (operation < 0) operation += 3;
  const bool wait = TextToBool(Param(3));
  host_.RedirectionOff(host_.PackagePlatform());
  const AnsiString object = name + ", " + argument;
  if (!StepProgress(object, 0)) return false;
  // Polls while the service is in `pending`; a failed query, or a stop request, ends the wait.
  auto waitWhile = [&](uint32_t pending) {
    uint32_t state = 0;
    while (host_.ServiceState(name, state) && state == pending && !host_.Terminated())
      host_.Sleep(1000);
  };
  bool aborted = false;
  if (operation == 0) {
    const bool started = RetryLoop(
        [&](uint32_t& code) { return (code = host_.ServiceStart(name, argument)) == 0; }, object,
        aborted);
    if (started && wait) waitWhile(kStartPending);
  } else {
    const bool stopped = RetryLoop(
        [&](uint32_t& code) { return (code = host_.ServiceStop(name)) == 0; }, object, aborted);
    if (stopped && wait) waitWhile(kStopPending);
    if (stopped && operation == 2)
      RetryLoop([&](uint32_t& code) { return (code = host_.ServiceDelete(name)) == 0; }, object,
                aborted);
  }
  if (aborted) return false;
  host_.Trace("        < " + object + " >");
  return true;
}

bool TNativeRun::CreateOdbcDsn() {
  const AnsiString name = Param(0), driver = Param(1), system = Param(2);
  host_.RedirectionOff(host_.PackagePlatform());
  if (!StepProgress(name, 5120)) return false;
  const bool systemWide = TextToBool(system);
  // ODBC_ADD_SYS_DSN or ODBC_ADD_DSN. A refusal is no error of the run: the source stays absent.
  if (!host_.ConfigOdbcDataSource(systemWide ? 4 : 1, driver, OdbcAddBlock(name, Param(3))))
    return true;
  host_.AddUndoItems("Create ODBC DSN",
                     std::vector<AnsiString>{name, driver, systemWide ? "TRUE" : "FALSE"});
  host_.Trace("        < " + name + " >");
  return true;
}
