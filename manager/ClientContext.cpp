/*
 * Holds the folders, drives and per-type routine tables that a run shares. SetRoutines fills both
 * tables at the same index, and the lookups give an empty function where nothing was registered,
 * so callers test the function before calling it.
 */
#include "manager/ClientContext.h"

#include <stdexcept>
#include <utility>

#include "platform/PathNames.h"
#include "platform/ProgramFolder.h"

namespace tesser {

// The qualification is needed: inside the class the plain name finds the member function, not the
// free one.
TClientContext::TClientContext(std::string folder, DriveTable drives)
    : TClientContext(std::move(folder), std::move(drives), tesser::ProgramFolder()) {}

TClientContext::TClientContext(std::string folder, DriveTable drives, std::string program_folder)
    : folder_(std::move(folder)), drives_(std::move(drives)), program_folder_(std::move(program_folder)) {}

std::string TClientContext::SettingsFile() const { return ResolveExisting(folder_, "WS.INI"); }

void TClientContext::SetRoutines(std::uint8_t detect_type, TSetClientRoutine set,
                                 TRestoreClientRoutine restore) {
  // The type is itself the array index, so 10 is the last accepted and 11 would lie past the end.
  if (detect_type == 0 || detect_type >= kTypes)
    throw std::out_of_range("No mail program of detection type " + std::to_string(detect_type));
  set_routines_[detect_type] = std::move(set);
  restore_routines_[detect_type] = std::move(restore);
}

const TSetClientRoutine& TClientContext::SetRoutine(std::uint8_t detect_type) const {
  // Static because a reference to it is returned and must outlive the call.
  static const TSetClientRoutine none;
  return detect_type < kTypes ? set_routines_[detect_type] : none;
}

const TRestoreClientRoutine& TClientContext::RestoreRoutine(std::uint8_t detect_type) const {
  static const TRestoreClientRoutine none;
  return detect_type < kTypes ? restore_routines_[detect_type] : none;
}

}  // namespace tesser
