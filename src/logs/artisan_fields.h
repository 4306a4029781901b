#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quelvane {

/// A list of numbers as a log holds it; an element that is not a number is NaN (a log's own numbers
/// never are: Python's nan reads as no number).
using NumberList = std::vector<double>;

/// A list of indices or type codes: an element that is a whole number of at least 0 (written as an
/// integer or as a float such as 3.0), otherwise none.
using WholeNumberList = std::vector<std::optional<std::uint64_t>>;

inline bool is_number(double value)
{
    return !std::isnan(value);
}

/// `value`, or `fallback` where the log held no number.
inline double number_or(double value, double fallback)
{
    return is_number(value) ? value : fallback;
}

/// The members of an Artisan log that the import reads, each absent when the log lacks it or holds
/// a value of another kind.
struct ArtisanFields
{
    std::optional<NumberList> timex;
    std::optional<NumberList> temp1;  // ET
    std::optional<NumberList> temp2;  // BT
    std::optional<WholeNumberList> timeindex;
    std::optional<std::string> mode;
    std::optional<std::string> title;
    std::optional<std::string> roastertype;
    std::optional<double> first_weight;  // the first element of `weight` when it is a number
    std::optional<std::string> weight_unit;  // the third element of `weight` when it is text ("g", "Kg", "lb")
    std::optional<double> samplinginterval;
    std::optional<WholeNumberList> specialevents;
    std::optional<WholeNumberList> specialeventstype;
    std::optional<NumberList> specialeventsvalue;
    std::optional<std::vector<std::string>> etypes;  // an element that is no text is empty
    /// Extra devices: per device its values, or none where the element is no list.
    std::optional<std::vector<std::optional<NumberList>>> extratemp1;
    std::optional<std::vector<std::optional<NumberList>>> extratemp2;
    std::optional<std::vector<std::optional<NumberList>>> extratimex;
    std::vector<std::string> extraname1;  // an element that is no text is empty
    std::vector<std::string> extraname2;
    /// The channels this application writes on export, by key in sorted order; a key whose value is
    /// no list is left out.
    std::optional<std::map<std::string, NumberList>> quelvane_channels;

    /// For the diagnostics: every top-level key (sorted), and a short description of the value of
    /// each key that mentions "extra" or "slider".
    std::vector<std::string> keys;
    std::vector<std::pair<std::string, std::string>> extra_shapes;
};

}  // namespace quelvane
