// Dialog files from outside: the header, the stream and the reader into a form must refuse bad
// input with EReadError and never crash; the text form is fuzzed through the same bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/FormReader.h"
#include "ui/TreeNodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ui::RegisterModelClasses();
  try {
    std::unique_ptr<ui::TComponent> form(
        static_cast<ui::TComponent*>(ui::CreateObject("TForm", nullptr)));
    if (size > 0 && data[0] == 'N') {  // a tree's designed nodes, both forms
      try {
        ui::ParseTreeNodesData(data + 1, size - 1);
      } catch (const ui::EReadError&) {
      }
      ui::ParseTreeNodeData(data + 1, size - 1);
    } else if (size > 0 && data[0] == 'o') {
      std::string_view text(reinterpret_cast<const char*>(data), size);
      ui::TFormObject tree = ui::ParseFormText(text);
      std::vector<uint8_t> stream = ui::WriteFormStream(tree);
      ui::ReadFormInto(*form, ui::ParseFormStream(stream.data(), stream.size()));
    } else if (size >= 4 && data[0] == 'T') {
      ui::TFormObject tree = ui::ParseFormStream(data, size);
      ui::WriteFormText(tree);
      ui::ReadFormInto(*form, tree);
    } else {
      ui::ReadDialogInto(*form, data, size);
    }
    for (ui::TComponent* c : form->Components())
      for (const ui::TPropInfo* p : c->PublishedProps()) c->GetPropText(p->name);
  } catch (const ui::EReadError&) {
  }
  return 0;
}
