#pragma once

// The decoding options of every transcription, whichever engine runs it:
// one table, so that the daemon's whisper.cpp engine and any other engine
// decode alike. The language is not here: it is the settings'.

namespace mw::dictation {

struct DecodingOptions {
  // Sampling starts greedy and is raised by the step on each fallback (a
  // window whose result fails a threshold below is decoded again).
  float temperature = 0.0F;
  float temperature_increment = 0.2F;
  // Candidates sampled per window once the temperature is above zero.
  int best_of = 5;
  // A window whose average token log-probability is below this falls back.
  float log_probability_threshold = -1.0F;
  // A window whose no-speech probability is above this counts as silence.
  float no_speech_threshold = 0.3F;
  // A window whose text repeats itself beyond this (the compression-ratio
  // test, as token entropy) falls back.
  float entropy_threshold = 2.4F;
  // Transcribe in the spoken language, never translate.
  bool translate = false;
  // Nothing printed by the library: no progress, no text, no timestamps,
  // no special tokens (a transcript is private).
  bool print_progress = false;
  bool print_realtime = false;
  bool print_timestamps = false;
  bool print_special = false;
};

inline constexpr DecodingOptions decoding_options{};

}  // namespace mw::dictation
