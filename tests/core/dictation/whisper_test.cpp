// Transcription with whisper.cpp in a temporary home: loading models of the
// store (a generated one with random weights, a missing one, one the
// library cannot read), transcribing speech with the generated model, the
// segments' join, the parameters every decoding gets, and the bound on a
// transcription's wait.

#include "core/dictation/whisper.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <whisper.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/dictation/decoding.hpp"
#include "core/net/curl_http_client.hpp"
#include "core/platform/subprocess.hpp"
#include "core/security/integrity.hpp"
#include "core/security/path.hpp"
#include "tests/support/files.hpp"
#include "tests/support/ggml_model.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/real_whisper_model.hpp"
#include "tests/support/streaming_http_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::dictation {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Both sources of samples below meet at this rate: the WAV reader resamples to it, and the tone
// fills one second with exactly this many samples.
constexpr int speech_sample_rate = 16'000;
// Compared word for word by several tests, for the direct call and for the bounded one alike, so a
// change of the engine's message has to be made here too.
constexpr std::string_view no_model_text = "No model loaded - call load_model() first";
// The wording is fixed and does not follow the bound a call was given: tests that pass 0, 20 or 50
// milliseconds still expect "60 seconds".
constexpr std::string_view timeout_text = "Transcription timed out after 60 seconds";

// Prefers the bare text an error carries and falls back to its display form, so the comparisons
// work for errors that carry no text as well.
std::string error_text(const Error& error) { return error.text() ? *error.text() : error.display(); }

// The little-endian integer of `size` bytes at `at` of `bytes`.
std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t size) {
  // The caller keeps `at + size` within `bytes` and `size` at four or less, since the result has
  // 32 bits. Example: the bytes 80 3E 00 00 read with size 4 give 0x3E80, which is 16000.
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // The step through unsigned char keeps a byte of 0x80 or more from being sign-extended over
    // the higher bytes of the value.
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

// The 16-bit mono samples of a WAV file, resampled (linearly) to 16 kHz
// floats; none when it is not such a file.
std::optional<std::vector<float>> wav_to_speech_samples(std::string_view wav) {
  // The four bytes between the two tags hold the file's total size, which is not looked at; the
  // first chunk starts right after them, at offset 12.
  if (wav.size() < 12 || wav.substr(0, 4) != "RIFF" || wav.substr(8, 4) != "WAVE") return std::nullopt;
  std::uint32_t rate = 0;
  std::uint32_t channels = 0;
  std::uint32_t bits = 0;
  // Walks the chunks, each a four-byte id, a four-byte size and a body. The condition guarantees a
  // whole chunk header to read; running out of chunks without a data chunk ends in no samples.
  for (std::size_t at = 12; at + 8 <= wav.size();) {
    const std::string_view id = wav.substr(at, 4);
    // A streamed file leaves its data size open: the data runs to the end.
    const std::size_t size = std::min<std::size_t>(little_endian(wav, at + 4, 4), wav.size() - at - 8);
    const std::size_t body = at + 8;
    // The fields read lie within the first 16 bytes of the body. A shorter format chunk is passed
    // over, which leaves the three values at zero and makes the data chunk be refused.
    if (id == "fmt " && size >= 16) {
      channels = little_endian(wav, body + 2, 2);
      rate = little_endian(wav, body + 4, 4);
      bits = little_endian(wav, body + 14, 2);
    } else if (id == "data") {
      // The values are still zero when no format chunk came first, so a data chunk ahead of its
      // format is refused here too. Only one layout is converted: mono, 16 bits.
      if (channels != 1 || bits != 16 || rate == 0) return std::nullopt;
      // Two bytes make a sample, so an odd byte at the end of the data is dropped.
      std::vector<float> source(size / 2);
      for (std::size_t i = 0; i < source.size(); ++i) {
        // The cast to a signed 16-bit value restores the sign before scaling: 0x4000 becomes 0.5
        // and 0x8000 becomes -1.0, so the results lie from -1 up to just below 1.
        source[i] = static_cast<float>(static_cast<std::int16_t>(little_endian(wav, body + 2 * i, 2))) / 32768.0F;
      }
      // How far to move in the source for one output sample. At 22050 Hz it is 1.378125, so output
      // sample 2 sits at 2.75625 and mixes source samples 2 and 3 with a fraction of 0.75625.
      const double step = static_cast<double>(rate) / speech_sample_rate;
      std::vector<float> samples;
      // Stopping while a next sample exists keeps `source[i + 1]` in range. It also means that a
      // source of one sample or none gives an empty result, and that at equal rates the last
      // sample is left out.
      for (double position = 0; position + 1 < static_cast<double>(source.size()); position += step) {
        const auto i = static_cast<std::size_t>(position);
        const auto fraction = static_cast<float>(position - static_cast<double>(i));
        samples.push_back(source[i] + (source[i + 1] - source[i]) * fraction);
      }
      return samples;
    }
    // RIFF pads a chunk of odd size with one byte that its size does not count: a body of 5 bytes
    // at offset 20 is followed by a chunk at 26, not 25.
    at = body + size + (size % 2);
  }
  return std::nullopt;
}

// "hello world" spoken by espeak-ng at 16 kHz; none without espeak-ng.
std::optional<std::vector<float>> spoken_hello_world() {
  platform::SystemProcessRunner runner;
  // The program writes its WAV to standard output, so no file is needed. A run that fails to start
  // and one that exits with an error both count as having no speech.
  auto done = runner.run({.program = "espeak-ng", .arguments = {"--stdout", "hello world"}});
  if (!done || done->exit_code != 0) return std::nullopt;
  return wav_to_speech_samples(done->standard_output);
}

// A second of a 440 Hz tone, for machines without espeak-ng.
std::vector<float> tone_samples() {
  std::vector<float> samples(speech_sample_rate);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // One wave takes about 36 samples (16000 / 440), and the factor 0.3 keeps the tone well inside
    // the range from -1 to 1.
    samples[i] = 0.3F * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) /
                                                    speech_sample_rate));
  }
  return samples;
}

// Whether `text` is words of the generated model's vocabulary ("w<id>"),
// spaces between them.
bool is_generated_vocabulary_text(const std::string& text) {
  // Every word must be a "w" with at least one digit after it: "w12 w7" passes, "w" and "w1x" do
  // not. An empty text has no words to fail on and passes, so a transcription that yields nothing
  // is accepted.
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    if (word.size() < 2 || word[0] != 'w' ||
        !std::ranges::all_of(word.substr(1), [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
  }
  // Extracting words skips white space, so blanks at either end would go unnoticed without this
  // comparison; it checks that the engine trimmed its result.
  return text == security::trim_white_space(text);
}

// Gives each test an engine whose store lies in a fresh temporary home. No model is installed or
// loaded at the start, so a test that needs one writes the file at the engine's own path for it
// and then loads it.
class DictationWhisper : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = WhisperEngine::create(platform::UserPaths::at_home(home_.path()));
    ASSERT_TRUE(made) << made.error();
    // Held by a shared pointer because that is how transcribe_with_timeout takes the engine.
    engine_ = std::shared_ptr<WhisperEngine>(std::move(*made));
  }

  // The generated model at `size`'s place in the store.
  void install_generated_model(ModelSize size) { test::write_ggml_model(engine_->model_path(size, "en")); }

  // Declared before the engine, so it is destroyed after it: the folder is still there while the
  // engine goes.
  test::TempDir home_;
  std::shared_ptr<WhisperEngine> engine_;
};

TEST_F(DictationWhisper, TranscribingBeforeAnyLoadAsksForALoad) {
  const std::vector<float> samples = tone_samples();
  auto direct = engine_->transcribe(samples);
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().kind(), ErrorKind::InvalidState);
  EXPECT_EQ(error_text(direct.error()), no_model_text);

  // The bounded call has to hand on the engine's own error rather than turn it into a timeout.
  auto bounded = transcribe_with_timeout(engine_, samples);
  ASSERT_FALSE(bounded);
  EXPECT_EQ(error_text(bounded.error()), no_model_text);
}

TEST_F(DictationWhisper, TheGeneratedModelCountsAsDownloadedAndLoads) {
  install_generated_model(ModelSize::tiny);
  EXPECT_GT(fs::file_size(engine_->model_path(ModelSize::tiny, "en")), min_model_file_bytes);
  EXPECT_TRUE(engine_->is_model_downloaded(ModelSize::tiny, "en"));
  // The capture starts before the load, as it has to be in place when the load writes its line.
  test::LogCapture log;
  ASSERT_TRUE(engine_->load_model(ModelSize::tiny, "en"));
  EXPECT_TRUE(log.has("info Whisper model loaded size=tiny language=en")) << log.text();
}

TEST_F(DictationWhisper, AMissingModelIsNotFoundAndTheLoadedOneStays) {
  // The English base model is the only file in the store, so the cases below miss by size, by
  // language and by a path that leaves the folder.
  install_generated_model(ModelSize::base);
  ASSERT_TRUE(engine_->load_model(ModelSize::base, "en"));

  struct Case {
    ModelSize size;
    std::string language;
    std::string text;
  };
  for (const Case& c : {Case{ModelSize::tiny, "en", "Model not found: tiny (en)"},
                        Case{ModelSize::base, "de", "Model not found: base (de)"},
                        // A language that would lead out of the models folder names no file.
                        Case{ModelSize::base, "../en", "Model not found: base (../en)"}}) {
    auto loaded = engine_->load_model(c.size, c.language);
    ASSERT_FALSE(loaded) << c.text;
    EXPECT_EQ(loaded.error().kind(), ErrorKind::NotFound) << c.text;
    EXPECT_EQ(error_text(loaded.error()), c.text);
  }
  // A file that is not found leaves the loaded model in use. A file that is found but cannot be
  // read does not, as the next test shows.
  EXPECT_TRUE(engine_->transcribe(tone_samples())) << "the base model should still be loaded";
}

TEST_F(DictationWhisper, AFileTheLibraryCannotReadLeavesNoModelLoaded) {
  install_generated_model(ModelSize::base);
  ASSERT_TRUE(engine_->load_model(ModelSize::base, "en"));
  const fs::path broken = engine_->model_path(ModelSize::tiny, "en");
  fs::create_directories(broken.parent_path());
  // The file exists and is large, so the load gets past the "not found" answer and fails inside
  // the library, which meets "xxxx" where its magic number should be.
  test::write_file(broken, std::string(2'000'000, 'x'));

  auto loaded = engine_->load_model(ModelSize::tiny, "en");
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind(), ErrorKind::Daemon);
  EXPECT_TRUE(error_text(loaded.error()).starts_with("Failed to load Whisper model: ")) << loaded.error();
  // The cause is the library's own first complaint, not its summary.
  EXPECT_NE(error_text(loaded.error()).find("bad magic"), std::string::npos) << loaded.error();

  // The base model loaded earlier is not restored after the failure: the engine is back in the
  // state it had before any load.
  auto after = engine_->transcribe(tone_samples());
  ASSERT_FALSE(after);
  EXPECT_EQ(error_text(after.error()), no_model_text);
}

TEST_F(DictationWhisper, TheGeneratedModelTranscribesSpeech) {
  std::optional<std::vector<float>> speech = spoken_hello_world();
  if (!speech) {
    std::cout << "espeak-ng is not installed: transcribing a tone instead of speech\n";
    speech = tone_samples();
  }
  // Half a second is 8000 samples. A shorter clip would mean that the speech was not converted
  // properly, and the rest of the test would prove little.
  ASSERT_GT(speech->size(), std::size_t{speech_sample_rate / 2});
  install_generated_model(ModelSize::tiny);
  ASSERT_TRUE(engine_->load_model(ModelSize::tiny, "en"));

  // Started after the load, so the lines searched below come from the two transcriptions.
  test::LogCapture log;
  auto text = engine_->transcribe(*speech);
  ASSERT_TRUE(text) << text.error();
  EXPECT_TRUE(is_generated_vocabulary_text(*text)) << *text;
  // The same context serves a second transcription on a state of its own.
  auto again = transcribe_with_timeout(engine_, *speech);
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(is_generated_vocabulary_text(*again)) << *again;
  // Nothing of the transcript reaches the log.
  for (const std::string& line : log.lines()) {
    // An empty text is found at position 0 of any line, so without this condition the check would
    // fail on every line logged.
    if (!text->empty()) {
      EXPECT_EQ(line.find(*text), std::string::npos) << line;
    }
    // Generated words look like "w12", so this also catches a line that holds just a piece of the
    // transcript, which the search for the whole text would miss.
    EXPECT_EQ(line.find(" w1"), std::string::npos) << line;
  }
}

TEST_F(DictationWhisper, ALibraryExceptionFailsTheTranscriptionAndSparesTheThread) {
  // With blank suppression on, the library looks up the token of a single space by its text, and a
  // vocabulary without that token makes the lookup throw. Loading such a model still succeeds, so
  // the failure appears only on decoding.
  test::write_ggml_model(engine_->model_path(ModelSize::tiny, "en"), {.with_blank_token = false});
  ASSERT_TRUE(engine_->load_model(ModelSize::tiny, "en"));
  // The direct call decodes on the test's thread and the bounded one on another. An exception that
  // left that other thread would end the whole process, so both ways have to turn it into an
  // error.
  for (const bool bounded : {false, true}) {
    auto text = bounded ? transcribe_with_timeout(engine_, tone_samples()) : engine_->transcribe(tone_samples());
    ASSERT_FALSE(text) << bounded;
    EXPECT_EQ(text.error().kind(), ErrorKind::Daemon);
    EXPECT_TRUE(error_text(text.error()).starts_with("Transcription failed: ")) << text.error();
  }
}

TEST_F(DictationWhisper, AnEmptyRecordingIsRefusedBeforeTheLibrary) {
  install_generated_model(ModelSize::tiny);
  ASSERT_TRUE(engine_->load_model(ModelSize::tiny, "en"));
  // A model is loaded, so the refusal concerns the samples and cannot be mistaken for the missing
  // model's error.
  auto text = engine_->transcribe({});
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().kind(), ErrorKind::Daemon);
  EXPECT_EQ(error_text(text.error()), "Transcription failed: no audio samples");
}

TEST(DictationWhisperSegments, JoinAsReturnedAndTrimOnlyTheWhole) {
  struct Case {
    std::vector<const char*> segments;
    std::string joined;
  };
  // The first case keeps one space between its sentences because the second segment brings its
  // own; only the blank at the very start is trimmed. No segments, or blank ones alone, give an
  // empty text and not an error.
  for (const Case& c : {Case{{" Hello there.", " How are you?"}, "Hello there. How are you?"},
                        // Nothing is put between two segments.
                        Case{{" one", "two", " three "}, "onetwo three"},
                        Case{{"\n  spaced  out \t"}, "spaced  out"},
                        Case{{" caf\xC3\xA9"}, "caf\xC3\xA9"},
                        Case{{}, ""},
                        Case{{"   ", " "}, ""}}) {
    auto joined = join_segment_texts(c.segments);
    ASSERT_TRUE(joined) << c.joined;
    EXPECT_EQ(*joined, c.joined);
  }
}

TEST(DictationWhisperSegments, AMissingOrIllFormedSegmentNamesItsIndex) {
  struct Case {
    std::vector<const char*> segments;
    std::string text;
  };
  // Indexes count from zero, so the null in second place is segment 1. The byte FF never occurs in
  // UTF-8, and a lone C3 opens a two-byte character that is not completed, unlike the C3 A9
  // accepted above.
  for (const Case& c : {Case{{" fine", nullptr}, "Failed to get segment 1: no text"},
                        Case{{"\xFF bad"}, "Failed to get segment 0: not valid UTF-8"},
                        Case{{" a", " b", "\xC3"}, "Failed to get segment 2: not valid UTF-8"}}) {
    auto joined = join_segment_texts(c.segments);
    // One bad segment fails the whole join: the good segments before it are not returned as a
    // partial text.
    ASSERT_FALSE(joined) << c.text;
    EXPECT_EQ(joined.error().kind(), ErrorKind::Daemon);
    EXPECT_EQ(error_text(joined.error()), c.text);
  }
}

TEST(DictationWhisperDecoding, EveryTranscriptionDecodesWithTheOneTable) {
  // A named string, because the parameters keep a pointer to its characters; it has to live as
  // long as they are used.
  const std::string language = "en";
  const whisper_full_params params = transcription_parameters(language);
  EXPECT_EQ(params.strategy, WHISPER_SAMPLING_GREEDY);
  EXPECT_FLOAT_EQ(params.temperature, 0.0F);
  // Decoding starts at temperature 0, and when a result misses the thresholds below the library
  // tries again at 0.2, 0.4 and so on up to 1.0. The several candidates of best_of come into play
  // only above 0.
  EXPECT_FLOAT_EQ(params.temperature_inc, 0.2F);
  EXPECT_EQ(params.greedy.best_of, 5);
  EXPECT_FLOAT_EQ(params.logprob_thold, -1.0F);
  EXPECT_FLOAT_EQ(params.no_speech_thold, 0.3F);
  EXPECT_FLOAT_EQ(params.entropy_thold, 2.4F);
  EXPECT_FALSE(params.translate);
  // Switched on, these would make the library print its progress and the recognised text itself,
  // beside the result it returns.
  EXPECT_FALSE(params.print_progress);
  EXPECT_FALSE(params.print_realtime);
  EXPECT_FALSE(params.print_timestamps);
  EXPECT_FALSE(params.print_special);
  // Compares the two addresses, not the characters: the parameters must point into the caller's
  // string.
  EXPECT_EQ(params.language, language.c_str());
  // Set to true, this would make the library stop once it has named the language, without any
  // text.
  EXPECT_FALSE(params.detect_language);
  EXPECT_TRUE(params.suppress_blank);
  EXPECT_FALSE(params.single_segment);
  // Text decoded earlier is not used as a prompt, so one dictation does not colour the next.
  EXPECT_TRUE(params.no_context);
  // The thread count may vary with the machine, hence a range: at least one, and no more than four
  // however many cores there are.
  EXPECT_GE(params.n_threads, 1);
  EXPECT_LE(params.n_threads, 4);
  // The shared parameters carry no way to abort; a bounded transcription has to add its own
  // callback.
  EXPECT_EQ(params.abort_callback, nullptr);

  // The table's own values are the ones passed, not a copy of them.
  EXPECT_FLOAT_EQ(params.temperature_inc, decoding_options.temperature_increment);
  EXPECT_EQ(params.greedy.best_of, decoding_options.best_of);
  EXPECT_FLOAT_EQ(params.no_speech_thold, decoding_options.no_speech_threshold);
}

// The transcriber passed in stands in for the library, so no model is loaded here and the call
// still succeeds: the bounded call does not check for a model itself.
TEST_F(DictationWhisper, ABoundedTranscriptionAnswersAsItsTranscriberDid) {
  const std::vector<float> samples = tone_samples();
  auto text = transcribe_with_timeout(engine_, samples, 60s,
                                      [&](const WhisperEngine& engine, std::span<const float> given,
                                          const std::atomic<bool>&) -> Result<std::string> {
                                        // The transcriber gets the caller's engine itself, not a
                                        // copy of it.
                                        EXPECT_EQ(&engine, engine_.get());
                                        EXPECT_EQ(given.size(), samples.size());
                                        return "dictated";
                                      });
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "dictated");

  // The error keeps its kind and its text; the bounded call puts no prefix of its own before it.
  auto failed = transcribe_with_timeout(engine_, samples, 60s,
                                        [](const WhisperEngine&, std::span<const float>,
                                           const std::atomic<bool>&) -> Result<std::string> {
                                          return std::unexpected(Error::daemon("Transcription failed: boom"));
                                        });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), ErrorKind::Daemon);
  EXPECT_EQ(error_text(failed.error()), "Transcription failed: boom");
}

TEST_F(DictationWhisper, ATranscriptionPastItsBoundTimesOutAndLetsGoOfTheStore) {
  std::atomic<bool> aborted_seen{false};
  test::LogCapture log;
  auto text = transcribe_with_timeout(engine_, tone_samples(), 20ms,
                                      [&](const WhisperEngine&, std::span<const float>,
                                          const std::atomic<bool>& abort) -> Result<std::string> {
                                        // The wait sleeps while the flag is false, so the side
                                        // that gives up has to notify after setting it; setting
                                        // the flag alone might leave this thread asleep.
                                        abort.wait(false);  // until the waiting side gives up
                                        aborted_seen = true;
                                        return "too late";
                                      });
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().kind(), ErrorKind::Timeout);
  EXPECT_EQ(error_text(text.error()), timeout_text);
  EXPECT_EQ(log.count("error " + std::string(timeout_text)), 1U) << log.text();

  // A load holds the store alone: it gets it once the aborted
  // transcription has let go.
  auto loaded = engine_->load_model(ModelSize::tiny, "en");
  // No model is installed, so the load is bound to fail and serves as a barrier: once it returns,
  // the transcriber has finished and `aborted_seen` must be set.
  ASSERT_FALSE(loaded);
  EXPECT_EQ(error_text(loaded.error()), "Model not found: tiny (en)");
  EXPECT_TRUE(aborted_seen);
}

// A transcription past its bound that is slow to see its abort (the sleep
// stands for the decoding step under way) still belongs to its owner: the
// owner's end waits for it, so nothing it uses is gone before it returns.
TEST_F(DictationWhisper, AnOwnersEndWaitsForATranscriptionPastItsBound) {
  // Lives on the heap and outside the inner block, so it outlasts the owner and can be read after
  // the owner's end.
  auto returned = std::make_unique<std::atomic<bool>>(false);
  {
    // Its destructor runs at the end of this block, after the call has already answered with a
    // timeout, and that is where the wait takes place.
    TranscriptionThreads threads;
    // Long enough for the transcription to be under way before the bound.
    auto text = transcribe_with_timeout(threads, engine_, tone_samples(), 200ms,
                                        [seen = returned.get()](const WhisperEngine&, std::span<const float>,
                                                                const std::atomic<bool>& abort) -> Result<std::string> {
                                          abort.wait(false);
                                          // The transcriber returns about 100 ms after the timeout
                                          // is reported. An owner that did not wait would be gone
                                          // by then, and the flag read below would still be false.
                                          std::this_thread::sleep_for(100ms);
                                          seen->store(true);
                                          return "too late";
                                        });
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind(), ErrorKind::Timeout);
  }
  EXPECT_TRUE(returned->load());
  returned.reset();  // under the address sanitizer, a late write would land here
}

TEST_F(DictationWhisper, OneOwnerServesTranscriptionAfterTranscription) {
  TranscriptionThreads threads;
  // The number in each answer shows that a call gets its own result and not one left over from the
  // call before.
  for (int i = 0; i < 3; ++i) {
    auto text = transcribe_with_timeout(threads, engine_, tone_samples(), 60s,
                                        [i](const WhisperEngine&, std::span<const float>,
                                            const std::atomic<bool>&) -> Result<std::string> {
                                          return "text " + std::to_string(i);
                                        });
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "text " + std::to_string(i));
  }
}

// Googletest runs suites whose names end in DeathTest before the others, so this test gets such a
// name while keeping the fixture.
class DictationWhisperDeathTest : public DictationWhisper {};

// The process's exit, before the log goes, ends a transcription past its
// bound that is still on its way out.
TEST_F(DictationWhisperDeathTest, TheExitWaitsForATranscriptionPastItsBound) {
  // This style starts the test program afresh for the child process instead of continuing from a
  // fork, which matters where threads are in use.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in a child process, and the pattern is matched against its standard error,
  // hence the logger set up there. The call names no owner, so it is the exit that has to wait:
  // the line is written some 200 ms after the timeout, when the child is already on its way out.
  EXPECT_EXIT(
      {
        spdlog::set_default_logger(spdlog::stderr_logger_mt("transcription exit"));
        (void)transcribe_with_timeout(engine_, tone_samples(), 200ms,
                                      [](const WhisperEngine&, std::span<const float>,
                                         const std::atomic<bool>& abort) -> Result<std::string> {
                                        abort.wait(false);
                                        std::this_thread::sleep_for(200ms);
                                        spdlog::info("the late transcription returned");
                                        return "too late";
                                      });
        std::error_code ignored;
        fs::remove_all(home_.path(), ignored);  // the exit skips the fixture's end
        std::exit(0);
      },
      testing::ExitedWithCode(0), "the late transcription returned");
}

// The bound covers the wait for the store: a download holds it alone from
// start to end.
TEST_F(DictationWhisper, TheBoundCoversTheWaitBehindARunningDownload) {
  // Four bytes and 1,999,996 more make the 2,000,000 that the reply announces as its length. The
  // file is only downloaded, never loaded, so the filling need not be a model.
  const std::string model = "lmgg" + std::string(1'999'996, 'w');
  std::atomic<bool> go{false};
  test::StreamingHttpServer server([&](std::string_view, test::StreamingHttpServer::Reply& reply) {
    if (!reply.write("HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n") ||
        !reply.write(std::string_view(model).substr(0, 1'000'000))) {
      return;
    }
    // The second half is held back until `go` is set, which keeps the download, and with it the
    // hold on the store, going during the bounded call. A pause that reports failure ends the
    // handler, so the loop cannot go on without a client.
    while (!go.load()) {
      if (!reply.pause(10ms)) return;
    }
    reply.write(std::string_view(model).substr(1'000'000));
  });
  // A second engine on the same home, pointed at the local server. The digest is computed from the
  // very bytes served, so the download can pass its check.
  auto made = WhisperEngine::create(platform::UserPaths::at_home(home_.path()),
                                    {.model_base_url = server.url(),
                                     .digests = {{"ggml-tiny.en.bin", security::compute_content_hash(model)}},
                                     .http = std::make_shared<net::CurlHttpClient>()});
  ASSERT_TRUE(made) << made.error();
  const std::shared_ptr<WhisperEngine> store(std::move(*made));
  // Written by the download thread and read only after the join, so it needs no lock.
  Result<void> downloaded;
  std::thread download([&] { downloaded = store->download_model(ModelSize::tiny, "en"); });
  // Received bytes prove that the download already holds the store; otherwise the transcription
  // could get there first and run. The outcome is kept and asserted later, since leaving the test
  // here would destroy a thread that was not joined, which ends the process.
  const bool running = test::eventually([&] {
    const auto progress = store->get_download_progress();
    return progress && progress->bytes_downloaded > 0;
  });

  std::atomic<bool> transcribed{false};
  auto text = transcribe_with_timeout(store, tone_samples(), 50ms,
                                      [&](const WhisperEngine&, std::span<const float>,
                                          const std::atomic<bool>&) -> Result<std::string> {
                                        transcribed = true;
                                        return "after the download";
                                      });
  // The server is released and the thread joined before the first assertion that can leave the
  // test.
  go.store(true);
  download.join();
  ASSERT_TRUE(running);
  ASSERT_TRUE(downloaded) << downloaded.error();
  ASSERT_FALSE(text);
  EXPECT_EQ(error_text(text.error()), timeout_text);
  // Once the store is free the late transcription gives up unrun: a load,
  // which holds the store alone, comes after it.
  EXPECT_FALSE(store->load_model(ModelSize::base, "en"));
  // The transcriber was not called at all, as opposed to having run with its answer thrown away.
  EXPECT_FALSE(transcribed);
}

TEST_F(DictationWhisper, TheLibraryStopsAtTheBoundThroughItsAbortCallback) {
  install_generated_model(ModelSize::tiny);
  ASSERT_TRUE(engine_->load_model(ModelSize::tiny, "en"));
  // Half a minute of tone: many windows of decoding with every fallback.
  std::vector<float> samples;
  // Thirty times 16,000 samples: 480,000 in all.
  for (int i = 0; i < 30; ++i) std::ranges::copy(tone_samples(), std::back_inserter(samples));

  // With no time allowed the call gives up at once, while the library has half a minute of audio
  // to work through. No transcriber is passed, so the real decoding is what has to notice the
  // abort.
  auto text = transcribe_with_timeout(engine_, samples, 0ms);
  ASSERT_FALSE(text);
  EXPECT_EQ(error_text(text.error()), timeout_text);
  // The aborted decoding lets go of the store (a load holds it alone), and
  // the context serves the next transcription.
  ASSERT_TRUE(engine_->load_model(ModelSize::tiny, "en"));
  EXPECT_TRUE(engine_->transcribe(tone_samples()));
}

// Recognition itself needs the published weights; see real_whisper_model.hpp.
TEST_F(DictationWhisper, RealTinyWeightsHearHelloWorld) {
  const test::RealWhisperModel real = test::real_whisper_model(ModelSize::tiny, "en");
  // Without the weights or the speech program there is nothing to judge, so the test is skipped
  // with the reason and does not fail.
  if (!real.path) GTEST_SKIP() << real.missing;
  auto speech = spoken_hello_world();
  if (!speech) GTEST_SKIP() << "espeak-ng is not installed";
  const fs::path installed = engine_->model_path(ModelSize::tiny, "en");
  // Copying a file does not create its folder, and nothing has been installed in this home yet.
  fs::create_directories(installed.parent_path());
  fs::copy_file(*real.path, installed);
  ASSERT_TRUE(engine_->load_model(ModelSize::tiny, "en"));

  auto text = engine_->transcribe(*speech);
  ASSERT_TRUE(text) << text.error();
  std::string heard;
  for (const char c : *text) {
    // Keeps letters and spaces in lower case, so "Hello, world!" is compared as "hello world". The
    // cast is needed because isalpha is undefined for negative values, which bytes outside ASCII
    // can have as plain chars.
    if (std::isalpha(static_cast<unsigned char>(c)) || c == ' ') heard += static_cast<char>(std::tolower(c));
  }
  EXPECT_NE(heard.find("hello world"), std::string::npos) << *text;
}

}  // namespace
}  // namespace mw::dictation
