#include "ui/synthesis_wait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QInputEvent>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>

#include "synthesis/generate_signal.h"
#include "synthesis/runtime_math.h"
#include "ui/error_box.h"

namespace sonavel {
namespace {

using namespace std::chrono_literals;

// A synthesis shorter than this is simply waited for.
constexpr auto kQuietWait = 300ms;
// How often the progress is looked at while events are processed.
constexpr auto kProgressPeriod = 40ms;

// The share of samples done, as a bar along the foot of the button.
class ProgressBar : public QWidget {
 public:
  explicit ProgressBar(QPushButton* button) : QWidget(button) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int height = 3;
    setGeometry(3, button->height() - height - 3, button->width() - 6, height);
  }
  void SetShare(double share) {
    const int filled = static_cast<int>(share * width());
    if (filled != filled_) {
      filled_ = filled;
      update();
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Active, QPalette::Mid));
    painter.fillRect(0, 0, filled_, height(),
                     palette().color(QPalette::Active, QPalette::Highlight));
  }

 private:
  int filled_ = -1;
};

// While installed on the application: input of any kind is dropped, and a
// request to close `window` is refused and remembered.
class InputBlocker : public QObject {
 public:
  explicit InputBlocker(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
  ~InputBlocker() override { qApp->removeEventFilter(this); }
  bool CloseRequested() const { return closeRequested_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ShortcutOverride:
        event->accept();  // no shortcut either
        return true;
      case QEvent::Shortcut:
        return true;
      case QEvent::Close:
        if (watched == window_) {
          closeRequested_ = true;
          event->ignore();
          return true;
        }
        return false;
      default:
        return dynamic_cast<QInputEvent*>(event) != nullptr;
    }
  }

 private:
  QWidget* window_;
  bool closeRequested_ = false;
};

// The synthesis on its own thread, rounding like the thread that made it.
class Worker {
 public:
  Worker(const ToneParameters& parameters, SignalBuffer& buffer)
      : control_(x87::CurrentFloatingPointControl()),
        result_(std::async(std::launch::async, [this, parameters, &buffer] {
          x87::LoadFloatingPointControl(control_);
          GenerateSignal(parameters, buffer, {SynthesisPath::kFastest, &done_, nullptr, &cancel_});
        })) {}

  bool WaitFor(std::chrono::milliseconds time) {
    return result_.wait_for(time) == std::future_status::ready;
  }
  void Wait() { result_.wait(); }
  bool Finished() { return WaitFor(0ms); }
  double Share(std::int32_t count) const {
    return count > 0 ? static_cast<double>(done_.load()) / count : 1.0;
  }
  void Cancel() { cancel_ = true; }
  // After Finished(): rethrows the synthesis's error, if any.
  void Result() { result_.get(); }

 private:
  const x87::FloatingPointControl control_;
  std::atomic<std::int64_t> done_{0};
  std::atomic<bool> cancel_{false};
  // Last: the synthesis starts once everything above is ready, and the
  // future's end waits for it.
  std::future<void> result_;
};

}  // namespace

void SynthesiseFor(QWidget* window, QPushButton* button, const ToneParameters& parameters,
                   SignalBuffer& buffer) {
  const QString text = button->text();
  button->setText(QStringLiteral("Wait"));
  button->repaint();
  Worker worker(parameters, buffer);
  if (!worker.WaitFor(kQuietWait)) {
    InputBlocker blocker(window);
    ProgressBar bar(button);
    bar.SetShare(worker.Share(parameters.SampleCount));
    bar.show();
    QEventLoop loop;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      bar.SetShare(worker.Share(parameters.SampleCount));
      if (blocker.CloseRequested()) worker.Cancel();
      if (worker.Finished()) loop.quit();
    });
    timer.start(kProgressPeriod);
    loop.exec();
    worker.Wait();
    if (blocker.CloseRequested()) {
      button->setText(text);
      throw SynthesisCancelled();
    }
  }
  button->setText(text);
  worker.Result();
}

void ReportSynthesisFailure(QWidget* window) {
  try {
    throw;
  } catch (const SynthesisCancelled&) {
    QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
  } catch (...) {
    ShowCurrentException(window);
  }
}

}  // namespace sonavel
