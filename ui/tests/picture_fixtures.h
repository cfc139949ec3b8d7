// The picture fixtures of tools/picture_fixtures.py, read for the decoder and drawing tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ui {

inline std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::string path = std::string(ENGINE_TEST_DATA) + "/pictures/" + name;
  std::vector<uint8_t> data;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
  }
  EXPECT_FALSE(data.empty()) << path;
  return data;
}

}  // namespace ui
