#include <gtest/gtest.h>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/sleeper.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/task_handle.hpp"

namespace mw::test {
namespace {

using state::bound;

// What a bound coroutine did: its locals alive, the steps it went on to.
struct BoundRun {
  int live = 0;
  int went_on = 0;
  Qt::HANDLE resumed_on = nullptr;
};

class BoundLocal {
 public:
  explicit BoundLocal(BoundRun& run) : run_(run) { ++run_.live; }
  BoundLocal(const BoundLocal&) = delete;
  BoundLocal& operator=(const BoundLocal&) = delete;
  ~BoundLocal() { --run_.live; }

 private:
  BoundRun& run_;
};

// What a wait stands on, opened by the test with a name, through a signal
// of its own: QObject's own signals carry a private tag that Qt hands an
// awaiting functor as a null reference.
class Gate final : public QObject {
  Q_OBJECT

 signals:
  void opened(const QString& name);
};

// The wait: a real QCoro signal wait on the gate.
QCoro::Task<QString> gate_opened(Gate* gate) { co_return co_await qCoro(gate, &Gate::opened); }

void open(Gate& gate) { emit gate.opened("open"); }

// The signal resumes its waiter through the event loop; what is posted
// after it runs after that.
void run_what_the_gate_resumed(Gate& gate) {
  bool reached = false;
  QMetaObject::invokeMethod(&gate, [&reached] { reached = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(QTest::qWaitFor([&reached] { return reached; }, 60'000));
}

QCoro::Task<void> goes_on_after_gate(QPointer<QObject> self, Gate* gate, BoundRun* run) {
  const BoundLocal local(*run);
  co_await bound(self, qCoro(gate, &Gate::opened));
  ++run->went_on;
  run->resumed_on = QThread::currentThreadId();
}

using Answer = std::expected<qsizetype, std::string>;

QCoro::Task<Answer> answer_after_gate(QPointer<QObject> self, Gate* gate, BoundRun* run) {
  const BoundLocal local(*run);
  const QString name = co_await bound(self, gate_opened(gate), std::unexpected<std::string>("gone"));
  ++run->went_on;
  co_return name.size();
}

QCoro::Task<void> asks(QCoro::Task<Answer> task, std::optional<Answer>* answer) { *answer = co_await std::move(task); }

TEST(AppStateBoundTest, ACoroutineGoesOnOnlyWhileItsObjectLives) {
  struct Case {
    bool object_dies;
    bool awaited;
  };
  const std::vector<Case> cases = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto& [object_dies, awaited] : cases) {
    SCOPED_TRACE(testing::Message() << "dies " << object_dies << ", awaited " << awaited);
    Gate gate;
    auto owner = std::make_unique<QObject>();
    BoundRun run;
    std::optional<Answer> answer;
    if (awaited) {
      (void)asks(answer_after_gate(owner.get(), &gate, &run), &answer);
    } else {
      (void)goes_on_after_gate(owner.get(), &gate, &run);
    }
    EXPECT_EQ(run.live, 1);
    if (object_dies) owner.reset();
    open(gate);
    // The frame is freed, its locals with it, whether or not a task held it.
    ASSERT_TRUE(QTest::qWaitFor([&run] { return run.live == 0; }, 60'000));
    EXPECT_EQ(run.went_on, object_dies ? 0 : 1);
    if (awaited) {
      ASSERT_TRUE(answer.has_value());
      EXPECT_EQ(*answer, object_dies ? Answer(std::unexpected("gone")) : Answer(4));
    } else if (!object_dies) {
      EXPECT_EQ(run.resumed_on, QThread::currentThreadId());
    }
  }
}

QCoro::Task<void> awaits_void(QCoro::Task<void> task, bool* ended) {
  co_await std::move(task);
  *ended = true;
}

// As when two tasks are started together and awaited one after the other:
// the second may end before anyone awaits it.
TEST(AppStateBoundTest, ATaskEndedBeforeItIsAwaitedAnswersALaterAwaitAtOnce) {
  Gate gate;
  auto owner = std::make_unique<QObject>();
  BoundRun run;
  QCoro::Task<Answer> with_answer = answer_after_gate(owner.get(), &gate, &run);
  QCoro::Task<void> without = goes_on_after_gate(owner.get(), &gate, &run);
  EXPECT_EQ(run.live, 2);
  owner.reset();
  open(gate);
  run_what_the_gate_resumed(gate);
  EXPECT_EQ(run.went_on, 0);
  EXPECT_EQ(run.live, 0);
  std::optional<Answer> answer;
  (void)asks(std::move(with_answer), &answer);
  EXPECT_EQ(answer, std::optional(Answer(std::unexpected("gone"))));
  bool ended = false;
  (void)awaits_void(std::move(without), &ended);
  EXPECT_TRUE(ended);
}

// Three levels over one object: the inner two bound, the outer one plain.
QCoro::Task<int> inner_step(QPointer<QObject> self, Gate* gate, BoundRun* run) {
  const BoundLocal local(*run);
  co_await bound(self, gate_opened(gate), -1);
  ++run->went_on;
  co_return 1;
}

QCoro::Task<int> middle_step(QPointer<QObject> self, Gate* gate, BoundRun* run) {
  const BoundLocal local(*run);
  const int inner = co_await bound(self, inner_step(self, gate, run), -2);
  run->went_on += 10;
  co_return inner + 10;
}

QCoro::Task<void> outer_step(QPointer<QObject> self, Gate* gate, BoundRun* run, std::optional<int>* answer) {
  const BoundLocal local(*run);
  *answer = co_await middle_step(std::move(self), gate, run);
}

TEST(AppStateBoundTest, NestedBoundCoroutinesAllStopWhenTheObjectGoes) {
  for (const bool object_dies : {false, true}) {
    SCOPED_TRACE(object_dies);
    Gate gate;
    auto owner = std::make_unique<QObject>();
    BoundRun run;
    std::optional<int> answer;
    (void)outer_step(owner.get(), &gate, &run, &answer);
    EXPECT_EQ(run.live, 3);
    if (object_dies) owner.reset();
    open(gate);
    ASSERT_TRUE(QTest::qWaitFor([&run] { return run.live == 0; }, 60'000));
    EXPECT_EQ(run.went_on, object_dies ? 0 : 11);
    // The innermost ends first; the middle one, bound too, stops with it.
    EXPECT_EQ(answer, object_dies ? std::optional(-2) : std::optional(11));
  }
}

QCoro::Task<int> done_at_once(std::unique_ptr<QObject>* deleting) {
  if (deleting != nullptr) deleting->reset();
  co_return 7;
}

QCoro::Task<int> bound_to_done_at_once(QPointer<QObject> self, std::unique_ptr<QObject>* deleting, BoundRun* run) {
  const BoundLocal local(*run);
  const int value = co_await bound(self, done_at_once(deleting), -1);
  ++run->went_on;
  co_return value;
}

QCoro::Task<void> asks_int(QCoro::Task<int> task, std::optional<int>* answer) { *answer = co_await std::move(task); }

TEST(AppStateBoundTest, WorkDoneAtOnceGoesOnWithoutWaitingUnlessItTookTheObject) {
  for (const bool work_deletes : {false, true}) {
    SCOPED_TRACE(work_deletes);
    auto owner = std::make_unique<QObject>();
    BoundRun run;
    std::optional<int> answer;
    (void)asks_int(bound_to_done_at_once(owner.get(), work_deletes ? &owner : nullptr, &run), &answer);
    // No event loop ran: all of it happened within the call.
    EXPECT_EQ(answer, work_deletes ? std::optional(-1) : std::optional(7));
    EXPECT_EQ(run.went_on, work_deletes ? 0 : 1);
    EXPECT_EQ(run.live, 0);
    EXPECT_EQ(owner == nullptr, work_deletes);
  }
}

QCoro::Task<std::optional<bool>> bound_wait(QPointer<QObject> self, state::TaskHandle handle, BoundRun* run) {
  const BoundLocal local(*run);
  const bool waited = co_await bound(
      self, state::wait_on(platform::machine_sleeper(), std::chrono::hours(1), handle.token()), std::nullopt);
  ++run->went_on;
  co_return waited;
}

// A cancelled wait on the machine's time ends through the event loop; the
// bound coroutine sees the cancel while its object lives, and nothing once
// it is gone.
TEST(AppStateBoundTest, ACancelledWaitEndsTheBoundCoroutineByItsObject) {
  struct Case {
    bool cancelled_first;
    bool object_dies;
    std::optional<bool> answer;
  };
  const std::vector<Case> cases = {
      {true, false, false},
      {false, false, false},
      {false, true, std::nullopt},
  };
  for (const auto& [cancelled_first, object_dies, expected] : cases) {
    SCOPED_TRACE(testing::Message() << "cancelled first " << cancelled_first << ", dies " << object_dies);
    auto owner = std::make_unique<QObject>();
    const state::TaskHandle handle;
    if (cancelled_first) handle.cancel();
    BoundRun run;
    const QObject timer_context;
    QTimer::singleShot(0, &timer_context, [&] {
      if (object_dies) owner.reset();
      handle.cancel();
    });
    EXPECT_EQ(QCoro::waitFor(bound_wait(owner.get(), handle, &run)), expected);
    EXPECT_EQ(run.went_on, expected.has_value() ? 1 : 0);
    EXPECT_EQ(run.live, 0);
  }
}

}  // namespace
}  // namespace mw::test

#include "bound_test.moc"
