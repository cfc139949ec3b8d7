// The service control manager's side of the native engine's service actions. Each call opens
// the manager and the service with full access and closes both again; results are 0 or a
// system error code.
#pragma once

#include "backends/native/NativeEngine.h"

uint32_t CreateServiceEntry(const TNativeHost::TServiceConfig& config);
uint32_t StartServiceByName(const AnsiString& name, const AnsiString& argument);
uint32_t StopServiceByName(const AnsiString& name);
uint32_t DeleteServiceByName(const AnsiString& name);
bool QueryServiceStateByName(const AnsiString& name, uint32_t& state);
