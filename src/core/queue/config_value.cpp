/*
 * Looks up configuration entries by key and hands back a value only when its stored kind is the
 * one asked for. The typed getters of a map go through Find and then the matching As method of the
 * value, which copies the held alternative out. A map without entries holds a null pointer, which
 * the lookups and Entries handle themselves.
 */
#include "core/queue/config_value.h"

namespace reelcraft::queue {

namespace {

// One static object serves every empty map, so separate begin() and end() calls yield iterators of
// the same container.
const ConfigEntries& emptyEntries() {
  static const ConfigEntries empty;
  return empty;
}

// Matches the exact type without converting: a stored Int 1 read as double gives nullopt, not 1.0.
template <typename T>
std::optional<T> alternative(
    const std::variant<std::string, bool, std::int64_t, double, formatOption, ConfigMap>& value) {
  if (const T* held = std::get_if<T>(&value)) {
    return *held;
  }
  return std::nullopt;
}

}  // namespace

ConfigMap::ConfigMap(ConfigEntries entries) {
  if (!entries.empty()) {
    entries_ = std::make_shared<const ConfigEntries>(std::move(entries));
  }
}

ConfigMap::ConfigMap(std::initializer_list<std::pair<const std::string, ConfigValue>> entries)
    : ConfigMap(ConfigEntries(entries)) {}

const ConfigEntries& ConfigMap::Entries() const {
  return entries_ ? *entries_ : emptyEntries();
}

const ConfigValue* ConfigMap::Find(std::string_view key) const {
  if (!entries_) {
    return nullptr;
  }
  // The transparent comparator lets a string_view be looked up without building a std::string.
  auto it = entries_->find(key);
  // The pointer refers into the shared entries, so it stays valid only while some ConfigMap still
  // holds them.
  return it == entries_->end() ? nullptr : &it->second;
}

std::optional<std::string> ConfigMap::Text(std::string_view key) const {
  const ConfigValue* value = Find(key);
  return value ? value->AsText() : std::nullopt;
}

std::optional<bool> ConfigMap::Bool(std::string_view key) const {
  const ConfigValue* value = Find(key);
  return value ? value->AsBool() : std::nullopt;
}

std::optional<std::int64_t> ConfigMap::Int(std::string_view key) const {
  const ConfigValue* value = Find(key);
  return value ? value->AsInt() : std::nullopt;
}

std::optional<double> ConfigMap::Real(std::string_view key) const {
  const ConfigValue* value = Find(key);
  return value ? value->AsReal() : std::nullopt;
}

std::optional<formatOption> ConfigMap::Format(std::string_view key) const {
  const ConfigValue* value = Find(key);
  return value ? value->AsFormat() : std::nullopt;
}

std::optional<ConfigMap> ConfigMap::Map(std::string_view key) const {
  const ConfigValue* value = Find(key);
  return value ? value->AsMap() : std::nullopt;
}

bool operator==(const ConfigMap& a, const ConfigMap& b) {
  // Copies share one pointer and two empty maps are both null, so these skip the entry-by-entry
  // comparison.
  return a.entries_ == b.entries_ || a.Entries() == b.Entries();
}

std::optional<std::string> ConfigValue::AsText() const {
  return alternative<std::string>(value_);
}
std::optional<bool> ConfigValue::AsBool() const {
  return alternative<bool>(value_);
}
std::optional<std::int64_t> ConfigValue::AsInt() const {
  return alternative<std::int64_t>(value_);
}
std::optional<double> ConfigValue::AsReal() const {
  return alternative<double>(value_);
}
std::optional<formatOption> ConfigValue::AsFormat() const {
  return alternative<formatOption>(value_);
}
std::optional<ConfigMap> ConfigValue::AsMap() const {
  return alternative<ConfigMap>(value_);
}

std::string_view KindName(ConfigValue::Kind kind) {
  switch (kind) {
    case ConfigValue::Kind::Text:
      return "text";
    case ConfigValue::Kind::Bool:
      return "bool";
    case ConfigValue::Kind::Int:
      return "int";
    case ConfigValue::Kind::Real:
      return "real";
    case ConfigValue::Kind::Format:
      return "format";
    case ConfigValue::Kind::Map:
      return "map";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "unknown";
}

}  // namespace reelcraft::queue
