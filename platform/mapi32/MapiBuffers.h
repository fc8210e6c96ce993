#pragma once
// Memory that the provider hands to its callers through a pointer to a pointer. Each block is one
// object kept in a table until MAPIFreeBuffer gives its address back; an address the provider never
// handed out is refused rather than freed.
#include <vector>

#include "platform/SimpleMapi.h"
#include "platform/mapi32/MapiStore.h"

namespace tesser::mapi32 {

struct RecipientData {
  MAPI_ULONG recipClass = MAPI_TO;
  std::string name;
  std::string address;
};

// An array of the recipients, with the address as entry id; nullptr for none.
lpMapiRecipDesc NewRecipientArray(const std::vector<RecipientData>& recipients);
// The message with its recipients and attachments in one block.
lpMapiMessage NewMessage(const StoredMessage& message);
// SUCCESS_SUCCESS for a block of ours (or nullptr), MAPI_E_FAILURE for any other address.
MAPI_ULONG FreeBuffer(void* block);

}  // namespace tesser::mapi32
