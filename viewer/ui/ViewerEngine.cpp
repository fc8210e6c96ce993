/*
 * Builds the viewer's engine in dependency order: the person it asks, the engine, its envelope set
 * and the gatherer, whose bytes then seed the engine.
 */
#include "viewer/ui/ViewerEngine.h"

namespace tesser {

TViewerEngine::TViewerEngine(IEngineUi* ui) {
  if (ui == nullptr) {
    own_ui_ = std::make_unique<TQtEngineUi>();
    ui = own_ui_.get();
  }
  TEngineServices services;
  services.Ui = ui;
  engine_ = std::make_unique<TTesserCrypto>(std::move(services));
  envelopes_ = std::make_unique<TEnvelopeSet>(*engine_);
  gatherer_ = std::make_unique<TGatherEntropy>(timer_, cursor_);
  engine_->SetSeed(gatherer_->GetEntropy());
}

}  // namespace tesser
