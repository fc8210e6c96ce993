/*
 * Gathers the Qt timer, cursor and person the engine needs, building its own dialogs when
 * services.Ui is null.
 */
#include "engine/ui/QtTesserMGR.h"

#include <utility>

namespace tesser {

namespace {

TEngineServices WithPerson(TEngineServices services, IEngineUi& ui) {
  services.Ui = &ui;
  return services;
}

}  // namespace

detail::TQtMgrInputs::TQtMgrInputs(TMgrFlavour flavour, IEngineUi* given_ui) : ui(given_ui) {
  if (ui != nullptr) return;
  own_ui = std::make_unique<TQtEngineUi>(flavour == TMgrFlavour::Desktop ? TLogonVariant::Desktop
                                                                         : TLogonVariant::Engine);
  ui = own_ui.get();
}

// Bases are initialised in declaration order, so services.Ui is read before the move and ui is set
// before WithPerson() uses it.
TQtTesserMGR::TQtTesserMGR(TMgrFlavour flavour, TEngineServices services)
    : detail::TQtMgrInputs(flavour, services.Ui),
      TTesserMGR(pulse_timer, cursor, flavour, WithPerson(std::move(services), *ui)) {}

}  // namespace tesser
