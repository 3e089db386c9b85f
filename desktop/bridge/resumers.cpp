#include "desktop/bridge/resumers.hpp"

#include <QObject>

#include <utility>

#include "core/platform/thread_handoff.hpp"

namespace mw::bridge {
namespace {

// Posts to the thread it was made on. Its object is deleted through that
// thread's event loop, since the last reference may go on a core thread.
class QueuedResumer final : public Resumer {
 public:
  QueuedResumer() : context_(new QObject, [](QObject* object) { object->deleteLater(); }) {}
  void post(std::function<void()> work) override {
    QMetaObject::invokeMethod(context_.get(), platform::handed_over(std::move(work)), Qt::QueuedConnection);
  }

 private:
  std::unique_ptr<QObject, void (*)(QObject*)> context_;
};

thread_local std::shared_ptr<Resumer> thread_resumer;

}  // namespace

std::shared_ptr<Resumer> current_resumer() {
  if (!thread_resumer) thread_resumer = std::make_shared<QueuedResumer>();
  return thread_resumer;
}

std::shared_ptr<Resumer> set_thread_resumer(std::shared_ptr<Resumer> resumer) {
  return std::exchange(thread_resumer, std::move(resumer));
}

void PumpedResumer::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_all();
}

bool PumpedResumer::pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    std::vector<std::function<void()>> ready;
    {
      std::unique_lock lock(mutex_);
      if (!wake_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) return done();
      ready.swap(queue_);
    }
    for (auto& work : ready) work();
  }
  return true;
}

}  // namespace mw::bridge
