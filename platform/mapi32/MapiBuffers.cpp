/*
 * Builds the C structures that go out to callers and keeps the memory behind them alive. A Block
 * owns both the structures and their texts. Keep files it in g_blocks under the address the caller
 * receives, and FreeBuffer finds it by that address and destroys it as a whole, so a caller frees
 * one pointer and not the parts.
 */
#include "platform/mapi32/MapiBuffers.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tesser::mapi32 {
namespace {

// One block: the structures the caller sees, and the texts they point into. Texts live in a deque so
// that pointers into them stay put while more are added.
struct Block {
  // Zeroed, so fields that NewMessage does not fill reach the caller as null or 0. Unused in a
  // block made for a recipient array.
  MapiMessage message{};
  std::vector<MapiRecipDesc> recipients;
  std::vector<MapiFileDesc> files;
  std::deque<std::string> texts;

  char* Text(const std::string& text) { return texts.emplace_back(text).data(); }
  // An empty text becomes a null pointer here, while names, addresses and paths go through Text
  // and are never null.
  char* OptionalText(const std::string& text) { return text.empty() ? nullptr : Text(text); }

  void AddRecipient(MAPI_ULONG recipClass, const std::string& name, const std::string& address) {
    MapiRecipDesc r{};
    r.ulRecipClass = recipClass;
    r.lpszName = Text(name);
    r.lpszAddress = Text(address);
    // Counts the terminating zero: the address "a@b" gives 4.
    r.ulEIDSize = static_cast<MAPI_ULONG>(address.size() + 1);
    r.lpEntryID = Text(address);
    recipients.push_back(r);
  }
};

// Blocks a caller never gave back go when the library is unloaded.
std::mutex g_mutex;
std::unordered_map<void*, std::unique_ptr<Block>> g_blocks;

// Takes over the block. The address must point into it, because it is the only key by which
// FreeBuffer can find the block again.
template <class T>
T* Keep(std::unique_ptr<Block> block, T* address) {
  std::lock_guard lock(g_mutex);
  g_blocks.emplace(address, std::move(block));
  return address;
}

}  // namespace

lpMapiRecipDesc NewRecipientArray(const std::vector<RecipientData>& recipients) {
  if (recipients.empty()) return nullptr;
  auto block = std::make_unique<Block>();
  block->recipients.reserve(recipients.size());
  for (const RecipientData& r : recipients) block->AddRecipient(r.recipClass, r.name, r.address);
  // Taken after the last push_back, since a growing vector may move its elements.
  MapiRecipDesc* first = block->recipients.data();
  return Keep(std::move(block), first);
}

lpMapiMessage NewMessage(const StoredMessage& message) {
  auto block = std::make_unique<Block>();
  MapiMessage& m = block->message;
  m.lpszSubject = block->OptionalText(message.subject);
  m.lpszNoteText = block->OptionalText(message.noteText);
  m.lpszMessageType = block->OptionalText(message.messageType);
  m.lpszDateReceived = block->OptionalText(message.dateReceived);
  m.lpszConversationID = block->OptionalText(message.conversationId);
  m.flFlags = message.flags;
  block->recipients.reserve(message.recipients.size());
  for (const StoredRecipient& r : message.recipients) block->AddRecipient(r.recipClass, r.name, r.address);
  block->files.reserve(message.files.size());
  for (const StoredFile& f : message.files) {
    MapiFileDesc d{};
    d.nPosition = f.position;
    d.lpszPathName = block->Text(f.pathName);
    d.lpszFileName = block->Text(f.fileName);
    block->files.push_back(d);
  }
  m.nRecipCount = static_cast<MAPI_ULONG>(block->recipients.size());
  m.lpRecips = block->recipients.empty() ? nullptr : block->recipients.data();
  m.nFileCount = static_cast<MAPI_ULONG>(block->files.size());
  m.lpFiles = block->files.empty() ? nullptr : block->files.data();
  // m lies inside the heap object, so moving the unique_ptr does not change its address.
  return Keep(std::move(block), &m);
}

MAPI_ULONG FreeBuffer(void* block) {
  if (!block) return SUCCESS_SUCCESS;
  // Declared outside the locked scope, so the block's strings and arrays are destroyed after the
  // mutex is released.
  std::unique_ptr<Block> gone;
  {
    std::lock_guard lock(g_mutex);
    const auto it = g_blocks.find(block);
    if (it == g_blocks.end()) return MAPI_E_FAILURE;
    gone = std::move(it->second);
    g_blocks.erase(it);
  }
  return SUCCESS_SUCCESS;
}

}  // namespace tesser::mapi32
