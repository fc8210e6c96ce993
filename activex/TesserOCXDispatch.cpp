/*
 * Pairs vtable slots 7 to 40 with the ITesserOCX methods that serve them, for dispatch by
 * identifier. The slot is the link to TesserOCXLibrary(), where the last field of each member
 * description holds the same number, so a member added or moved has to change in both lists.
 */
#include "activex/TesserOCXDispatch.h"

#include "activex/TesserOCXLibrary.h"

namespace tesser {

const DispatchTable<ITesserOCX>& TesserOCXDispatch() {
  using I = ITesserOCX;
  // Built on the first call and kept afterwards. Numbering starts at 7 because IUnknown takes
  // slots 0 to 2 and IDispatch 3 to 6. A property's get and put have a slot each: subject reads
  // through 22 and writes through 23.
  static const DispatchTable<ITesserOCX> table(
      TesserOCXLibrary(), ITesserOCX::Iid,
      {{7, BindMember(&I::SendMAPI)},          {8, BindMember(&I::AddRecipient)},
       {9, BindMember(&I::RecipientCount)},    {10, BindMember(&I::GetRecipient)},
       {11, BindMember(&I::AddAttach)},        {12, BindMember(&I::EncryptMessageFor)},
       {13, BindMember(&I::AttachCount)},      {14, BindMember(&I::GetAttach)},
       {15, BindMember(&I::CreateMessages)},   {16, BindMember(&I::GetMessage)},
       {17, BindMember(&I::DecryptMessage)},   {18, BindMember(&I::ClearMessage)},
       {19, BindMember(&I::GetTWKeys)},        {20, BindMember(&I::CanEncryptAll)},
       {21, BindMember(&I::Get_ErrorMsg)},     {22, BindMember(&I::Get_subject)},
       {23, BindMember(&I::Set_subject)},      {24, BindMember(&I::Get_bodytext)},
       {25, BindMember(&I::Set_bodytext)},     {26, BindMember(&I::Get_QORMessage)},
       {27, BindMember(&I::Set_QORMessage)},   {28, BindMember(&I::Get_EncryptCount)},
       {29, BindMember(&I::Get_Authentication)}, {30, BindMember(&I::Get_SenderName)},
       {31, BindMember(&I::Get_SenderAddr)},   {32, BindMember(&I::Get_DSRecipient)},
       {33, BindMember(&I::Get_DateReceived)}, {34, BindMember(&I::Get_KeysFile)},
       {35, BindMember(&I::Get_Visible)},      {36, BindMember(&I::Set_Visible)},
       {37, BindMember(&I::Get_Enabled)},      {38, BindMember(&I::Set_Enabled)},
       {39, BindMember(&I::Get_Cursor)},       {40, BindMember(&I::Set_Cursor)}});
  return table;
}

}  // namespace tesser
