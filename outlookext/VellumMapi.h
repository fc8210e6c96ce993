#pragma once
// The extension's work on the client's store: finding the marker recipient of a submitted message, moving
// the message into Sent Items, and giving a delivered message the secure class. Each step that fails is
// logged through the library; none raises.
#include "outlookext/VellumLibrary.h"
#include "platform/ExchangeExtension.h"
#include "platform/ExtendedMapi.h"

namespace tesser {

// S_OK when a blind-copy recipient's address begins with the marker address (letter case ignored; an
// address shorter than the marker never matches), S_FALSE when none does, E_FAIL when the recipients
// cannot be read.
HRESULT ContainsTesserRecipient(const TVellumLibrary& library, IMessage* message);

// Moves the message from its folder into the store's Sent Items folder: S_OK or E_FAIL. The identifiers
// used are kept in the library as owned copies.
HRESULT MoveToSentMail(TVellumLibrary& library, IMsgStore* store, IMessage* message);

// Sets the class of the callback's message and saves it, keeping it open: S_OK or E_FAIL.
HRESULT ChangeMessageClass(const TVellumLibrary& library, IExchExtCallback* callback,
                           const std::string& message_class);

}  // namespace tesser
