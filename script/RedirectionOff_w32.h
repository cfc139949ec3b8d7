// File-system redirection off for one command, as the package platform asks; a switch-off
// already in force is left as it was.
#pragma once

#include "core/uRegEx_w32.h"

struct RedirectionOff {
  bool already = FsRedirectionDisabled;
  RedirectionOff() {
    if (!already) DisableFsRedirection(false);
  }
  ~RedirectionOff() {
    if (!already) RevertFsRedirection(false);
  }
  RedirectionOff(const RedirectionOff&) = delete;
  RedirectionOff& operator=(const RedirectionOff&) = delete;
};
