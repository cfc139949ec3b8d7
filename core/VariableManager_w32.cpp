// Windows part of the variable store: paths are handed to the ANSI file functions.
#include <windows.h>

void SwitchFileApisToAnsi() { SetFileApisToANSI(); }
