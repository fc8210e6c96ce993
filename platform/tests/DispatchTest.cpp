// Dispatch by name over a type description: names to identifiers, arguments checked and converted before
// a member runs, results and references back, a member's failure as an exception record, the per-thread
// error information, the declaration checked against the description, and a connection point.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/ComObject.h"
#include "platform/ConnectionPoint.h"
#include "platform/DispatchTable.h"
#include "platform/ErrorInfo.h"
#include "platform/Exception.h"
#include "platform/SafeCall.h"

namespace tesser {
namespace {

// The members differ in what they ask of dispatch: a narrow integer, an in/out string, a property
// with get and put, one with put alone, and a failure. A new member also needs a row in
// SampleLibrary() and a binding in SampleTable() under the same slot; Mismatches() tells where
// those two disagree.
class ISample : public IDispatch {
 public:
  static constexpr Guid Iid = MakeGuid("{6C1A0D11-2B3C-4D5E-8F90-A1B2C3D4E5F6}");
  virtual HRESULT Add(std::uint8_t a, std::int32_t b, std::int32_t* sum) noexcept = 0;
  virtual HRESULT Swap(std::int16_t index, std::string* text, VARIANT_BOOL* changed) noexcept = 0;
  virtual HRESULT get_Name(std::string* value) noexcept = 0;
  virtual HRESULT put_Name(const std::string& value) noexcept = 0;
  virtual HRESULT put_Flag(VARIANT_BOOL value) noexcept = 0;
  virtual HRESULT Fail() noexcept = 0;

 protected:
  // Protected and not virtual: nobody can delete the object through an interface pointer, so its
  // life is governed by the reference count.
  ~ISample() = default;
};

// Has no members of its own; its identifier is what a connection point asks a sink for.
class ISampleEvents : public IUnknown {
 public:
  static constexpr Guid Iid = MakeGuid("{6C1A0D12-2B3C-4D5E-8F90-A1B2C3D4E5F6}");

 protected:
  ~ISampleEvents() = default;
};

// Describes ISample as data. Slots start at 7 because IUnknown takes 0 to 2 and IDispatch 3 to 6.
// Get and put of Name share identifier 3 and are told apart by kind and slot. The out pointer that
// ends a C++ declaration appears here as the result type. Being static, the description keeps one
// address, which a test below compares.
const TypeLibraryDescription& SampleLibrary() {
  using P = ParamDescription;
  static const TypeLibraryDescription library{
      "Sample",
      "Sample Library",
      MakeGuid("{6C1A0D10-2B3C-4D5E-8F90-A1B2C3D4E5F6}"),
      1,
      0,
      {{"ISample",
        ISample::Iid,
        TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION,
        {
            {1, "Add", MemberKind::Method, {P{"a", VT_UI1}, P{"b", VT_I4}}, VT_I4, 7},
            {2, "Swap", MemberKind::Method, {P{"index", VT_I2}, P{"text", VT_BSTR | VT_BYREF}}, VT_BOOL, 8},
            {3, "Name", MemberKind::PropertyGet, {}, VT_BSTR, 9},
            {3, "Name", MemberKind::PropertyPut, {P{"Value", VT_BSTR}}, VT_EMPTY, 10},
            {4, "Flag", MemberKind::PropertyPut, {P{"Value", VT_BOOL}}, VT_EMPTY, 11},
            {5, "Fail", MemberKind::Method, {}, VT_EMPTY, 12},
        }}},
      {}};
  return library;
}

// Joins the description to the C++ members by slot number: reading identifier 3 leads to slot 9
// and so to get_Name. The table holds no object, so one serves all instances.
const DispatchTable<ISample>& SampleTable() {
  static const DispatchTable<ISample> table(SampleLibrary(), ISample::Iid,
                                            {{7, BindMember(&ISample::Add)},
                                             {8, BindMember(&ISample::Swap)},
                                             {9, BindMember(&ISample::get_Name)},
                                             {10, BindMember(&ISample::put_Name)},
                                             {11, BindMember(&ISample::put_Flag)},
                                             {12, BindMember(&ISample::Fail)}});
  return table;
}

// Passes the IDispatch calls on to the shared table and keeps a record of what reached it (calls,
// flag, sinks) for the tests to read.
class TSample final : public ComObject<ISample, IConnectionPointContainer> {
 public:
  HRESULT GetTypeInfoCount(std::uint32_t* count) noexcept override { return SampleTable().GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(std::uint32_t index, std::uint32_t, ITypeInfo** info) noexcept override {
    return SampleTable().GetTypeInfo(index, info);
  }
  HRESULT GetIDsOfNames(const Guid& iid, const std::string* names, std::uint32_t count, std::uint32_t,
                        DISPID* ids) noexcept override {
    return SampleTable().GetIDsOfNames(iid, names, count, ids);
  }
  HRESULT Invoke(DISPID id, const Guid& iid, std::uint32_t, std::uint16_t flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* exception, std::uint32_t* arg_error) noexcept override {
    // The object goes along with the call, since the table knows members but no instance.
    return SampleTable().Invoke(*this, id, iid, flags, params, result, exception, arg_error);
  }

  HRESULT Add(std::uint8_t a, std::int32_t b, std::int32_t* sum) noexcept override {
    // Counted so that a test can prove a refused call never got this far.
    ++calls;
    *sum = a + b;
    return S_OK;
  }
  HRESULT Swap(std::int16_t index, std::string* text, VARIANT_BOOL* changed) noexcept override {
    ++calls;
    *changed = ToVariantBool(index > 0);
    // The text changes for a positive index alone, and the result says whether it did.
    if (index > 0) *text = "swapped " + *text;
    return S_OK;
  }
  HRESULT get_Name(std::string* value) noexcept override {
    *value = name;
    return S_OK;
  }
  HRESULT put_Name(const std::string& value) noexcept override {
    name = value;
    return S_OK;
  }
  HRESULT put_Flag(VARIANT_BOOL value) noexcept override {
    flag = value;
    return S_OK;
  }
  HRESULT Fail() noexcept override {
    // The method is noexcept, so an exception that left it would end the process. SafeCall turns
    // it into a result code, and the interface and source given here come back in the error
    // information.
    return SafeCall(ISample::Iid, "Sample.Sample", [] { throw Exception("Cannot open file \"\". No such file"); });
  }

  HRESULT FindConnectionPoint(const Guid& iid, IConnectionPoint** point) noexcept override {
    if (point == nullptr) return E_POINTER;
    *point = nullptr;
    if (!(iid == ISampleEvents::Iid)) return CONNECT_E_NOCONNECTION;
    // The caller receives a reference of its own and must release it.
    point_.AddRef();
    *point = &point_;
    return S_OK;
  }

  int calls = 0;
  std::string name;
  // Neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a put that never arrived can be seen.
  int flag = 99;
  std::vector<bool> sinks;  // true: connected, false: disconnected

 private:
  // Declared after sinks and therefore destroyed before it: the callback writes to that vector.
  TConnectionPoint point_{*this, ISampleEvents::Iid, [this](IUnknown* sink) { sinks.push_back(sink != nullptr); }};
};

// A by-position call: args as written, left to right.
struct Call {
  HRESULT result;
  Variant value;
  EXCEPINFO exception;
  // No call here has that many arguments, so 99 afterwards means that Invoke reported no position.
  std::uint32_t arg_error = 99;
};

// DISPPARAMS lists arguments last to first, so they are turned round here. For Add(200, -3) entry
// 0 is -3 and entry 1 is 200, and error positions count in that order too. The variants are
// copies, but one made with Ref still points at the caller's variable.
Call InvokeWith(IDispatch& object, DISPID id, std::uint16_t flags, std::vector<Variant> args) {
  std::vector<Variant> reversed(args.rbegin(), args.rend());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), nullptr, static_cast<std::uint32_t>(reversed.size()), 0};
  if (flags & DISPATCH_PROPERTYPUT) {
    // A property put must name its value with DISPID_PROPERTYPUT.
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  Call call;
  call.result = object.Invoke(id, IID_NULL, 0, flags, &params, &call.value, &call.exception, &call.arg_error);
  return call;
}

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() { CreateComObject<TSample>(ISample::Iid, reinterpret_cast<void**>(sample_.Put())); }
  // The cast holds because the constructor creates a TSample. It is valid while sample_ has the
  // object, so not after a Reset.
  TSample& Object() { return static_cast<TSample&>(*sample_.Get()); }
  ComPtr<ISample> sample_;
};

TEST_F(DispatchTest, NamesInAnyCaseGiveTheirIdentifiersAndAnUnknownOneFails) {
  for (const std::string name : {"Add", "ADD", "add", "name", "FLAG"}) {
    DISPID id = 0;
    EXPECT_EQ(sample_->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK) << name;
    EXPECT_EQ(id, SampleLibrary().Interfaces[0].IdOfName(name));
  }
  // The first name is the member and the rest are its parameters, whose identifiers are their
  // positions as declared: TEXT gives 1 and index 0, in the order asked.
  const std::string with_params[] = {"swap", "TEXT", "index"};
  DISPID ids[3] = {};
  EXPECT_EQ(sample_->GetIDsOfNames(IID_NULL, with_params, 3, 0, ids), S_OK);
  EXPECT_EQ(std::vector<DISPID>(ids, ids + 3), (std::vector<DISPID>{2, 1, 0}));

  // "Ad" is the beginning of a real name, which must not be enough to match.
  const std::string unknown[] = {"Ad", "x"};
  EXPECT_EQ(sample_->GetIDsOfNames(IID_NULL, unknown, 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  EXPECT_EQ(sample_->GetIDsOfNames(ISample::Iid, with_params, 1, 0, ids), DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DispatchTest, ArgumentsAreConvertedOrRefusedBeforeTheMemberRuns) {
  std::string text = "t";
  std::int32_t by_ref = 40;
  struct Case {
    const char* what;
    DISPID id;
    std::vector<Variant> args;
    HRESULT result;
    std::uint32_t arg_error;  // 99: not set
    Variant value;
  };
  // The converted value decides, not the type passed in: 200 as a 16-bit integer fits the unsigned
  // byte, and 200 - 3 is 197. VARIANT_TRUE is -1, so 1 plus it gives 0. 256 does not fit; it was
  // written first, so its position is 1, while a bad second argument reports 0.
  const Case cases[] = {
      {"integers of every width", 1, {Variant(std::int16_t{200}), Variant(std::int32_t{-3})}, S_OK, 99,
       Variant(std::int32_t{197})},
      {"a Boolean counts as an integer", 1, {Variant(std::uint8_t{1}), Variant(VARIANT_TRUE)}, S_OK, 99,
       Variant(std::int32_t{0})},
      {"a reference is read through", 1, {Variant(std::uint8_t{2}), Variant::Ref(&by_ref)}, S_OK, 99,
       Variant(std::int32_t{42})},
      {"a value past the byte", 1, {Variant(std::int32_t{256}), Variant(std::int32_t{0})}, DISP_E_OVERFLOW, 1, {}},
      {"a string for a number", 1, {Variant(std::uint8_t{1}), Variant("2")}, DISP_E_TYPEMISMATCH, 0, {}},
      {"nothing for a number", 1, {Variant(), Variant(std::int32_t{2})}, DISP_E_TYPEMISMATCH, 1, {}},
      {"too few", 1, {Variant(std::uint8_t{1})}, DISP_E_BADPARAMCOUNT, 99, {}},
      {"too many", 5, {Variant(std::uint8_t{1})}, DISP_E_BADPARAMCOUNT, 99, {}},
      {"a value for an in/out string", 2, {Variant(std::int16_t{1}), Variant("t")}, DISP_E_TYPEMISMATCH, 0, {}},
      {"a number for a string", 2, {Variant(std::int16_t{1}), Variant(std::int32_t{1})}, DISP_E_TYPEMISMATCH, 0, {}},
      {"a null reference", 2, {Variant(std::int16_t{1}), Variant::Ref(static_cast<std::string*>(nullptr))},
       DISP_E_TYPEMISMATCH, 0, {}},
      {"no such member", 77, {}, DISP_E_MEMBERNOTFOUND, 99, {}},
      {"a put-only property read", 4, {}, DISP_E_MEMBERNOTFOUND, 99, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both flags are set so that one loop covers methods and property reads. Identifier 4 matches
    // neither, as it has a put alone.
    const Call call = InvokeWith(*sample_.Get(), c.id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, c.args);
    EXPECT_EQ(call.result, c.result);
    EXPECT_EQ(call.arg_error, c.arg_error);
    EXPECT_EQ(call.value, c.value);
  }
  // The first three cases, all of them Add.
  EXPECT_EQ(Object().calls, 3) << "only the calls that fit ran";
  EXPECT_EQ(text, "t");

  // Named arguments only for a put, and a put only with its one.
  Variant arg("x");
  DISPID named = 0;
  // The argument is named, but with 0 instead of DISPID_PROPERTYPUT, so the put does not find its
  // value.
  DISPPARAMS params{&arg, &named, 1, 1};
  EXPECT_EQ(sample_->Invoke(3, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
            DISP_E_PARAMNOTFOUND);
  named = DISPID_PROPERTYPUT;
  EXPECT_EQ(sample_->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), DISP_E_NONAMEDARGS);
  // A count of one with no array behind it. The last call reuses these parameters with a wrong
  // interface identifier, and that is answered first.
  params = {nullptr, nullptr, 1, 0};
  EXPECT_EQ(sample_->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(sample_->Invoke(5, ISample::Iid, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DispatchTest, ResultsPropertiesAndReferencesComeBack) {
  std::string text = "it";
  // The string is passed by reference, so the member's change lands in the local variable, while
  // the Boolean comes back as the result.
  Call call = InvokeWith(*sample_.Get(), 2, DISPATCH_METHOD, {Variant(std::int16_t{1}), Variant::Ref(&text)});
  EXPECT_EQ(call.result, S_OK);
  EXPECT_EQ(call.value, Variant(VARIANT_TRUE));
  EXPECT_EQ(text, "swapped it");

  EXPECT_EQ(InvokeWith(*sample_.Get(), 3, DISPATCH_PROPERTYPUT, {Variant("Zoë \"q\"")}).result, S_OK);
  call = InvokeWith(*sample_.Get(), 3, DISPATCH_PROPERTYGET, {});
  EXPECT_EQ(call.value, Variant("Zoë \"q\""));
  // Display puts the string in quotes and escapes those inside it; the stored value stays as it
  // was put.
  EXPECT_EQ(call.value.Display(), "\"Zoë \\\"q\\\"\"");
  // Any non-zero Boolean reads True; the put's value is a WordBool.
  EXPECT_EQ(InvokeWith(*sample_.Get(), 4, DISPATCH_PROPERTYPUT, {Variant(std::int32_t{5})}).result, S_OK);
  // put_Flag stores what it is given, so the 5 was turned into VARIANT_TRUE before the member ran.
  EXPECT_EQ(Object().flag, VARIANT_TRUE);
  EXPECT_EQ(InvokeWith(*sample_.Get(), 4, DISPATCH_PROPERTYPUT, {Variant(std::int32_t{0})}).result, S_OK);
  EXPECT_EQ(Object().flag, VARIANT_FALSE);
  EXPECT_EQ(Variant(static_cast<VARIANT_BOOL>(5)).Display(), "True");
}

TEST_F(DispatchTest, AFailureBecomesTheExceptionRecordAndTheThreadsErrorInformation) {
  const Call call = InvokeWith(*sample_.Get(), 5, DISPATCH_METHOD, {});
  // Through Invoke the result says merely that the member failed; the member's own code is in
  // scode.
  EXPECT_EQ(call.result, DISP_E_EXCEPTION);
  EXPECT_EQ(call.exception.scode, E_FAIL);
  EXPECT_EQ(call.exception.bstrDescription, "Cannot open file \"\". No such file");
  EXPECT_EQ(call.exception.bstrSource, "Sample.Sample");

  // A direct call has no exception record. It returns the code itself and leaves the details in
  // the thread's error information.
  EXPECT_EQ(sample_->Fail(), E_FAIL);
  // Another thread sees none of it; reading takes it.
  std::thread([] { EXPECT_FALSE(GetErrorInfo()); }).join();
  const std::optional<ErrorInfo> info = GetErrorInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Iid, ISample::Iid);
  EXPECT_EQ(info->Description, "Cannot open file \"\". No such file");
  EXPECT_FALSE(GetErrorInfo());
}

TEST_F(DispatchTest, TheTypeInformationIsTheDescriptionAndTheDeclarationMatchesIt) {
  std::uint32_t count = 0;
  EXPECT_EQ(sample_->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ComPtr<ITypeInfo> info;
  EXPECT_EQ(sample_->GetTypeInfo(1, 0, info.Put()), DISP_E_BADINDEX);
  ASSERT_EQ(sample_->GetTypeInfo(0, 0, info.Put()), S_OK);
  const InterfaceDescription* described = nullptr;
  ASSERT_EQ(info->GetDescription(&described), S_OK);
  // Compared by address: the caller gets the description itself, not a copy.
  EXPECT_EQ(described, &SampleLibrary().Interfaces[0]);
  EXPECT_EQ(SampleTable().Mismatches(), std::vector<std::string>{});

  // A binding of other types, a missing slot and a slot nobody describes are all told.
  const DispatchTable<ISample> wrong(SampleLibrary(), ISample::Iid,
                                     {{7, BindMember(&ISample::put_Name)},
                                      {8, BindMember(&ISample::Swap)},
                                      {9, BindMember(&ISample::get_Name)},
                                      {10, BindMember(&ISample::put_Name)},
                                      {11, BindMember(&ISample::put_Flag)},
                                      {13, BindMember(&ISample::Fail)}});
  // Slot 7 is bound to a member that takes a string where Add takes two integers, slot 12 is
  // described but unbound, and slot 13 is bound but not described. Described members come first in
  // the list, then the extra slots.
  EXPECT_EQ(wrong.Mismatches(), (std::vector<std::string>{"Add (slot 7): the declaration has other types",
                                                          "Fail (slot 12): no member declared",
                                                          "slot 13: not described"}));
}

// Adds nothing to the interface: to be accepted as a sink it need only answer for ISampleEvents.
class TSink final : public ComObject<ISampleEvents> {};

TEST_F(DispatchTest, OneSinkConnectsAtTheEventsPointAndThePointKeepsItsObject) {
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(sample_.As(container), S_OK);
  ComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(ISample::Iid, point.Put()), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(container->FindConnectionPoint(ISampleEvents::Iid, point.Put()), S_OK);
  Guid events;
  ASSERT_EQ(point->GetConnectionInterface(&events), S_OK);
  EXPECT_EQ(events, ISampleEvents::Iid);

  ComPtr<IUnknown> sink, other_sink, not_a_sink;
  CreateComObject<TSink>(IUnknown::Iid, sink.PutVoid());
  CreateComObject<TSink>(IUnknown::Iid, other_sink.PutVoid());
  CreateComObject<TSample>(IUnknown::Iid, not_a_sink.PutVoid());
  std::uint32_t cookie = 0, second = 0;
  // A TSample does not implement ISampleEvents, so the point turns it down.
  EXPECT_EQ(point->Advise(not_a_sink.Get(), &cookie), CONNECT_E_CANNOTCONNECT);
  ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
  EXPECT_EQ(point->Advise(other_sink.Get(), &second), CONNECT_E_ADVISELIMIT);
  // A wrong cookie must not disconnect the sink; the right one still works on the next line.
  EXPECT_EQ(point->Unadvise(cookie + 1), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  // Two entries, so the refused attempts never reached the callback.
  EXPECT_EQ(Object().sinks, (std::vector<bool>{true, false}));

  // The object lives while only its point is held.
  ComPtr<IConnectionPointContainer> back;
  container.Reset();
  // From here the point holds the last reference. The point is a member of the object, so if it
  // did not keep its owner alive the next call would use freed memory.
  sample_.Reset();
  ASSERT_EQ(point->GetConnectionPointContainer(back.Put()), S_OK);
  EXPECT_EQ(back->FindConnectionPoint(ISampleEvents::Iid, point.Put()), S_OK);
}

}  // namespace
}  // namespace tesser
