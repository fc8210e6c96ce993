/*
 * Lets tests predict the encrypted bytes without real cryptography and see what the engine was
 * asked to do. PrepareMail copies the message through and hands back its SHA-1 digest; EncryptMail
 * must follow with that same digest, once per recipient. RecipientShowsSubject then reports the
 * flag of the recipient sealed last, so it has to be asked before the next encryption.
 */
#pragma once
// A stand-in for the engine's "MAIL" encryption: recipients listed in keys get "MAIL" + the address +
// "QOR" + their key id + the prepared bytes reversed; everyone else has no usable key.
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/MailEncryptor.h"

namespace tesser::testing {

class FakeMailEncryptor : public IMailEncryptor {
 public:
  struct Key {
    std::string keyId;
    bool showSubject = false;
  };
  std::map<std::string, Key, std::less<>> keys;
  bool prepareFails = false;

  std::string prepared;  // what PrepareMail was given
  // Filled before the key lookup, so recipients without a key are listed too.
  std::vector<std::string> encryptedFor;
  std::vector<std::string> senders;

  static std::string Encrypted(const std::string& recipient, const Key& key, const std::string& prepared) {
    return "MAIL" + std::string(1, static_cast<char>(recipient.size())) + recipient + "QOR" + key.keyId +
           std::string(prepared.rbegin(), prepared.rend());
  }

  bool PrepareMail(Stream& message, Stream& out, bool prepare, TSHA1Digest& digest) override {
    if (prepareFails || !prepare) return false;
    prepared.assign(static_cast<std::size_t>(message.Size() - message.Position()), '\0');
    message.ReadBuffer(prepared.data(), prepared.size());
    digest = ComputeSHA1(prepared);
    out.WriteBuffer(prepared.data(), prepared.size());
    return true;
  }

  bool EncryptMail(Stream& in, MemoryStream& out, const TSHA1Digest& digest, std::string_view sender,
                   std::string_view senderName, std::string_view recipient) override {
    encryptedFor.emplace_back(recipient);
    senders.push_back(std::string(sender) + "|" + std::string(senderName));
    const auto key = keys.find(recipient);
    // A refusal leaves out and showSubject_ as they were.
    if (key == keys.end() || digest != ComputeSHA1(prepared)) return false;
    // Reads from the current position, so the caller must rewind the prepared stream for each
    // recipient.
    std::string bytes(static_cast<std::size_t>(in.Size() - in.Position()), '\0');
    in.ReadBuffer(bytes.data(), bytes.size());
    const std::string sealed = Encrypted(std::string(recipient), key->second, bytes);
    out.Clear();
    out.WriteBuffer(sealed.data(), sealed.size());
    showSubject_ = key->second.showSubject;
    return true;
  }

  bool RecipientShowsSubject() const override { return showSubject_; }

 private:
  bool showSubject_ = false;
};

}  // namespace tesser::testing
