/*
 * Describes the automation interface as data: for each member its dispatch identifier, name, kind,
 * parameters, result type and vtable slot. Members() builds that list and TesserOCXLibrary() wraps
 * it, with the events interface and the control's class, in one description shared by its callers.
 * The slots must agree with the table in TesserOCXDispatch(), which binds methods to the same
 * numbers.
 */
#include "activex/TesserOCXLibrary.h"

#include "activex/ITesserOCX.h"

namespace tesser {
namespace {

using P = ParamDescription;
constexpr MemberKind kMethod = MemberKind::Method;
constexpr MemberKind kGet = MemberKind::PropertyGet;
constexpr MemberKind kPut = MemberKind::PropertyPut;

// A property's get and put share one identifier and differ in kind and slot, so identifiers fall
// behind slots: SendMAPI is 1 at slot 7, subject is 16 at 22 and 23, and bodytext is 17 at 24.
// VT_EMPTY marks a member without a result. VT_BYREF on rcName of GetRecipient marks a string that
// the call hands back, which a caller has to pass by reference.
std::vector<MemberDescription> Members() {
  return {
      {1, "SendMAPI", kMethod, {}, VT_BOOL, 7},
      {2, "AddRecipient", kMethod, {P{"rcType", VT_UI1}, P{"rcName", VT_BSTR}}, VT_BOOL, 8},
      {3, "RecipientCount", kMethod, {P{"rcType", VT_UI1}}, VT_I4, 9},
      {4, "GetRecipient", kMethod, {P{"rcType", VT_UI1}, P{"rcNo", VT_I4}, P{"rcName", VT_BSTR | VT_BYREF}}, VT_BOOL, 10},
      {5, "AddAttach", kMethod, {P{"atFileName", VT_BSTR}}, VT_BOOL, 11},
      {6, "EncryptMessageFor", kMethod, {P{"EmailAddress", VT_BSTR}}, VT_BOOL, 12},
      {7, "AttachCount", kMethod, {}, VT_I4, 13},
      {8, "GetAttach", kMethod, {P{"atNo", VT_I4}}, VT_BSTR, 14},
      {9, "CreateMessages", kMethod, {}, VT_BOOL, 15},
      {10, "GetMessage", kMethod, {P{"mrNo", VT_I4}}, VT_BSTR, 16},
      {11, "DecryptMessage", kMethod, {}, VT_BOOL, 17},
      {12, "ClearMessage", kMethod, {}, VT_EMPTY, 18},
      {13, "GetTWKeys", kMethod, {}, VT_BSTR, 19},
      {14, "CanEncryptAll", kMethod, {}, VT_BOOL, 20},
      {15, "ErrorMsg", kGet, {}, VT_BSTR, 21},
      {16, "subject", kGet, {}, VT_BSTR, 22},
      {16, "subject", kPut, {P{"Value", VT_BSTR}}, VT_EMPTY, 23},
      {17, "bodytext", kGet, {}, VT_BSTR, 24},
      {17, "bodytext", kPut, {P{"Value", VT_BSTR}}, VT_EMPTY, 25},
      {18, "QORMessage", kGet, {}, VT_BSTR, 26},
      {18, "QORMessage", kPut, {P{"Value", VT_BSTR}}, VT_EMPTY, 27},
      {19, "EncryptCount", kGet, {}, VT_I4, 28},
      {20, "Authentication", kGet, {}, VT_BSTR, 29},
      {21, "SenderName", kGet, {}, VT_BSTR, 30},
      {22, "SenderAddr", kGet, {}, VT_BSTR, 31},
      {23, "DSRecipient", kGet, {}, VT_BSTR, 32},
      {24, "DateReceived", kGet, {}, VT_BSTR, 33},
      {25, "KeysFile", kGet, {}, VT_BSTR, 34},
      {26, "Visible", kGet, {}, VT_BOOL, 35},
      {26, "Visible", kPut, {P{"Value", VT_BOOL}}, VT_EMPTY, 36},
      {27, "Enabled", kGet, {}, VT_BOOL, 37},
      {27, "Enabled", kPut, {P{"Value", VT_BOOL}}, VT_EMPTY, 38},
      {28, "Cursor", kGet, {}, VT_I2, 39},
      {28, "Cursor", kPut, {P{"Value", VT_I2}}, VT_EMPTY, 40},
  };
}

}  // namespace

const TypeLibraryDescription& TesserOCXLibrary() {
  // Made once, on the first call, so the returned reference stays valid for later callers.
  // ITesserOCXEvents has an empty member list. The class entry refers to both interfaces by
  // identifier, which must match the entries above it.
  static const TypeLibraryDescription library{
      "TesserOCX",
      "TesserOCX Library",
      kTesserOCXLibraryId,
      1,
      0,
      {{"ITesserOCX", ITesserOCX::Iid,
        TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE, Members()},
       {"ITesserOCXEvents", ITesserOCXEvents::Iid, TYPEFLAG_FDISPATCHABLE, {}}},
      {{"TesserOCX", kTesserOCXClass, TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL, ITesserOCX::Iid,
        ITesserOCXEvents::Iid}}};
  return library;
}

}  // namespace tesser
