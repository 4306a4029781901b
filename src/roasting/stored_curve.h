#pragma once

#include "lib/json.h"
#include "roasting/data_point.h"
#include "roasting/roast_event.h"

#include <span>
#include <vector>

namespace quelvane {

// A batch keeps its curve and its control changes as JSON arrays of fixed-position arrays:
//   point:          [time, bt, et, ror, power, airflow, drumSpeed, pressure]  (entries 3-7 may be null)
//   control change: [time, type code, value]

/// A recorded point in its stored form: BT and ET filtered, the sample's own RoR and the four
/// channels; anything not a finite number is null. Null as a whole when the time, BT or ET is not
/// finite: such a point is not kept.
Json stored_point(const DataPoint &point);
/// The keepable points of `points` in their stored form.
Json stored_points(std::span<const DataPoint> points);
/// A control change in its stored form (the label is not kept).
Json stored_control_event(const ControlEvent &event);
Json stored_control_events(std::span<const ControlEvent> events);

/// Reads a stored curve or control-change text back: an array is used as it is; text is parsed, once
/// more when it held a JSON string (a double-encoded text); anything else is an empty list.
Json read_stored_array(const Json &stored);

/// The points fit to keep: a point whose time, BT or ET is missing or not a finite number is left
/// out (a float register can hold NaN or infinity, and JSON would turn it into null); an optional
/// entry that is not a finite number becomes null. Not an array: an empty list.
Json clean_stored_points(const Json &points);

/// The control changes fit to keep: three finite numbers each, the type a whole number.
Json clean_stored_control_events(const Json &events);

/// An event as the commands carry it: {"type", "time", "bt", "et", "auto"}.
Json event_to_json(const RoastEvent &event);
/// The event list from that form; entries of an unknown type or without a finite time are left out,
/// and a second entry of a type is ignored as the list does.
RoastEventList events_from_json(const Json &events);

}  // namespace quelvane
