#pragma once
// Registry::add: the argument kinds come from the handler's parameter types, so a command is one
// registration line. Included at the end of lib/bridge.h.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "json/record.h"
#include "json/value.h"

namespace purlwick_lib::bridge::detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
  using Inner = T;
};

template <class F>
struct HandlerTraits;
template <class R, class... A>
struct HandlerTraits<R (*)(A...)> {
  using Return = R;
  using Args = std::tuple<A...>;
  static constexpr std::size_t arity = sizeof...(A);
};

template <class R>
struct ResultValue;
template <class T>
struct ResultValue<Result<T>> {
  using type = T;
};

// "invalid args `key` for command `name`: reason"
std::string invalid_args_text(std::string_view name, std::string_view key, std::string_view reason);
std::string missing_key_reason(std::string_view name, std::string_view key);
std::string bytes_payload_reason(std::string_view name, std::string_view key);
// The answer to a failed argument: the invalid-arguments text.
shell::Reply invalid_args_reply(std::string_view name, std::string_view key,
                                std::string_view reason);
// Parses a text payload; text that is not JSON counts as an object without members.
json::Value parse_payload(const std::string& text);
// A registration that cannot work is a programming error: report it and abort.
[[noreturn]] void registration_mismatch(const std::string& name, std::size_t keys,
                                        std::size_t params);
[[noreturn]] void duplicate_registration(const std::string& name);

// The page arguments of one call, as the decoders see them.
struct Payload {
  bool is_bytes = false;  // the call carried raw bytes instead of JSON
  json::Value value;      // parsed JSON (members looked up by key)
};

// Decodes one argument of type T under `key`; returns the failure reason, if any.
template <class T>
std::optional<std::string> decode_arg(std::string_view name, std::string_view key,
                                      const Payload& payload, std::optional<T>& out) {
  if (payload.is_bytes) return bytes_payload_reason(name, key);
  const json::Value* member = payload.value.find(key);
  if constexpr (IsOptional<T>::value) {
    using Inner = typename IsOptional<T>::Inner;
    if (member == nullptr || member->is_null()) {
      out.emplace(std::nullopt);
      return std::nullopt;
    }
    auto v = json::read_value<Inner>(*member);
    if (!v) return std::move(v.error());
    out.emplace(std::in_place, std::move(*v));
    return std::nullopt;
  } else {
    if (member == nullptr) return missing_key_reason(name, key);
    auto v = json::read_value<T>(*member);
    if (!v) return std::move(v.error());
    out.emplace(std::move(*v));
    return std::nullopt;
  }
}

template <auto Handler>
struct Invoker {
  using Traits = HandlerTraits<decltype(Handler)>;
  using Args = typename Traits::Args;
  static constexpr std::size_t arity = Traits::arity;
  static_assert(arity >= 1, "a command handler takes SharedState& last");
  static_assert(std::is_same_v<std::tuple_element_t<arity - 1, Args>, SharedState&>,
                "a command handler takes SharedState& last");
  static constexpr bool wants_app = [] {
    if constexpr (arity >= 2) {
      return std::is_same_v<std::tuple_element_t<arity - 2, Args>, shell::AppHandle&>;
    } else {
      return false;
    }
  }();
  static constexpr std::size_t page_count = arity - 1 - (wants_app ? 1 : 0);

  template <std::size_t I>
  using PageArg = std::remove_cvref_t<std::tuple_element_t<I, Args>>;

  static shell::Reply encode(typename Traits::Return&& result) {
    using T = typename ResultValue<typename Traits::Return>::type;
    if (!result) return shell::Reply::failure(result.error().display());
    if constexpr (std::is_void_v<T>) {
      return shell::Reply::value("null");
    } else if constexpr (std::is_same_v<T, json::RawJson>) {
      return shell::Reply::value(std::move(result->text));
    } else {
      return shell::Reply::value(json::write_compact(*result));
    }
  }

  template <std::size_t... I>
  static shell::Reply run(std::index_sequence<I...>, const std::string& name,
                          const std::vector<std::string>& keys, const shell::CommandCall& call,
                          shell::AppHandle* app, SharedState& state) {
    Payload payload;
    if constexpr (page_count > 0) {
      if (std::holds_alternative<std::string>(call.payload)) {
        payload.value = parse_payload(std::get<std::string>(call.payload));
      } else {
        payload.is_bytes = true;
      }
    }
    std::tuple<std::optional<PageArg<I>>...> slots;
    std::optional<std::string> reason;
    std::size_t failed_at = 0;
    // Left to right, stopping at the first failure.
    (void)((
               [&] {
                 reason = decode_arg<PageArg<I>>(name, keys[I], payload, std::get<I>(slots));
                 failed_at = I;
                 return !reason.has_value();
               }() &&
               ...));
    if (reason) return invalid_args_reply(name, keys[failed_at], *reason);

    if constexpr (wants_app) {
      return encode(Handler(std::move(*std::get<I>(slots))..., *app, state));
    } else {
      (void)app;
      return encode(Handler(std::move(*std::get<I>(slots))..., state));
    }
  }
};

}  // namespace purlwick_lib::bridge::detail

namespace purlwick_lib::bridge {

template <auto Handler>
void Registry::add(std::string name, Mode mode, std::initializer_list<const char*> keys) {
  using Inv = detail::Invoker<Handler>;
  if (find(name) != nullptr) detail::duplicate_registration(name);
  if (keys.size() != Inv::page_count) detail::registration_mismatch(name, keys.size(), Inv::page_count);
  CommandEntry entry;
  entry.name = name;
  entry.mode = mode;
  for (const char* k : keys) entry.keys.emplace_back(k);
  entry.wants_app_handle = Inv::wants_app;
  entry.run = [name = std::move(name), keys = entry.keys](const shell::CommandCall& call,
                                                          shell::AppHandle* app,
                                                          SharedState& state) {
    return Inv::run(std::make_index_sequence<Inv::page_count>{}, name, keys, call, app, state);
  };
  entries_.push_back(std::move(entry));
}

}  // namespace purlwick_lib::bridge
