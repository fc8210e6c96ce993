/*
 * Applies a progress record to a window that the caller owns, creating, refreshing or releasing it
 * as the record asks.
 */
#include "mail/CryptoFormUpdate.h"

namespace tesser {

void UpdateCryptoForm(TProgressUpdate& progress, bool show, std::unique_ptr<ICryptoProgressView>& form,
                      IProgressViewFactory* views) {
  // A close request also stays pending in the record while this test holds.
  if (!show || progress.State != 1) return;
  if (progress.CloseRequest != 0) {
    form.reset();
    progress.State = 0;
    progress.CloseRequest = 0;
    return;
  }
  if (!form && views) form = views->CreateCryptoView();
  if (!form) return;
  form->SetCaption(progress.Title);
  form->SetCompression(progress.Compressing != 0, progress.CompressionText, progress.CompressionPercent);
  form->SetEncryption(progress.Encrypting != 0, progress.EncryptionText, progress.EncryptionPercent);
  form->Show();
}

}  // namespace tesser
