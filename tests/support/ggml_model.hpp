#pragma once

// A whisper.cpp model file for tests: the ggml layout the library loads
// (magic, hyper-parameters, mel filters, vocabulary, then every tensor of
// the encoder and the decoder by name), filled with seeded random
// half-precision weights. It loads and decodes like a real model, only its words are
// noise: each text token is " w<id>" but for the lone space " " (token
// 220, as in the real vocabulary), so a transcript of it is ASCII words
// with a leading space each.

#include <cstdint>
#include <filesystem>

namespace mw::test {

struct GgmlModelShape {
  std::int32_t n_state = 16;  // audio and text width alike
  std::int32_t n_head = 2;
  std::int32_t n_audio_layer = 1;
  std::int32_t n_text_layer = 1;
  // The English-only vocabulary's size: text tokens, the special tokens
  // from 50256 and the timestamp tokens after them.
  std::int32_t n_vocab = 51864;
  std::int32_t n_audio_ctx = 1500;  // 30 s of audio
  std::int32_t n_text_ctx = 448;
  std::int32_t n_mels = 80;
  std::uint32_t seed = 1;
  // Without it the library's blank suppression finds no " " token and
  // throws while it decodes.
  bool with_blank_token = true;
};

// Writes the model at `path`, creating its parent directories. With the
// default shape the file is about 2.3 MB.
void write_ggml_model(const std::filesystem::path& path, const GgmlModelShape& shape = {});

}  // namespace mw::test
