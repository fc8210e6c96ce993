#pragma once
// A stand-in for the engine's "MAIL" encryption: recipients listed in keys get "MAIL" + the address +
// "QOR" + their key id + the prepared bytes reversed; everyone else has no usable key.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/MailEncryptor.h"

namespace tesser::testing {

class FakeMailEncryptor : public IMailEncryptor {
 public:
  struct Key {
    std::string keyId;
    bool showSubject = false;
  };
  std::map<std::string, Key> keys;
  bool prepareFails = false;

  std::string prepared;  // what PrepareMail was given
  std::vector<std::string> encryptedFor;
  std::vector<std::string> senders;

  static std::string Encrypted(const std::string& recipient, const Key& key, const std::string& prepared) {
    return "MAIL" + std::string(1, static_cast<char>(recipient.size())) + recipient + "QOR" + key.keyId +
           std::string(prepared.rbegin(), prepared.rend());
  }

  bool PrepareMail(Stream& message, Stream& out, TSHA1Digest& digest) override {
    if (prepareFails) return false;
    prepared.assign(static_cast<std::size_t>(message.Size() - message.Position()), '\0');
    message.ReadBuffer(prepared.data(), prepared.size());
    digest = ComputeSHA1(prepared);
    out.WriteBuffer(prepared.data(), prepared.size());
    return true;
  }

  bool EncryptMail(Stream& in, Stream& out, const TSHA1Digest& digest, const std::string& sender,
                   const std::string& senderName, const std::string& recipient) override {
    encryptedFor.push_back(recipient);
    senders.push_back(sender + "|" + senderName);
    const auto key = keys.find(recipient);
    if (key == keys.end() || digest != ComputeSHA1(prepared)) return false;
    std::string bytes(static_cast<std::size_t>(in.Size() - in.Position()), '\0');
    in.ReadBuffer(bytes.data(), bytes.size());
    const std::string sealed = Encrypted(recipient, key->second, bytes);
    out.WriteBuffer(sealed.data(), sealed.size());
    showSubject_ = key->second.showSubject;
    return true;
  }

  bool RecipientShowsSubject() const override { return showSubject_; }

 private:
  bool showSubject_ = false;
};

}  // namespace tesser::testing
