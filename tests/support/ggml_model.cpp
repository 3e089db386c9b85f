#include "tests/support/ggml_model.hpp"

#include <array>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace mw::test {
namespace {

// whisper.cpp's ggml file magic, written little-endian: "lmgg".
constexpr std::uint32_t ggml_file_magic = 0x67676d6c;
// The first special token (end of text) of the English-only vocabulary.
constexpr std::int32_t first_special_token = 50256;
// The lone space, which the library's blank suppression looks up by text.
constexpr std::int32_t blank_token = 220;
// The mel filter bank's width: one bin per FFT frequency of 400 samples.
constexpr std::int32_t mel_fft_bins = 201;
constexpr std::int32_t ggml_type_f32 = 0;
constexpr std::int32_t ggml_type_f16 = 1;

// IEEE half precision of a small float, truncated; what is too small for a
// normal half becomes zero (noise loses nothing by it).
std::uint16_t to_half(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000U);
  const int exponent = static_cast<int>((bits >> 23) & 0xFFU) - 127 + 15;
  if (exponent <= 0) return sign;
  if (exponent >= 31) return static_cast<std::uint16_t>(sign | 0x7C00U);
  return static_cast<std::uint16_t>(sign | (static_cast<std::uint32_t>(exponent) << 10) | ((bits & 0x7FFFFFU) >> 13));
}

class GgmlModelWriter {
 public:
  GgmlModelWriter(const std::filesystem::path& path, std::uint32_t seed)
      : out_(path, std::ios::binary | std::ios::trunc), random_(seed) {
    if (!out_) throw std::runtime_error("cannot create the test model " + path.string());
  }

  void int32(std::int32_t value) { raw(&value, sizeof value); }
  void uint32(std::uint32_t value) { raw(&value, sizeof value); }
  void bytes(const std::string& text) { raw(text.data(), text.size()); }

  // Uniform noise in [low, high), as 32-bit floats or as halves.
  void noise(std::size_t count, float low, float high, bool half = false) {
    std::uniform_real_distribution<float> values(low, high);
    if (half) {
      std::vector<std::uint16_t> data(count);
      for (std::uint16_t& v : data) v = to_half(values(random_));
      raw(data.data(), data.size() * sizeof(std::uint16_t));
      return;
    }
    std::vector<float> data(count);
    for (float& v : data) v = values(random_);
    raw(data.data(), data.size() * sizeof(float));
  }

  // One tensor record: its dimensions (ggml order, innermost first), its
  // name, its type, then its values. As in a half-precision model, the
  // weight matrices and convolution kernels are halves, everything else
  // (biases, norms, positional embeddings) 32-bit. Layer norms start at
  // one, as trained ones roughly do, so the noise is not scaled away.
  void tensor(const std::string& name, std::initializer_list<std::int32_t> dims) {
    const bool half = dims.size() >= 2 && name.ends_with(".weight");
    int32(static_cast<std::int32_t>(dims.size()));
    int32(static_cast<std::int32_t>(name.size()));
    int32(half ? ggml_type_f16 : ggml_type_f32);
    std::size_t count = 1;
    for (const std::int32_t d : dims) {
      int32(d);
      count *= static_cast<std::size_t>(d);
    }
    bytes(name);
    const bool norm_weight = name.ends_with("ln.weight") || name.ends_with("ln_post.weight");
    if (norm_weight) {
      noise(count, 0.9F, 1.1F);
    } else {
      noise(count, -0.1F, 0.1F, half);
    }
  }

  void finish() {
    out_.flush();
    if (!out_) throw std::runtime_error("cannot write the test model");
  }

 private:
  void raw(const void* data, std::size_t size) { out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(size)); }

  std::ofstream out_;
  std::mt19937 random_;
};

// The tensors of one attention: query, key (no bias), value and output.
void write_attention(GgmlModelWriter& out, const std::string& prefix, std::int32_t n) {
  out.tensor(prefix + ".query.weight", {n, n});
  out.tensor(prefix + ".query.bias", {n});
  out.tensor(prefix + ".key.weight", {n, n});
  out.tensor(prefix + ".value.weight", {n, n});
  out.tensor(prefix + ".value.bias", {n});
  out.tensor(prefix + ".out.weight", {n, n});
  out.tensor(prefix + ".out.bias", {n});
}

// A block's feed-forward part and the norms of its attention and of it.
void write_block_common(GgmlModelWriter& out, const std::string& prefix, std::int32_t n) {
  out.tensor(prefix + ".mlp_ln.weight", {n});
  out.tensor(prefix + ".mlp_ln.bias", {n});
  out.tensor(prefix + ".mlp.0.weight", {n, 4 * n});
  out.tensor(prefix + ".mlp.0.bias", {4 * n});
  out.tensor(prefix + ".mlp.2.weight", {4 * n, n});
  out.tensor(prefix + ".mlp.2.bias", {n});
  out.tensor(prefix + ".attn_ln.weight", {n});
  out.tensor(prefix + ".attn_ln.bias", {n});
  write_attention(out, prefix + ".attn", n);
}

}  // namespace

void write_ggml_model(const std::filesystem::path& path, const GgmlModelShape& shape) {
  std::filesystem::create_directories(path.parent_path());
  GgmlModelWriter out(path, shape.seed);
  const std::int32_t n = shape.n_state;

  out.uint32(ggml_file_magic);
  for (const std::int32_t value : std::array{shape.n_vocab, shape.n_audio_ctx, n, shape.n_head, shape.n_audio_layer,
                                             shape.n_text_ctx, n, shape.n_head, shape.n_text_layer, shape.n_mels,
                                             ggml_type_f16}) {
    out.int32(value);
  }

  out.int32(shape.n_mels);
  out.int32(mel_fft_bins);
  out.noise(static_cast<std::size_t>(shape.n_mels) * mel_fft_bins, 0.0F, 0.02F);

  // The text tokens only; the library names the special and timestamp
  // tokens itself.
  out.int32(first_special_token);
  for (std::int32_t id = 0; id < first_special_token; ++id) {
    const std::string word = id == blank_token && shape.with_blank_token ? " " : " w" + std::to_string(id);
    out.uint32(static_cast<std::uint32_t>(word.size()));
    out.bytes(word);
  }

  out.tensor("encoder.positional_embedding", {n, shape.n_audio_ctx});
  out.tensor("encoder.conv1.weight", {3, shape.n_mels, n});
  out.tensor("encoder.conv1.bias", {1, n});
  out.tensor("encoder.conv2.weight", {3, n, n});
  out.tensor("encoder.conv2.bias", {1, n});
  out.tensor("encoder.ln_post.weight", {n});
  out.tensor("encoder.ln_post.bias", {n});
  for (std::int32_t layer = 0; layer < shape.n_audio_layer; ++layer) {
    write_block_common(out, "encoder.blocks." + std::to_string(layer), n);
  }

  out.tensor("decoder.positional_embedding", {n, shape.n_text_ctx});
  out.tensor("decoder.token_embedding.weight", {n, shape.n_vocab});
  out.tensor("decoder.ln.weight", {n});
  out.tensor("decoder.ln.bias", {n});
  for (std::int32_t layer = 0; layer < shape.n_text_layer; ++layer) {
    const std::string prefix = "decoder.blocks." + std::to_string(layer);
    write_block_common(out, prefix, n);
    out.tensor(prefix + ".cross_attn_ln.weight", {n});
    out.tensor(prefix + ".cross_attn_ln.bias", {n});
    write_attention(out, prefix + ".cross_attn", n);
  }
  out.finish();
}

}  // namespace mw::test
