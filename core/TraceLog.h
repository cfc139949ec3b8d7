// The optional trace log of a run: one line per call, appended to the file named by "/l=". The
// first write of a run empties the file. On Windows NT each line is written as UTF-16LE (no
// byte-order mark) converted from the 8-bit code page; on Windows 9x as 8-bit text.
#pragma once

#include <atomic>
#include <string>

// The log file; empty means no log. Set by the entry from "/l=", kept in step with LOGGED by
// the interpreter.
extern std::string LogFilePath;
// True until the first write of the run has emptied the file.
extern std::atomic<bool> SetupLogFresh;

// Appends `text` (up to a NUL in it) and CR LF to an existing file; only the run's first write
// creates (or empties) it, and a line whose emptying failed is not written. Failures are
// ignored; a later call tries again.
// Each line is one append of the whole encoded line, so lines of concurrent writers never
// interleave.
void WriteTraceLine(const std::string& text);

// The bytes one line adds to the log: text + CR LF, converted to UTF-16LE when `wide`.
std::string EncodeTraceLine(const std::string& text, bool wide);

// Platform part: conversion of an 8-bit text to UTF-16LE bytes, whether the log is wide, and the
// file operations (true on success; TraceAppend opens an existing file only).
std::string TraceAnsiToUtf16Bytes(const std::string& text);
bool TraceLogIsWide();
bool TraceTruncate(const std::string& path);
bool TraceAppend(const std::string& path, const std::string& bytes);
