/*
 * Turns the stored values into the three parallel arrays libpq takes for a statement's parameters,
 * one entry per value in order; a NULL gets a null pointer and length 0.
 */
#include "store/pg_params.hpp"

namespace velto::relay {

std::vector<const char*> PgParams::pointers() const {
  std::vector<const char*> pointers;
  pointers.reserve(values_.size());
  for (const auto& value : values_) pointers.push_back(value ? value->data() : nullptr);
  return pointers;
}

std::vector<int> PgParams::lengths() const {
  std::vector<int> lengths;
  lengths.reserve(values_.size());
  for (const auto& value : values_) lengths.push_back(value ? static_cast<int>(value->size()) : 0);
  return lengths;
}

std::vector<int> PgParams::formats() const { return formats_; }

}  // namespace velto::relay
