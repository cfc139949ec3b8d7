// The package property queue and the run's instance state (no system calls).
#include "backends/msi/MsiDriver.h"

#include <memory>

#include "backends/msi/MsiRules.h"
#include "core/VariableManager.h"

bool NewInstancePending = false;
bool ComponentIdsRenewed = false;
AnsiString InstancePackagePath;

void ClearInstanceState() {
  NewInstancePending = false;
  ComponentIdsRenewed = false;
  InstancePackagePath.clear();
}

namespace {
std::unique_ptr<TMsiPropertyQueue> g_queue;
}

// Names and Values grow together, so equal indexes form one property. Duplicate names are kept as
// separate entries, in the order they were added.
void AddPackageProperty(const AnsiString& name, const AnsiString& value) {
  if (!g_queue) g_queue = std::make_unique<TMsiPropertyQueue>();
  g_queue->Names.Add(name);
  g_queue->Values.Add(EncodeNewLines(value));
}

void QueueMsiProperty(const AnsiString& name, const AnsiString& value) {
  AddPackageProperty(name, value);
}

// Moving the pointer out leaves the queue null, so the next add starts a fresh one. The result is
// null when nothing was queued.
std::unique_ptr<TMsiPropertyQueue> TakePackagePropertyQueue() { return std::move(g_queue); }
