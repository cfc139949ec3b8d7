// A recording IIS system for the tests: an in-memory metabase tree for the directory-services
// road and recorded export calls for the helper-DLL road.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backends/iis/IisAdmin.h"

struct FakeLog {
  std::vector<std::string> lines;
  std::set<std::string> failing;  // calls (as logged) that raise after being logged
  // The line is stored before the raise, so a test can see the call that failed. The match is on
  // the whole line, arguments included.
  void Add(const std::string& line) {
    lines.push_back(line);
    if (failing.count(line)) throw EIisError("failed: " + line);
  }
};

// The forms keep kinds apart: text 'TRUE' is quoted, a boolean is T or F, a number is bare.
// Objects print as obj, so an array of two gives [obj,obj].
inline std::string ArgText(const TIisValue& v) {
  switch (v.kind) {
    case TIisValue::Kind::Text: return "'" + v.text + "'";
    case TIisValue::Kind::Int: return std::to_string(v.number);
    case TIisValue::Kind::Bool: return v.flag ? "T" : "F";
    case TIisValue::Kind::Array: {
      std::string out;
      for (const TIisValue& item : v.items) out += (out.empty() ? "" : ",") + ArgText(item);
      return "[" + out + "]";
    }
    case TIisValue::Kind::Object: return "obj";
    default: return "empty";
  }
}

// A node owns its children through shared pointers but points back to its parent with a plain one,
// which avoids an ownership cycle. The log belongs to the FakeIis and must outlive the node.
class FakeNode : public TIisObject, public std::enable_shared_from_this<FakeNode> {
 public:
  std::string cls, name, path;
  FakeNode* parent = nullptr;
  FakeLog* log;
  std::map<std::string, TIisValue> props;
  std::vector<std::shared_ptr<FakeNode>> children;

  FakeNode(std::string c, std::string n, std::string p, FakeLog* l)
      : cls(std::move(c)), name(std::move(n)), path(std::move(p)), log(l) {}

  // Builds the tree without logging and without looking for duplicates; Invoke("Create") checks
  // for those before it comes here.
  std::shared_ptr<FakeNode> Add(const std::string& c, const std::string& n) {
    auto child = std::make_shared<FakeNode>(c, n, path + "/" + n, log);
    child->parent = this;
    children.push_back(child);
    return child;
  }
  // Looks at direct children alone and compares the full name with case, so "Root/app" is a single
  // name.
  std::shared_ptr<FakeNode> Find(const std::string& n) {
    for (auto& c : children)
      if (c->name == n) return c;
    return nullptr;
  }
  // Reads are not logged; they raise where the provider raises.
  TIisValue Read(const std::string& prop) {
    // A property not set here is looked for up the parents, so a site inherits what is set on
    // w3svc.
    for (FakeNode* n = this; n; n = n->parent) {
      auto it = n->props.find(prop);
      if (it != n->props.end()) return it->second;
    }
    // Only a miss leaves a line, such as "w3svc/3.Get(NoSuchProperty) missing".
    log->Add(path + ".Get(" + prop + ") missing");
    throw EIisError("no property " + prop);
  }

  TIisValue Invoke(const AnsiString& method, const std::vector<TIisValue>& args) override {
    if (method == "Get") return Read(args.at(0).text);
    if (method == "GetObject") {
      auto child = Find(args.at(1).text);
      // The class must match exactly as well as the name, so a child of another class counts as
      // absent.
      if (!child || child->cls != args.at(0).text) throw EIisError("no " + args.at(1).text);
      return TIisValue(TIisObjectPtr(child));
    }
    std::string line = path + "." + method + "(";
    for (size_t i = 0; i < args.size(); ++i)
      line += (i ? "," : "") + (method == "Create" || method == "Delete" ? args[i].text
                                                                          : ArgText(args[i]));
    // Logging comes before any change, so a call listed as failing leaves the tree as it was.
    // Create and Delete print their arguments without quotes.
    log->Add(line + ")");
    // A Put takes effect at once; SetInfo and the other methods with no branch here are logged and
    // return an empty value.
    if (method == "Put") props[args.at(0).text] = args.at(1);
    if (method == "Create") {
      if (Find(args.at(1).text)) throw EIisError("exists");
      return TIisValue(TIisObjectPtr(Add(args.at(0).text, args.at(1).text)));
    }
    if (method == "Delete") {
      auto it = std::find_if(children.begin(), children.end(), [&](auto& c) {
        return c->name == args.at(1).text && c->cls == args.at(0).text;
      });
      if (it == children.end()) throw EIisError("no such child");
      children.erase(it);
    }
    return TIisValue();
  }
  TIisValue GetProperty(const AnsiString& prop) override {
    if (prop == "Class") return TIisValue(cls);
    if (prop == "Name") return TIisValue(name);
    return Read(prop);
  }
  void PutProperty(const AnsiString& prop, const TIisValue& value) override {
    // Written with "=" to tell it from a Put call, as in "MimeMap2.Extension='.log'".
    log->Add(path + "." + prop + "=" + ArgText(value));
    props[prop] = value;
  }
  std::vector<TIisObjectPtr> Children() override {
    return std::vector<TIisObjectPtr>(children.begin(), children.end());
  }
};

class FakeIis : public TIisSystem {
 public:
  FakeLog log;
  bool hasVersion = false;
  uint32_t major = 0, minor = 0;
  // The nodes keep a pointer to this object's log, so a copied FakeIis would still record into the
  // log of the first.
  std::shared_ptr<FakeNode> service = std::make_shared<FakeNode>("IIsWebService", "w3svc", "w3svc", &log);
  struct Export {
    uint32_t result = 0;
    int32_t out = 0;
    std::string text;
  };
  std::map<std::string, Export> exports;  // the DLL's exports; others are missing
  int mimeMaps = 0;

  void Version(uint32_t ma, uint32_t mi) {
    hasVersion = true;
    major = ma;
    minor = mi;
  }
  // Adds a server with its comment directly, so preparing a test leaves the log empty.
  std::shared_ptr<FakeNode> Site(int n, const std::string& comment) {
    auto site = service->Add("IIsWebServer", std::to_string(n));
    site->props["ServerComment"] = TIisValue(comment);
    return site;
  }

  bool ReadVersion(uint32_t& ma, uint32_t& mi) override {
    ma = major;
    mi = minor;
    return hasVersion;
  }
  void WriteHelperDll(const AnsiString& path) override { log.Add("write " + path); }
  bool DeleteFile(const AnsiString& path) override {
    log.Add("delete " + path);
    return true;
  }
  // The call is logged with the arguments as they came in, before outputs are filled. A missing
  // export is logged too, then answers false with result and arguments untouched.
  bool CallExport(const AnsiString& dll, const AnsiString& name, std::vector<TIisDllArg>& args,
                  uint32_t& result) override {
    std::string line = name + "(";
    for (size_t i = 0; i < args.size(); ++i) {
      const TIisDllArg& a = args[i];
      line += i ? "," : "";
      switch (a.kind) {
        case TIisDllArg::Kind::Text: line += "'" + a.text + "'"; break;
        case TIisDllArg::Kind::Int: line += std::to_string(a.value); break;
        case TIisDllArg::Kind::OutInt: line += "&" + std::to_string(a.value); break;
        case TIisDllArg::Kind::Buffer: line += "buf" + std::to_string(a.value); break;
      }
    }
    log.Add(line + ")@" + dll);
    auto it = exports.find(name);
    if (it == exports.end()) return false;
    result = it->second.result;
    for (TIisDllArg& a : args) {
      // Every output number gets the same out, and every buffer the same text.
      if (a.kind == TIisDllArg::Kind::OutInt) a.value = it->second.out;
      if (a.kind == TIisDllArg::Kind::Buffer) a.text = it->second.text;
    }
    return true;
  }
  TIisObjectPtr Bind(const AnsiString& path) override {
    if (path != "IIS://localhost/w3svc") throw EIisError("cannot bind " + path);
    return service;
  }
  TIisObjectPtr CreateObject(const AnsiString& progId) override {
    log.Add("new " + progId);
    // The running number goes into the path, so log lines of separate objects can be told apart:
    // the second one made is MimeMap2.
    return std::make_shared<FakeNode>(progId, "", progId + std::to_string(++mimeMaps), &log);
  }
};
