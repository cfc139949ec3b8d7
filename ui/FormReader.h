// Reads a dialog file into an existing root component (a form): the root keeps its own
// components, its name is cleared, every object of the file becomes a component owned by the
// root and parented by the object it is nested in; references are fixed up after the whole
// file, then every read component gets its Loaded call.
#pragma once

#include <functional>
#include <string>

#include "ui/Components.h"
#include "ui/FormStream.h"

namespace ui {

struct TReadOptions {
  // Receives one line per skipped property, unresolved reference or unknown handler.
  std::function<void(const std::string&)> trace;
};

// The component name of the form designer inside dialog files: its class is not ours, so it
// loads as an inert component and its properties are ignored.
constexpr const char* kFormDesignerName = "cmpFormDesigner";

void ReadFormInto(TComponent& root, const TFormObject& tree, const TReadOptions& opts = {});
// A dialog file's bytes (resource header + stream).
void ReadDialogInto(TComponent& root, const uint8_t* data, size_t size,
                    const TReadOptions& opts = {});
// Reads the file; a missing or unreadable file raises EReadError naming it.
void LoadDialogFileInto(TComponent& root, const std::string& path, const TReadOptions& opts = {});

// Writes a property's value from the stream into an object (dotted names allowed); used by the
// reader and by tests. Returns false (after tracing) when the property was skipped.
bool ApplyFormProp(TPersistent& obj, const TFormProp& prop, const TReadOptions& opts);

}  // namespace ui
