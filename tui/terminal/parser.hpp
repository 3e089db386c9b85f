#pragma once

// A VT-style escape-sequence parser (the DEC state machine, with UTF-8 in
// the ground state). It turns the bytes a program writes to its terminal
// into calls on a `VtPerformer`: printable characters, control codes, CSI,
// ESC and OSC sequences. Device control strings and SOS/PM/APC strings are
// passed over.
//
// A sequence or a UTF-8 character cut between two `advance` calls is kept
// and finished by the next one. Ill-formed UTF-8 prints U+FFFD once per
// maximal subpart. A CSI sequence with more than 32 parameters (sub-
// parameters included) or more than 2 intermediate bytes is dropped; an
// OSC string keeps its first 4096 bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace mw::tui::terminal {

inline constexpr std::size_t kMaxCsiValues = 32;
inline constexpr std::size_t kMaxIntermediates = 2;
inline constexpr std::size_t kMaxOscBytes = 4096;
inline constexpr std::size_t kMaxOscParams = 16;

// The parameters of one CSI sequence: each parameter is its first value and
// the sub-parameters written after ":". An omitted value is 0 (so a
// sequence without parameters has one, 0); values saturate at 65535.
class CsiParams {
 public:
  // How many parameters (";"-separated groups).
  [[nodiscard]] std::size_t size() const noexcept { return groups_; }
  // The first value of parameter `i`; 0 past the end.
  [[nodiscard]] std::uint16_t operator[](std::size_t i) const noexcept { return i < groups_ ? values_[starts_[i]] : 0; }
  // Parameter `i` with its sub-parameters; empty past the end.
  [[nodiscard]] std::span<const std::uint16_t> group(std::size_t i) const noexcept;

  // Building, for the parser and for tests. Each answers false once the
  // 32 values are used up.
  void clear() noexcept { count_ = groups_ = sub_ = 0; }
  [[nodiscard]] bool push(std::uint16_t value, bool ends_parameter) noexcept;

 private:
  std::array<std::uint16_t, kMaxCsiValues> values_{};
  std::array<std::uint8_t, kMaxCsiValues> starts_{};  // first value of each group
  std::size_t count_ = 0;
  std::size_t groups_ = 0;
  std::size_t sub_ = 0;  // values of the group under way
};

// What the parser calls. Callbacks run inside `VtParser::advance`.
class VtPerformer {
 public:
  virtual ~VtPerformer() = default;
  virtual void print(char32_t c) = 0;
  // C0 codes, DEL excluded, and C1 codes (0x80 to 0x9F).
  virtual void execute(std::uint32_t code) = 0;
  virtual void csi_dispatch(const CsiParams& params, std::string_view intermediates, char final_byte) = 0;
  virtual void esc_dispatch(std::string_view intermediates, char final_byte) = 0;
  // The string's parts between ";" (at most 16; the last takes the rest).
  virtual void osc_dispatch(std::span<const std::string_view> params) = 0;
  // Asked after every byte: true ends `advance` there.
  [[nodiscard]] virtual bool spent() const noexcept { return false; }
};

class VtParser {
 public:
  // Answers how many bytes it took: all of them, unless the performer was
  // spent first. Handing in the rest later gives what one call would have.
  std::size_t advance(VtPerformer& performer, std::span<const std::uint8_t> bytes);
  std::size_t advance(VtPerformer& performer, std::string_view bytes);

 private:
  enum class State : std::uint8_t {
    Ground,
    Escape,
    EscapeIntermediate,
    CsiEntry,
    CsiParam,
    CsiIntermediate,
    CsiIgnore,
    OscString,
    IgnoredString,  // DCS, SOS, PM, APC: passed over up to the string terminator
  };

  void byte(VtPerformer& p, std::uint8_t b);
  void ground(VtPerformer& p, std::uint8_t b);
  void utf8_byte(VtPerformer& p, std::uint8_t b);
  void flush_utf8(VtPerformer& p);
  void escape(VtPerformer& p, std::uint8_t b);
  void csi(VtPerformer& p, std::uint8_t b);
  void osc(VtPerformer& p, std::uint8_t b);
  void enter(State state);
  void collect(std::uint8_t b);
  void csi_parameter_byte(std::uint8_t b);
  void push_param(bool ends_parameter);
  void dispatch_csi(VtPerformer& p, std::uint8_t final_byte);
  void dispatch_osc(VtPerformer& p);

  State state_ = State::Ground;
  CsiParams params_;
  std::uint32_t param_ = 0;  // the value under way
  std::array<char, kMaxIntermediates> intermediates_{};
  std::size_t intermediate_count_ = 0;
  bool overflow_ = false;  // the sequence under way will not be dispatched
  std::array<std::uint8_t, 4> utf8_{};
  std::size_t utf8_count_ = 0;
  std::array<char, kMaxOscBytes> osc_{};
  std::size_t osc_count_ = 0;
};

}  // namespace mw::tui::terminal
