#pragma once
// Two installations of the unattended set-up (Alice's and Bob's, Alice holding Bob's key) for the
// control, and a recording progress window.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "activex/ControlEngine.h"
#include "activex/TesserControl.h"
#include "engine/KeyDB.h"
#include "mail/SMTPFile.h"
#include "viewer/ui/tests/ViewerInstallBed.h"

namespace tesser::testing {


// What the progress windows were told, one text per call.
class RecordingProgressViews : public IProgressViewFactory {
 public:
  std::vector<std::string> events;

  std::unique_ptr<ICryptoProgressView> CreateCryptoView() override {
    events.push_back("made");
    return std::make_unique<View>(events);
  }
  std::unique_ptr<ICommProgressView> CreateCommView() override { return nullptr; }

 private:
  class View : public ICryptoProgressView {
   public:
    explicit View(std::vector<std::string>& events) : events_(events) {}
    ~View() override { events_.push_back("released"); }
    void SetCaption(std::string_view) override {}
    void SetCompression(bool, std::string_view, int) override {}
    void SetEncryption(bool, std::string_view text, int percent) override {
      events_.push_back("encryption " + std::string(text) + " " + std::to_string(percent));
    }
    void Show() override {}

   private:
    std::vector<std::string>& events_;
  };
};

class ControlBed : public ViewerInstallBed {
 protected:
  // Whether the installation holds the key among its recipient keys.
  static bool Holds(const TViewerInstallation& who, const std::string& key_id) {
    bool found = false;
    WithEngine(who, [&](TTesserCrypto& engine, TEnvelopeSet&) {
      TKeysDB db;
      engine.OpenKeysDB(db, engine.RecipientsFile, engine.SharedRecipientsFile);
      TKeyRecord record;
      found = db.FindKey(key_id, record);
    });
    return found;
  }

  // A composition of Alice's in the control's style, with her key header lines, for the recipients.
  static void Compose(TControlEngine& engine, TSMTPFile& file, const std::vector<std::string>& recipients,
                      const std::vector<std::string>& body) {
    file.SetStyle(TSMTPFileStyle::Control);
    file.SetFromName("Alice");
    file.SetFromEmail(kAliceAddress);
    file.SetHdrTo("\"Bob\" <" + std::string(kBobAddress) + ">");
    file.SetHdrSubject("Quarterly figures");
    file.BodyLines = body;
    file.SetRcptName(recipients);
    engine.Envelopes.AppendSenderKeyHeaders(file.TesserHeaders(), kAliceAddress);
  }
};

}  // namespace tesser::testing
