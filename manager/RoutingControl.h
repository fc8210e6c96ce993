#pragma once
// Routing controls as the recipients page makes and stores them: recipient-table rows of type "CTL",
// group "Routing Control", key number 5, version "CTL Routing", whose blocks 1 and 2 are the inbound
// and outbound rule records (proxy/ControlEntry.h) that the proxy reads for each of the control's
// addresses. No widgets. The calls that reach the tables never raise: a failure is a message.
#include <optional>
#include <string>
#include <string_view>

#include "engine/CryptoCom.h"
#include "platform/DateTime.h"
#include "proxy/ControlEntry.h"

namespace tesser {

inline constexpr char kRoutingControlType[] = "CTL";
inline constexpr char kRoutingControlGroup[] = "Routing Control";
inline constexpr char kRoutingControlVersion[] = "CTL Routing";
inline constexpr std::uint8_t kRoutingControlKeyNumber = 5;
inline constexpr char kRouteNameMissing[] = "You Must Enter a Name for this Route Control";

// The route id of a control made at the time: "ssyyhhdd" (seconds, year, hour, day).
std::string RouteIdOf(TDateTime when);

// The id when no row of either recipient table has it, else id + "-" + the lowest free number: the id
// holds neither month nor minute, so two controls made in one second would share it. nullopt when the
// tables cannot be read (LastError says why).
std::optional<std::string> FreeRouteId(TTesserCrypto& engine, std::string_view id);

// "Add Routing Control": the record becomes a new control for the personal table, made at now; its
// other fields keep their values.
void PrepareRoutingControl(TKeyRecord& record, TDateTime now);

// What the control's inner page shows and edits.
struct TRoutingControlForm {
  std::string Name;
  std::string Aliases;  // comma-separated
  std::string RouteId;
  TControlEntry Inbound;
  TControlEntry Outbound;
};

// The form of a stored or prepared control.
TRoutingControlForm RoutingControlForm(const TKeyRecord& record);

// "Save": the form into the record (texts cut to their widths) and the record into its table. A new
// control whose id another row holds gets a free one first (FreeRouteId). Returns "" when stored, else
// the message to show: kRouteNameMissing for an empty name (nothing stored), or the engine's LastError.
std::string SaveRoutingControl(TTesserCrypto& engine, TKeyRecord& record, const TRoutingControlForm& form,
                               bool new_control);

}  // namespace tesser
