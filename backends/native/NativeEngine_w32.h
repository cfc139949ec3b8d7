// The native engine's door on Windows: a line's action queued for "Apply Changes" or run at once
// on the native worker, with the main thread waiting in the worker pattern's loop.
#pragma once

#include <windows.h>

#include "backends/native/NativeEngine.h"

// Queues the action (deferred) or runs it, or one of the engine's commands ("DELAYEDINSTALL",
// "UNINSTALL", "ROLLBACK"; line null), on the native worker; "PIN" and "UNPIN" run the pin step
// on this thread.
// False only when the run was cancelled or failed while ABORTONERROR is true. Main thread.
bool RunNativeCommand(const AnsiString& action, TNativeLineParams* line, int lineNumber,
                      bool deferred);
// ROLLBACK when the native engine and its rollback are enabled; refused while one runs.
void RollbackNativeChanges();

// The five-button question (Yes, No, Cancel, No to All, Yes to All), modal, owned by owner.
TNativeAnswer AskFiveButtons(HWND owner, const AnsiString& text, const AnsiString& caption,
                             bool error);
