// The component lists the interpreter keeps for the whole process, and the few operations the
// run start and the state file need. ComponentSizes (name, size, ...) comes from the payload and
// lives in script/mscriptexec.h.
#pragma once

#include <cstdint>

#include "base/Classes.h"
#include "base/SysUtils.h"

inline constexpr const char* kReservedComponent = "QORV-PREDEF-COMPONENT";

extern TStringList ComponentNames;
extern TStringList ComponentStates;        // parallel to ComponentNames: "TRUE" or "FALSE"
extern TStringList ComponentDescriptions;  // parallel, padded with empty entries
extern TStringList HiddenComponents;
extern TStringList HiddenComponentTrees;
extern TStringList FixedComponents;
extern int64_t InstalledSize;  // bytes already installed (maintenance)

// Index of the first name equal without case, -1 when none.
int ComponentIndex(const AnsiString& name);
bool IsComponentHidden(const AnsiString& name);
// The entry after the first entry of ComponentSizes equal to the name; 0 when none.
int64_t GetComponentSize(const AnsiString& name);
// Sum of the sizes of the components that are selected and not hidden.
int64_t SelectedComponentsSize();
// Empties every component list except ComponentSizes.
void ClearComponents();
void DefineComponent(const AnsiString& name, const AnsiString& description, bool selected);
void DefineReservedComponent();
