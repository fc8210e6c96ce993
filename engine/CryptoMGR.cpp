#include "engine/CryptoMGR.h"

namespace tesser {

TTesserMGR::TTesserMGR(IPulseTimer& timer, ICursorPosition& cursor, TMgrFlavour flavour,
                       TEngineServices services)
    : TTesserCrypto(std::move(services)), flavour_(flavour), gatherer_(timer, cursor) {
  // The gatherer's start-up bytes: the manager's programs make keys and verifiers before any cursor
  // has moved.
  SetSeed(gatherer_.GetEntropy());
}

TTesserMGR::~TTesserMGR() = default;

TWorkBoxGuard TTesserMGR::ShowWorkBox(std::string_view caption, std::string_view text) {
  return Ui().ShowWorkBox(caption, text);
}

}  // namespace tesser
