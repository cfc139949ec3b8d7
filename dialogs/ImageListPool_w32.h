// The hidden form of shared pieces: one per run (InitDialogs makes it, FreeDialogs frees it).
// Here: the watchdog timer of each kind of worker and the taskbar's prompt timer; the images
// of the feature tree and its menu.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string_view>
#include <vector>

#include "dialogs/FeatureMenu.h"
#include "ui/Components.h"
#include "ui/Controls_w32.h"
#include "ui/StdCtrls_w32.h"

class TImageListPool : public ui::TComponent {
 public:
  TImageListPool();
  ~TImageListPool() override;

  // Watchdogs, disabled, 5000 ms each (the waiting loops arm them, Workers_w32.h).
  ui::win::TTimer* thzTimer = nullptr;   // media copy
  ui::win::TTimer* thyTimer = nullptr;   // media download
  ui::win::TTimer* thxTimer = nullptr;   // media extraction
  ui::win::TTimer* traxTimer = nullptr;  // run as another user
  ui::win::TTimer* tdemTimer = nullptr;  // archive extraction
  ui::win::TTimer* traTimer = nullptr;   // run program
  ui::win::TTimer* tfafTimer = nullptr;  // file search
  ui::win::TTimer* plugTimer = nullptr;  // plug-in call
  ui::win::TTimer* spoolTimer = nullptr; // native engine
  // Ends the taskbar's prompt state when a balloon has timed out; its starter sets the interval.
  ui::win::TTimer* Win7Timer = nullptr;

  // Sets up the taskbar button's thumbnail toolbar (a dialog's show starts it on Windows 7 and
  // later), 314 ms; retried while the shell refuses, at most kThumbnailAttempts times a show.
  ui::win::TTimer* TimerWin7 = nullptr;
  static constexpr int kThumbnailAttempts = 32;
  int ThumbnailAttemptsLeft = 0;
  void StartTimerWin7();
  void TimerWin7Timer();

  ui::win::TTimer* Watchdog(std::string_view timerName);

  // ---- Feature tree and feature menu
  // 32 x 16 pictures (TFeatureImage): the feature trees' images and state images, the menu's.
  HIMAGELIST ImageList = nullptr;
  // The feature menu: InstallComponentwithSubComponents1, InstallComponentOnly1, N1,
  // Entirefeaturewillbeunavailable1 (the two hidden items are not put into it).
  HMENU Popup = nullptr;
  // Shows the menu for the node at a screen point (owned by the tree's window) and runs the
  // chosen item on it; returns when the menu has closed.
  void PopupFeatureMenu(ui::win::TTreeViewControl& tree, ui::win::TTreeNode& node, POINT at);
  void InstallComponentOnly1Click();
  void InstallComponentwithSubComponents1Click();
  void DoNotInstallComponentorSubComponents1Click();  // also Entirefeaturewillbeunavailable1
  void DoNotInstallComponentOnly1Click();

 private:
  void Win7TimerTimer();
  void CreateFeaturePieces();
  void RunFeatureMenuItem(TFeatureMenuItem item);
  std::vector<HBITMAP> menuBitmaps_;
};

// A command message (273) to ParentWindow from the thumbnail button (notification code 6144)
// shows the About box; true when msg was one.
bool HandleThumbnailCommand(HWND window, UINT msg, WPARAM wParam);

// The node (and its tree) the feature menu was opened for; set while the menu is up.
extern ui::win::TTreeNode* FeatureMenuNode;
extern ui::win::TTreeViewControl* FeatureMenuTree;

// The run's shared-pieces form, made on first use when InitDialogs has not made it yet.
TImageListPool& SharedPieces();
