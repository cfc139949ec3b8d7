// The application object: the hidden application window and the main thread's message handling.
// There is no application-wide message loop; waits and modal loops call HandleMessage or
// ProcessMessages.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

class TApplication {
 public:
  // Sees every message taken from the main thread's queue before it is dispatched; set handled
  // to keep it from being dispatched.
  using TMessageEvent = std::function<void(MSG& msg, bool& handled)>;

  // The hidden application window: class "TApplication", caption the executable's file name
  // without extension. Created on first use on the main thread; on another thread this gives
  // the window only once it exists (nullptr before).
  HWND Handle();

  // Dispatches every waiting message and runs waiting synchronised calls; does not block.
  void ProcessMessages();

  // Handles what is waiting (one posted message, the sent messages and synchronised calls that
  // arrived) and returns; when nothing is waiting, blocks until a message is posted or sent to
  // the main thread or a synchronised call is queued. Main thread only.
  void HandleMessage();

  // Set when WM_QUIT was taken from the queue.
  bool Terminated = false;
  TMessageEvent OnMessage;

 private:
  bool ProcessMessage();
  std::atomic<HWND> handle_{nullptr};  // read by workers that post to it
};

// Do not use during static initialisation.
extern TApplication Application;

// Caption of the application window: the program's file name without folder and extension.
std::string ApplicationTitle();
