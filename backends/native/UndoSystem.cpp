#include "backends/native/UndoLog.h"

#ifndef _WIN32
// Outside Windows there is no system to undo changes in: every query finds nothing.
TUndoSystem* CreatePlatformUndoSystem() { return new TUndoSystem(); }
#endif
