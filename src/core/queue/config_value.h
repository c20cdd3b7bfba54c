#pragma once

// The values a job's configuration map holds. Each keeps its own kind (text, boolean, 64-bit
// integer, real number, format record, nested key/value map) so that a reader can insist on
// the kind it expects and treat any other kind as absent.
//
// Thread contract: both types are immutable values. A ConfigMap shares its entries with its
// copies (copying is one reference count), and nothing can change shared entries, so copies
// may be read from any number of threads without a lock.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/format_option.h"

namespace reelcraft::queue {

class ConfigValue;

// The entries of a map, sorted by key. Build one of these, then wrap it in a ConfigMap.
using ConfigEntries = std::map<std::string, ConfigValue, std::less<>>;

// A text-keyed map of ConfigValues with shared, immutable entries.
class ConfigMap {
 public:
  ConfigMap() = default;
  ConfigMap(ConfigEntries entries);  // NOLINT(google-explicit-constructor)
  ConfigMap(std::initializer_list<std::pair<const std::string, ConfigValue>> entries);

  const ConfigEntries& Entries() const;
  std::size_t size() const { return entries_ ? Entries().size() : 0; }
  bool empty() const { return size() == 0; }
  ConfigEntries::const_iterator begin() const { return Entries().begin(); }
  ConfigEntries::const_iterator end() const { return Entries().end(); }

  // The value under key, or nullptr when there is none.
  const ConfigValue* Find(std::string_view key) const;

  // The value under key when it exists and has exactly that kind; nullopt otherwise.
  std::optional<std::string> Text(std::string_view key) const;
  std::optional<bool> Bool(std::string_view key) const;
  std::optional<std::int64_t> Int(std::string_view key) const;
  std::optional<double> Real(std::string_view key) const;
  std::optional<formatOption> Format(std::string_view key) const;
  std::optional<ConfigMap> Map(std::string_view key) const;

  friend bool operator==(const ConfigMap& a, const ConfigMap& b);

 private:
  std::shared_ptr<const ConfigEntries> entries_;  // null for an empty map
};

class ConfigValue {
 public:
  enum class Kind { Text, Bool, Int, Real, Format, Map };

  // Each constructor gives its own kind. A string literal is text (never a boolean), any
  // integer type but bool is an Int, and floating-point types are Real.
  ConfigValue() = default;                                           // the empty text
  ConfigValue(std::string text) : value_(std::move(text)) {}         // NOLINT
  ConfigValue(std::string_view text) : value_(std::string(text)) {}  // NOLINT
  ConfigValue(const char* text) : value_(std::string(text)) {}       // NOLINT
  ConfigValue(bool value) : value_(value) {}                         // NOLINT
  template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) ConfigValue(T value)
      : value_(static_cast<std::int64_t>(value)) {}                              // NOLINT
  ConfigValue(double value) : value_(value) {}                                   // NOLINT
  ConfigValue(formatOption format) : value_(std::move(format)) {}                // NOLINT
  ConfigValue(ConfigMap map) : value_(std::move(map)) {}                         // NOLINT
  ConfigValue(ConfigEntries entries) : value_(ConfigMap(std::move(entries))) {}  // NOLINT

  Kind kind() const { return static_cast<Kind>(value_.index()); }

  // The value when it has exactly that kind; nullopt for any other kind.
  std::optional<std::string> AsText() const;
  std::optional<bool> AsBool() const;
  std::optional<std::int64_t> AsInt() const;
  std::optional<double> AsReal() const;
  std::optional<formatOption> AsFormat() const;
  std::optional<ConfigMap> AsMap() const;

  bool operator==(const ConfigValue& other) const { return value_ == other.value_; }

 private:
  // Alternatives in the order of Kind.
  std::variant<std::string, bool, std::int64_t, double, formatOption, ConfigMap> value_;
};

// "text", "bool", "int", "real", "format", "map": for messages and test output.
std::string_view KindName(ConfigValue::Kind kind);

}  // namespace reelcraft::queue
