// ocxhost: plays the scripting host of the automation control. It creates "TesserOCX.TesserOCX" through
// the registry and runs the script on standard input, one call a line, each by name through
// GetIDsOfNames and Invoke:
//   Member arg1 arg2 ...   a call (integers, or strings in double quotes with \" \\ \r \n)
//   Member = value         a property put
//   Member                 a property get, or a call without arguments
//   copy Member "file"     copies the file that a string member names (the control's folder goes with it)
// and prints "name = value" (strings quoted as written, Booleans True/False, arguments passed by reference
// after the result), "name ok" without a result, or "name failed <8 hex digits>: <description>". Status 0
// when every call succeeded, 1 when one failed, 2 for a bad script line (nothing after it runs). Questions
// of the control are answered No.
//
// ocxhost --typelib prints the interface's members from GetTypeInfo, one a line: dispatch identifier,
// name, kind, parameters with their types, result type, vtable slot.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "activex/ocxhost/ScriptLine.h"
#include "platform/ComClient.h"
#include "platform/Dispatch.h"

namespace tesser {
namespace {

constexpr char kProgId[] = "TesserOCX.TesserOCX";

std::string Hex(HRESULT result) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<std::uint32_t>(result));
  return text;
}

// What a dispatch error means, for a person.
std::string DispatchErrorText(HRESULT result) {
  switch (result) {
    case DISP_E_UNKNOWNNAME: return "Unknown name.";
    case DISP_E_MEMBERNOTFOUND: return "Member not found.";
    case DISP_E_BADPARAMCOUNT: return "Invalid number of parameters.";
    case DISP_E_TYPEMISMATCH: return "Type mismatch.";
    case DISP_E_OVERFLOW: return "Out of present range.";
    case DISP_E_PARAMNOTFOUND: return "Parameter not found.";
    case DISP_E_NONAMEDARGS: return "Does not support named arguments.";
    default: return "Failed.";
  }
}

std::string ParamsText(const MemberDescription& member) {
  std::string text = "(";
  for (std::size_t i = 0; i < member.Params.size(); ++i) {
    const ParamDescription& param = member.Params[i];
    if (i > 0) text += "; ";
    text += param.Name + ": " + VarTypeName(param.Type & ~VT_BYREF);
    if (param.Type & VT_BYREF) text += " [in, out]";
  }
  return text + ")";
}

int PrintTypeLibrary(IDispatch& object) {
  ComPtr<ITypeInfo> info;
  const InterfaceDescription* described = nullptr;
  if (const HRESULT result = object.GetTypeInfo(0, 0, info.Put());
      Failed(result) || Failed(info->GetDescription(&described))) {
    std::cerr << "ocxhost: no type information: " << Hex(result) << "\n";
    return 1;
  }
  for (const MemberDescription& member : described->Members)
    std::cout << member.Id << " " << member.Name << " " << MemberKindName(member.Kind) << " " << ParamsText(member)
              << " " << (member.Result == VT_EMPTY ? std::string("none") : VarTypeName(member.Result)) << " "
              << member.VtableSlot << "\n";
  return 0;
}

class TScriptHost {
 public:
  explicit TScriptHost(IDispatch& object) : object_(object) {
    ComPtr<ITypeInfo> info;
    if (Succeeded(object.GetTypeInfo(0, 0, info.Put()))) info->GetDescription(&described_);
  }

  // True when the line's call succeeded.
  bool Run(const TScriptLine& line) {
    const std::string& name = line.name;
    DISPID id = DISPID_UNKNOWN;
    if (const HRESULT found = object_.GetIDsOfNames(IID_NULL, &name, 1, 0, &id); Failed(found))
      return Report(line, found, DispatchErrorText(found));

    if (line.kind == TScriptLine::Kind::Copy) return Copy(line, id);

    std::vector<std::string> texts;  // storage of the arguments passed by reference
    std::vector<Variant> args = Arguments(line, id, texts);
    std::vector<Variant> reversed(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, static_cast<std::uint32_t>(reversed.size()), 0};
    std::uint16_t flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    if (line.kind == TScriptLine::Kind::Put) {
      params.rgdispidNamedArgs = &put;
      params.cNamedArgs = 1;
      flags = DISPATCH_PROPERTYPUT;
    }
    Variant result;
    EXCEPINFO exception;
    std::uint32_t arg_error = 0;
    const HRESULT called = object_.Invoke(id, IID_NULL, 0, flags, &params, &result, &exception, &arg_error);
    if (called == DISP_E_EXCEPTION) return Report(line, exception.scode, exception.bstrDescription);
    if (Failed(called)) return Report(line, called, DispatchErrorText(called));

    std::string shown = name;
    if (result.IsEmpty()) {
      shown += " ok";
    } else {
      shown += " = " + result.Display();
    }
    for (const Variant& arg : args)
      if (arg.IsByRef()) shown += ", " + arg.Display();
    std::cout << shown << "\n";
    return true;
  }

 private:
  // The line's arguments; a string for a parameter passed in and back out goes by reference to a copy
  // in texts.
  std::vector<Variant> Arguments(const TScriptLine& line, DISPID id, std::vector<std::string>& texts) const {
    std::vector<Variant> args = line.args;
    const MemberDescription* member =
        described_ && line.kind == TScriptLine::Kind::Call ? described_->Find(id, MemberKind::Method) : nullptr;
    if (member == nullptr) return args;
    texts.reserve(args.size());
    for (std::size_t i = 0; i < args.size() && i < member->Params.size(); ++i) {
      if (!(member->Params[i].Type & VT_BYREF) || args[i].Text() == nullptr) continue;
      texts.push_back(*args[i].Text());
      args[i] = Variant::Ref(&texts.back());
    }
    return args;
  }

  bool Copy(const TScriptLine& line, DISPID id) {
    const std::string label = "copy " + line.name;
    DISPPARAMS none;
    Variant value;
    EXCEPINFO exception;
    const HRESULT called = object_.Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &value,
                                          &exception, nullptr);
    if (called == DISP_E_EXCEPTION) return Report(label, exception.scode, exception.bstrDescription);
    if (Failed(called)) return Report(label, called, DispatchErrorText(called));
    const std::string* source = value.Text();
    if (source == nullptr || source->empty())
      return Report(label, E_FAIL, line.name + " names no file");
    std::error_code error;
    std::filesystem::copy_file(*source, *line.args[0].Text(), std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error) return Report(label, E_FAIL, "Cannot copy " + *source + ": " + error.message());
    std::cout << label << " ok\n";
    return true;
  }

  bool Report(const TScriptLine& line, HRESULT result, const std::string& text) {
    return Report(line.name, result, text);
  }
  static bool Report(const std::string& label, HRESULT result, const std::string& text) {
    std::cout << label << " failed " << Hex(result) << ": " << text << "\n";
    return false;
  }

  IDispatch& object_;
  const InterfaceDescription* described_ = nullptr;
};

// The next line without its "\n"; false at the end. A line is kept up to one byte past
// kMaxScriptLine, so that the parser refuses it without the host holding all of it.
bool ReadLine(std::istream& in, std::string& line) {
  line.clear();
  bool any = false;
  for (int c; (c = in.get()) != EOF;) {
    any = true;
    if (c == '\n') return true;
    if (line.size() <= kMaxScriptLine) line += static_cast<char>(c);
  }
  return any;
}

int Main(int argc, char** argv) {
  const bool typelib = argc == 2 && std::string(argv[1]) == "--typelib";
  if (argc > 2 || (argc == 2 && !typelib)) {
    std::cerr << "usage: ocxhost [--typelib] < script\n";
    return 2;
  }
  ComPtr<IDispatch> object;
  std::string why;
  if (const HRESULT made = CreateInstance(kProgId, object, &why); Failed(made)) {
    std::cerr << "ocxhost: cannot create " << kProgId << ": " << Hex(made) << " " << why << "\n";
    return 1;
  }
  if (typelib) return PrintTypeLibrary(*object.Get());

  TScriptHost host(*object.Get());
  int status = 0;
  std::string text;
  for (int number = 1; ReadLine(std::cin, text); ++number) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    std::string bad;
    const std::optional<TScriptLine> line = ParseScriptLine(text, bad);
    if (!line) {
      std::cerr << "ocxhost: line " << number << ": " << bad << "\n";
      return 2;
    }
    if (!host.Run(*line)) status = 1;
  }
  return status;
}

}  // namespace
}  // namespace tesser

int main(int argc, char** argv) { return tesser::Main(argc, argv); }
