// The automation object over one control, called directly through ITesserOCX and by name through
// IDispatch: the same results both ways, the wrapper rules, the refused calls, and the events sink.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "activex/TesserOCX.h"
#include "activex/TesserOCXDispatch.h"
#include "activex/TesserOCXLibrary.h"
#include "platform/AsciiText.h"
#include "platform/ErrorInfo.h"
#include "platform/testing/FixtureRoot.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser::testing {
namespace {

// What one call gave: its result (a member's own, the exception's for a failure through Invoke), its
// value, the string passed by reference, and the error text.
struct Outcome {
  // For a failure through Invoke this is the scode of the exception, so that both ways of calling
  // can be compared.
  HRESULT result = S_OK;
  Variant value;
  // Filled by GetRecipient alone; it stays empty for the other members.
  std::string in_out;
  std::string error;
  // Compares all four fields, so one EXPECT_EQ covers result, value, string and error text
  // together.
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Lets a failed EXPECT_EQ print both outcomes in readable form.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << ResultHex(o.result) << " " << o.value.Display() << " [" << o.in_out << "] " << o.error;
}

using DirectCall = std::function<HRESULT(ITesserOCX&, const std::vector<Variant>&, std::string&, Variant&)>;

// Adapts a member with an out pointer of type T to the common DirectCall shape. The string passed
// by reference is left unnamed, as such members have none.
template <class T>
DirectCall Returning(std::function<HRESULT(ITesserOCX&, const std::vector<Variant>&, T*)> call) {
  return [call](ITesserOCX& o, const std::vector<Variant>& a, std::string&, Variant& v) {
    // Starts from a zero or empty value, so wrapping it in a Variant is well defined even if the
    // member fails without writing.
    T out{};
    const HRESULT result = call(o, a, &out);
    v = Variant(out);
    return result;
  };
}

// For members without a result: the value and the string stay as the caller made them, which is
// empty.
DirectCall Plain(std::function<HRESULT(ITesserOCX&, const std::vector<Variant>&)> call) {
  return [call](ITesserOCX& o, const std::vector<Variant>& a, std::string&, Variant&) { return call(o, a); };
}

using Args = const std::vector<Variant>&;
// Narrows without a range check: 300 would become 44. Through Invoke the same number is refused
// with DISP_E_OVERFLOW, so arguments for both ways have to fit a byte.
std::uint8_t Byte(Args a, int i) { return static_cast<std::uint8_t>(*a[i].Integer()); }
// The argument must hold an integer, as the result of Integer() is used unchecked.
std::int32_t Int(Args a, int i) { return *a[i].Integer(); }
// Gives a reference into the argument list, which must therefore outlive its use.
const std::string& Text(Args a, int i) { return *a[i].Text(); }

// Each member called directly, by name, written out one by one.
const std::map<std::string, DirectCall>& DirectCalls() {
  using B = VARIANT_BOOL;
  using S = std::string;
  using I = std::int32_t;
  // Built once, on first use. A put has "=" after its name, since a property's get and put share
  // the name and need separate entries: "subject" reads and "subject=" writes. A new member of the
  // interface needs an entry here, or the at() in Directly throws.
  static const std::map<std::string, DirectCall> calls = {
      {"SendMAPI", Returning<B>([](ITesserOCX& o, Args, B* r) { return o.SendMAPI(r); })},
      {"AddRecipient", Returning<B>([](ITesserOCX& o, Args a, B* r) { return o.AddRecipient(Byte(a, 0), Text(a, 1), r); })},
      {"RecipientCount", Returning<I>([](ITesserOCX& o, Args a, I* r) { return o.RecipientCount(Byte(a, 0), r); })},
      {"GetRecipient",
       [](ITesserOCX& o, Args a, std::string& in_out, Variant& v) {
         // Copied first, because the member reads and writes through the pointer to in_out; the
         // argument list itself is const and stays as it was.
         in_out = Text(a, 2);
         B r{};
         const HRESULT result = o.GetRecipient(Byte(a, 0), Int(a, 1), &in_out, &r);
         // Written out instead of using Returning, because this member gives back a string as well
         // as its Boolean.
         v = Variant(r);
         return result;
       }},
      {"AddAttach", Returning<B>([](ITesserOCX& o, Args a, B* r) { return o.AddAttach(Text(a, 0), r); })},
      {"EncryptMessageFor", Returning<B>([](ITesserOCX& o, Args a, B* r) { return o.EncryptMessageFor(Text(a, 0), r); })},
      {"AttachCount", Returning<I>([](ITesserOCX& o, Args, I* r) { return o.AttachCount(r); })},
      {"GetAttach", Returning<S>([](ITesserOCX& o, Args a, S* r) { return o.GetAttach(Int(a, 0), r); })},
      {"CreateMessages", Returning<B>([](ITesserOCX& o, Args, B* r) { return o.CreateMessages(r); })},
      {"GetMessage", Returning<S>([](ITesserOCX& o, Args a, S* r) { return o.GetMessage(Int(a, 0), r); })},
      {"DecryptMessage", Returning<B>([](ITesserOCX& o, Args, B* r) { return o.DecryptMessage(r); })},
      {"ClearMessage", Plain([](ITesserOCX& o, Args) { return o.ClearMessage(); })},
      {"GetTWKeys", Returning<S>([](ITesserOCX& o, Args, S* r) { return o.GetTWKeys(r); })},
      {"CanEncryptAll", Returning<B>([](ITesserOCX& o, Args, B* r) { return o.CanEncryptAll(r); })},
      {"ErrorMsg", Returning<S>([](ITesserOCX& o, Args, S* r) { return o.Get_ErrorMsg(r); })},
      {"subject", Returning<S>([](ITesserOCX& o, Args, S* r) { return o.Get_subject(r); })},
      {"subject=", Plain([](ITesserOCX& o, Args a) { return o.Set_subject(Text(a, 0)); })},
      {"bodytext", Returning<S>([](ITesserOCX& o, Args, S* r) { return o.Get_bodytext(r); })},
      {"bodytext=", Plain([](ITesserOCX& o, Args a) { return o.Set_bodytext(Text(a, 0)); })},
      {"QORMessage", Returning<S>([](ITesserOCX& o, Args, S* r) { return o.Get_QORMessage(r); })},
      {"QORMessage=", Plain([](ITesserOCX& o, Args a) { return o.Set_QORMessage(Text(a, 0)); })},
      {"EncryptCount", Returning<I>([](ITesserOCX& o, Args, I* r) { return o.Get_EncryptCount(r); })},
      {"Authentication", Returning<S>([](ITesserOCX& o, Args, S* r) { return o.Get_Authentication(r); })},
      {"SenderName", Returning<S>([](ITesserOCX& o, Args, S* r) { return o.Get_SenderName(r); })},
      {"SenderAddr", Returning<S>([](ITesserOCX& o, Args, S* r) { return o.Get_SenderAddr(r); })},
      {"DSRecipient", Returning<S>([](ITesserOCX& o, Args, S* r) { return o.Get_DSRecipient(r); })},
      {"DateReceived", Returning<S>([](ITesserOCX& o, Args, S* r) { return o.Get_DateReceived(r); })},
      {"KeysFile", Returning<S>([](ITesserOCX& o, Args, S* r) { return o.Get_KeysFile(r); })},
      {"Visible", Returning<B>([](ITesserOCX& o, Args, B* r) { return o.Get_Visible(r); })},
      {"Visible=", Plain([](ITesserOCX& o, Args a) { return o.Set_Visible(static_cast<B>(Int(a, 0))); })},
      {"Enabled", Returning<B>([](ITesserOCX& o, Args, B* r) { return o.Get_Enabled(r); })},
      {"Enabled=", Plain([](ITesserOCX& o, Args a) { return o.Set_Enabled(static_cast<B>(Int(a, 0))); })},
      {"Cursor", Returning<std::int16_t>([](ITesserOCX& o, Args, std::int16_t* r) { return o.Get_Cursor(r); })},
      {"Cursor=", Plain([](ITesserOCX& o, Args a) { return o.Set_Cursor(static_cast<std::int16_t>(Int(a, 0))); })},
  };
  return calls;
}

class TesserOCXTest : public ::testing::Test {
 protected:
  TesserOCXTest() {
    // A real file is made here because AddAttach accepts only a file that exists.
    attachment_ = (root_.Path() / "report.txt").string();
    WriteFile(attachment_, "figures");
  }

  // Makes a new control directly through CreateTesserOCX, so these tests need neither regsvr nor a
  // loaded library. The ComPtr returned holds the reference.
  static ComPtr<ITesserOCX> Make() {
    ComPtr<ITesserOCX> made;
    EXPECT_EQ(CreateTesserOCX(ITesserOCX::Iid, made.PutVoid()), S_OK);
    return made;
  }

  // The member by name through GetIDsOfNames and Invoke, the arguments in order.
  static Outcome ByName(ITesserOCX& object, const MemberDescription& member, std::vector<Variant> args) {
    Outcome outcome;
    // Preset to the unknown id, so a failed lookup cannot pass for a member.
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(object.GetIDsOfNames(IID_NULL, &member.Name, 1, 0, &id), S_OK);
    // GetRecipient is the one method with three parameters, and its third is passed by reference.
    // The text is copied out before the Variant is replaced by a reference to the copy; the other
    // way round it would be lost.
    if (member.Kind == MemberKind::Method && member.Params.size() == 3) {
      outcome.in_out = *args[2].Text();
      args[2] = Variant::Ref(&outcome.in_out);
    }
    std::vector<Variant> reversed(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    // Only points into reversed, and later to put; both must live until Invoke returns.
    DISPPARAMS params{reversed.data(), nullptr, static_cast<std::uint32_t>(reversed.size()), 0};
    std::uint16_t flags = member.Kind == MemberKind::PropertyGet ? DISPATCH_PROPERTYGET : DISPATCH_METHOD;
    if (member.Kind == MemberKind::PropertyPut) {
      // IDispatch expects the new value of a property as a named argument with the id
      // DISPID_PROPERTYPUT, which is why the count of named arguments is 1.
      params.rgdispidNamedArgs = &put;
      params.cNamedArgs = 1;
      flags = DISPATCH_PROPERTYPUT;
    }
    EXCEPINFO exception;
    outcome.result = object.Invoke(id, IID_NULL, 0, flags, &params, &outcome.value, &exception, nullptr);
    // Invoke reports a member's own failure as DISP_E_EXCEPTION and puts the real code and text
    // into the exception. Unpacking them here makes the outcome comparable with that of a direct
    // call; a refusal by Invoke itself keeps its own code.
    if (outcome.result == DISP_E_EXCEPTION) {
      outcome.result = exception.scode;
      outcome.error = exception.bstrDescription;
    }
    return outcome;
  }

  // The counterpart of ByName: it calls the member from the table and brings the outcome into the
  // same form.
  static Outcome Directly(ITesserOCX& object, const MemberDescription& member, const std::vector<Variant>& args) {
    const std::string key = member.Name + (member.Kind == MemberKind::PropertyPut ? "=" : "");
    Outcome outcome;
    outcome.result = DirectCalls().at(key)(object, args, outcome.in_out, outcome.value);
    // A member with no result in the type library must compare as empty, as nothing is returned
    // for it by name.
    if (member.Result == VT_EMPTY) outcome.value = Variant();
    // The error information is read straight after the call, before another call can replace it.
    // If the member left none, "(none)" takes its place and the comparison with ByName's text
    // fails visibly. The value is emptied because Returning wraps one even for a failure.
    if (Failed(outcome.result)) {
      const std::optional<ErrorInfo> info = GetErrorInfo();
      outcome.error = info ? info->Description : "(none)";
      outcome.value = Variant();
    }
    return outcome;
  }

  TFixtureRoot root_;
  std::string attachment_;
};

TEST_F(TesserOCXTest, TheDeclarationMatchesTheTypeLibrary) {
  // Compared with an empty list and not by size, so that a failure prints the mismatches.
  EXPECT_EQ(TesserOCXDispatch().Mismatches(), std::vector<std::string>{});
  ComPtr<ITesserOCX> object = Make();
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(object->GetTypeInfo(0, 0, info.Put()), S_OK);
  const InterfaceDescription* described = nullptr;
  ASSERT_EQ(info->GetDescription(&described), S_OK);
  // Compares addresses: the object must hand out the library's own description, not a copy with
  // equal contents.
  EXPECT_EQ(described, TesserOCXLibrary().Interface(ITesserOCX::Iid));
}

TEST_F(TesserOCXTest, EveryNameInAnyLetterCaseAndNoOther) {
  ComPtr<ITesserOCX> object = Make();
  const InterfaceDescription& described = *TesserOCXLibrary().Interface(ITesserOCX::Iid);
  // A set, because the get and put of a property share one id and must count once.
  std::set<DISPID> ids;
  for (const MemberDescription& member : described.Members) {
    for (const std::string& name : {member.Name, UpperAscii(member.Name), LowerAscii(member.Name)}) {
      DISPID id = DISPID_UNKNOWN;
      EXPECT_EQ(object->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK) << name;
      EXPECT_EQ(id, member.Id) << name;
      ids.insert(id);
    }
  }
  // 14 methods and 14 properties; the six properties that can also be put add no further ids.
  EXPECT_EQ(ids.size(), 28u);
  // Near misses: a name one letter short, one a letter too long, the empty name, and a method of
  // IUnknown that is not offered by name.
  for (const std::string name : {"SendMAP", "Subjects", "", "Release"}) {
    // Preset to 0, so the check below shows that a failed lookup writes DISPID_UNKNOWN.
    DISPID id = 0;
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), DISP_E_UNKNOWNNAME) << name;
    EXPECT_EQ(id, DISPID_UNKNOWN);
  }
}

TEST_F(TesserOCXTest, EachMemberByNameGivesWhatTheDirectCallGives) {
  // Arguments of each member; the members run in the order of their slots on two controls.
  const std::map<std::string, std::vector<Variant>> args = {
      {"AddRecipient", {Variant(std::uint8_t{1}), Variant("Bob:bob@b.test")}},
      {"RecipientCount", {Variant(std::uint8_t{1})}},
      {"GetRecipient", {Variant(std::uint8_t{1}), Variant(std::int32_t{0}), Variant("before")}},
      {"AddAttach", {Variant(attachment_)}},
      {"EncryptMessageFor", {Variant("bob@b.test")}},
      {"GetAttach", {Variant(std::int32_t{0})}},
      {"GetMessage", {Variant(std::int32_t{1})}},
      {"subject=", {Variant("Figures")}},
      {"bodytext=", {Variant("Line one\r\nLine two")}},
      {"QORMessage=", {Variant("")}},
      {"Visible=", {Variant(std::int32_t{5})}},
      {"Enabled=", {Variant(std::int32_t{0})}},
      {"Cursor=", {Variant(std::int32_t{-5})}},
  };
  // Each control sees the same members with the same arguments in the same order, so their states
  // keep step and every later comparison starts from equal ground.
  ComPtr<ITesserOCX> by_name = Make();
  ComPtr<ITesserOCX> direct = Make();
  for (const MemberDescription& member : TesserOCXLibrary().Interface(ITesserOCX::Iid)->Members) {
    const std::string key = member.Name + (member.Kind == MemberKind::PropertyPut ? "=" : "");
    // A member without an entry in the table takes no arguments.
    const std::vector<Variant> given = args.count(key) ? args.at(key) : std::vector<Variant>{};
    SCOPED_TRACE(key);
    // The two sides may be evaluated in either order. That does no harm, since they work on
    // separate controls and each collects its own error text before it returns.
    EXPECT_EQ(ByName(*by_name.Get(), member, given), Directly(*direct.Get(), member, given));
  }
  // Properties read back after their puts, again both ways.
  for (const auto& [name, value] : std::vector<std::pair<std::string, Variant>>{
           {"subject", Variant("Figures")},
           {"Visible", Variant(VARIANT_TRUE)},
           {"Enabled", Variant(VARIANT_FALSE)},
           {"Cursor", Variant(std::int16_t{-5})}}) {
    const MemberDescription* member = nullptr;
    // A property appears once for reading and once for writing under the same name; the put is
    // skipped so that the getter is found.
    for (const MemberDescription& each : TesserOCXLibrary().Interface(ITesserOCX::Iid)->Members)
      if (each.Name == name && each.Kind != MemberKind::PropertyPut) member = &each;
    // Visible was put as 5 and must read back as VARIANT_TRUE, so any non-zero number becomes the
    // one true value. Enabled was put as 0 and Cursor as -5, which comes back as a 16-bit number.
    EXPECT_EQ(ByName(*by_name.Get(), *member, {}).value, value) << name;
    EXPECT_EQ(Directly(*direct.Get(), *member, {}).value, value) << name;
  }
}

TEST_F(TesserOCXTest, BooleansAreMinusOneAndZeroAndTheRecipientComesBackOut) {
  ComPtr<ITesserOCX> object = Make();
  VARIANT_BOOL added = VARIANT_FALSE;
  ASSERT_EQ(object->AddRecipient(2, "Carol:carol@c.test", &added), S_OK);
  // Compared with the bare number, because hosts see a Boolean of automation as -1 and not as 1.
  EXPECT_EQ(added, -1);
  // Type 9 is refused through the value alone: the call itself still succeeds with S_OK.
  ASSERT_EQ(object->AddRecipient(9, "lost@x", &added), S_OK);
  EXPECT_EQ(added, 0);

  std::string entry = "kept";
  // Preset to true, so that the 0 expected below must have been written by the call.
  VARIANT_BOOL found = VARIANT_TRUE;
  // Past the end: no failure, False, the argument as it was.
  EXPECT_EQ(object->GetRecipient(2, 1, &entry, &found), S_OK);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(entry, "kept");
  EXPECT_EQ(object->GetRecipient(2, 0, &entry, &found), S_OK);
  EXPECT_EQ(found, -1);
  EXPECT_EQ(entry, "Carol:carol@c.test");

  // String results are emptied first.
  std::string text = "stale";
  EXPECT_EQ(object->GetAttach(3, &text), S_OK);
  EXPECT_EQ(text, "");
  // A missing string pointer must be answered with an error code before it is used.
  EXPECT_EQ(object->GetRecipient(1, 0, nullptr, &found), E_POINTER);
}

// The expected text is taken from a bare TTesserControl, so the test follows the wording of the
// file error instead of fixing it.
TEST_F(TesserOCXTest, ADecryptionWithoutAFileFailsWithTheFileErrorsText) {
  std::string expected;
  try {
    TTesserControl control;
    control.DecryptMessage();
  } catch (const std::exception& e) {
    expected = e.what();
  }
  // Stops the test if nothing was thrown, since an empty expected text would prove nothing.
  ASSERT_FALSE(expected.empty());

  ComPtr<ITesserOCX> object = Make();
  VARIANT_BOOL done = VARIANT_TRUE;
  // The exception must not leave the interface: it becomes E_FAIL, with its text in the error
  // information. The result, preset to true, must come back false.
  EXPECT_EQ(object->DecryptMessage(&done), E_FAIL);
  EXPECT_EQ(done, VARIANT_FALSE);
  // Read before the next call on any object, which could replace it.
  const std::optional<ErrorInfo> info = GetErrorInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Description, expected);
  EXPECT_EQ(info->Source, kTesserOCXProgId);
  EXPECT_EQ(info->Iid, ITesserOCX::Iid);

  // 11 is the id of DecryptMessage. By name, the same failure has to arrive through the exception
  // with the same text.
  const MemberDescription& member = *TesserOCXLibrary().Interface(ITesserOCX::Iid)->Find(11, MemberKind::Method);
  const Outcome outcome = ByName(*object.Get(), member, {});
  EXPECT_EQ(outcome.result, E_FAIL);
  EXPECT_EQ(outcome.error, expected);
}

TEST_F(TesserOCXTest, WrongCountsAndTypesAreRefusedBeforeTheControlIsTouched) {
  ComPtr<ITesserOCX> object = Make();
  std::string text = "x";
  std::int32_t number = 1;
  struct Case {
    const char* name;
    std::uint16_t flags;
    std::vector<Variant> args;  // in order
    HRESULT result;
  };
  // Each case breaks one rule. A count must match exactly, and the text "1" is not converted to a
  // number. 300 does not fit a byte (at most 255), nor 40000 a signed 16-bit number (at most
  // 32767). GetRecipient wants its string by reference, so a plain one is a wrong type. ErrorMsg
  // is found by name but has no put, hence DISP_E_MEMBERNOTFOUND.
  const Case cases[] = {
      {"AddRecipient", DISPATCH_METHOD, {Variant(std::int32_t{1})}, DISP_E_BADPARAMCOUNT},
      {"AddRecipient", DISPATCH_METHOD, {Variant("1"), Variant("Bob:bob@b.test")}, DISP_E_TYPEMISMATCH},
      {"AddRecipient", DISPATCH_METHOD, {Variant(std::int32_t{300}), Variant("Bob:bob@b.test")}, DISP_E_OVERFLOW},
      {"AddRecipient", DISPATCH_METHOD, {Variant(std::int32_t{1}), Variant::Ref(&number)}, DISP_E_TYPEMISMATCH},
      {"GetRecipient", DISPATCH_METHOD, {Variant(std::int32_t{1}), Variant(std::int32_t{0}), Variant("x")},
       DISP_E_TYPEMISMATCH},
      {"ClearMessage", DISPATCH_METHOD, {Variant::Ref(&text)}, DISP_E_BADPARAMCOUNT},
      {"subject", DISPATCH_PROPERTYPUT, {Variant(std::int32_t{1})}, DISP_E_TYPEMISMATCH},
      {"ErrorMsg", DISPATCH_PROPERTYPUT, {Variant("x")}, DISP_E_MEMBERNOTFOUND},
      {"Cursor", DISPATCH_PROPERTYPUT, {Variant(std::int32_t{40000})}, DISP_E_OVERFLOW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    DISPID id = DISPID_UNKNOWN;
    ASSERT_EQ(object->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    std::vector<Variant> reversed(c.args.rbegin(), c.args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    // Only a put carries the named argument; a method call passes none, so that the refusal comes
    // from the case and not from badly formed parameters.
    DISPPARAMS params{reversed.data(), c.flags == DISPATCH_PROPERTYPUT ? &put : nullptr,
                      static_cast<std::uint32_t>(reversed.size()), c.flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    // Invoke is given no place for a result, an exception or the index of the bad argument, and
    // must still return the right code.
    EXPECT_EQ(object->Invoke(id, IID_NULL, 0, c.flags, &params, nullptr, nullptr, nullptr), c.result);
  }
  // Preset to -1, so that each 0 below is known to come from the control.
  std::int32_t count = -1;
  for (std::uint8_t type : {1, 2, 3}) {
    EXPECT_EQ(object->RecipientCount(type, &count), S_OK);
    EXPECT_EQ(count, 0);
  }
  std::string subject = "x";
  EXPECT_EQ(object->Get_subject(&subject), S_OK);
  EXPECT_EQ(subject, "");
  // ClearMessage was refused for its extra argument, and the string behind that reference must be
  // untouched.
  EXPECT_EQ(text, "x");
}

// A host's events sink that counts every call it gets.
class TEventSink final : public ComObject<ITesserOCXEvents> {
 public:
  HRESULT GetTypeInfoCount(std::uint32_t*) noexcept override { return Count(); }
  HRESULT GetTypeInfo(std::uint32_t, std::uint32_t, ITypeInfo**) noexcept override { return Count(); }
  HRESULT GetIDsOfNames(const Guid&, const std::string*, std::uint32_t, std::uint32_t, DISPID*) noexcept override {
    return Count();
  }
  HRESULT Invoke(DISPID, const Guid&, std::uint32_t, std::uint16_t, DISPPARAMS*, Variant*, EXCEPINFO*,
                 std::uint32_t*) noexcept override {
    return Count();
  }
  // Public, so that the test can read it through a cast from the interface pointer.
  int calls = 0;

 private:
  // Counts first and then refuses, so even a question about type information or names would be
  // noticed.
  HRESULT Count() {
    ++calls;
    return E_NOTIMPL;
  }
};

TEST_F(TesserOCXTest, AConnectedEventsSinkIsKeptAndReceivesNothing) {
  ComPtr<ITesserOCX> object = Make();
  // The cast holds because Make gets its object from CreateTesserOCX; it gives access to EventSink
  // and DefinePropertyPages, which the test calls on the class and not through ITesserOCX.
  TTesserOCX& control = static_cast<TTesserOCX&>(*object.Get());
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(object.As(container), S_OK);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(ITesserOCXEvents::Iid, point.Put()), S_OK);
  ComPtr<ITesserOCXEvents> sink;
  ASSERT_EQ(CreateComObject<TEventSink>(ITesserOCXEvents::Iid, sink.PutVoid()), S_OK);
  std::uint32_t cookie = 0;
  // Connects the sink; the cookie written here is what Unadvise needs to remove it again.
  ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
  EXPECT_EQ(control.EventSink(), sink.Get());

  VARIANT_BOOL done;
  std::string text;
  // Covers a list, a property, a failing member, a string result and the clearing. The results are
  // ignored, because only the sink's count matters here.
  object->AddRecipient(1, "Bob:bob@b.test", &done);
  object->Set_subject("s");
  object->DecryptMessage(&done);
  object->GetTWKeys(&text);
  object->ClearMessage();
  // Zero calls of any kind: the sink is held by the control but not even asked for names.
  EXPECT_EQ(static_cast<TEventSink&>(*sink.Get()).calls, 0);
  EXPECT_TRUE(control.DefinePropertyPages().empty());

  // After this the control must have dropped the pointer, so that it cannot reach a sink its host
  // has taken back.
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  EXPECT_EQ(control.EventSink(), nullptr);
}

}  // namespace
}  // namespace tesser::testing
