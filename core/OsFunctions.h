// Platform-neutral text helpers of the process and OS functions: GUID texts, small splitting,
// version numbers, file-name checks, the image-machine probe and hexadecimal bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Windows Installer packed GUID: braces and dashes dropped, the first three groups reversed
// character by character, every pair of the last two groups swapped. A text that is not a
// braced or bare 8-4-4-4-12 GUID gives empty text.
std::string PackGuid(const std::string& guidText);
// Lower-case "{8-4-4-4-12}" text of 16 raw GUID bytes in their in-memory order.
std::string FormatGuidText(const unsigned char bytes[16]);

void SplitAtText(const std::string& text, std::string& before, std::string& after,
                 const std::string& separator);
std::string StarredNamePart(const std::string& text);
int StarredNumberPart(const std::string& text);
// Takes the leading dotted component off text and returns it as a number. A component before a
// "." that is no number raises EConvertError to the caller.
int TakeVersionNumber(std::string& text);
bool IsLegalFileName(const std::string& path);
// True for a PE image whose machine is not i386 (a 64-bit program, say).
bool IsNon386Image(const std::string& path);
std::vector<uint8_t> HexToByteArray(const std::string& text);
