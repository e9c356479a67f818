#include "app/dispatcher.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/log.h"

namespace lumeridge {

namespace {

enum class LoopPhase { NotStarted, Running, Ended };

// One piece of handed-over work. Whoever moves it out of Pending first owns
// it: the GUI thread (to run it) or the waiting worker (to give up).
struct Job {
    enum State { Pending, Running, Done, Refused };
    std::function<void()> work;
    State state = Pending;
};

struct Dispatcher {
    std::mutex mutex;
    std::condition_variable changed;
    LoopPhase phase = LoopPhase::NotStarted;
    std::deque<std::shared_ptr<Job>> held;  // reached the GUI before the loop ran
    QThread* guiThread = nullptr;
    std::atomic<bool> stopRequested{false};
};

Dispatcher& dispatcher() {
    static Dispatcher d;
    return d;
}

void runJob(const std::shared_ptr<Job>& job) {
    Dispatcher& d = dispatcher();
    {
        std::lock_guard lock(d.mutex);
        if (job->state != Job::Pending)
            return;
        job->state = Job::Running;
    }
    try {
        job->work();
    } catch (const std::exception& e) {
        log("Error in GUI work of a worker:", e.what());
    } catch (...) {
        log("Error in GUI work of a worker");
    }
    {
        std::lock_guard lock(d.mutex);
        job->state = Job::Done;
    }
    d.changed.notify_all();
}

// Runs on the GUI thread whenever the event queue reaches a handed-over job.
void deliver(const std::shared_ptr<Job>& job) {
    Dispatcher& d = dispatcher();
    {
        std::lock_guard lock(d.mutex);
        if (d.phase == LoopPhase::NotStarted) {
            d.held.push_back(job);
            return;
        }
    }
    runJob(job);
}

struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
};

struct WorkerRegistry {
    std::mutex mutex;
    std::list<Worker> workers;

    // Joins the workers that have already finished, so that a long session
    // of short refresh threads does not pile up thread resources.
    void reapFinished() {
        for (auto it = workers.begin(); it != workers.end();) {
            if (it->finished->load()) {
                it->thread.join();
                it = workers.erase(it);
            } else {
                ++it;
            }
        }
    }
};

WorkerRegistry& registry() {
    static WorkerRegistry r;
    return r;
}

}  // namespace

void attachDispatcherToGuiThread() { dispatcher().guiThread = QThread::currentThread(); }

bool isGuiThread() {
    QThread* gui = dispatcher().guiThread;
    return gui != nullptr && QThread::currentThread() == gui;
}

bool runOnGui(std::function<void()> work) {
    if (isGuiThread()) {
        work();
        return true;
    }
    Dispatcher& d = dispatcher();
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    {
        std::lock_guard lock(d.mutex);
        if (d.phase == LoopPhase::Ended)
            return false;
    }
    QObject* target = QCoreApplication::instance();
    if (target == nullptr)
        return false;
    QMetaObject::invokeMethod(target, [job] { deliver(job); }, Qt::QueuedConnection);

    std::unique_lock lock(d.mutex);
    d.changed.wait(lock, [&] {
        return job->state == Job::Done ||
               (job->state == Job::Pending && d.phase == LoopPhase::Ended);
    });
    if (job->state == Job::Done)
        return true;
    job->state = Job::Refused;
    return false;
}

void markMainLoopStarted() {
    Dispatcher& d = dispatcher();
    std::deque<std::shared_ptr<Job>> held;
    {
        std::lock_guard lock(d.mutex);
        d.phase = LoopPhase::Running;
        held.swap(d.held);
    }
    for (const auto& job : held)
        runJob(job);
}

void markMainLoopEnded() {
    Dispatcher& d = dispatcher();
    {
        std::lock_guard lock(d.mutex);
        d.phase = LoopPhase::Ended;
        d.held.clear();
    }
    d.changed.notify_all();
}

int runMainLoop() {
    // QCoreApplication::exit() is lost when no loop runs yet.
    if (dispatcher().stopRequested.load()) {
        markMainLoopEnded();
        return 0;
    }
    // Nothing between posting this mark and exec() runs events, so it is
    // first seen by the main loop itself, not by a nested one.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { markMainLoopStarted(); },
                              Qt::QueuedConnection);
    const int code = QApplication::exec();
    markMainLoopEnded();
    return code;
}

void stopMainLoop() {
    dispatcher().stopRequested = true;
    QCoreApplication::exit(0);
}

bool mainLoopStopRequested() { return dispatcher().stopRequested.load(); }

bool startWorker(std::function<void()> routine) {
    WorkerRegistry& r = registry();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(r.mutex);
    r.reapFinished();
    try {
        std::thread thread([routine = std::move(routine), finished] {
            try {
                routine();
            } catch (const std::exception& e) {
                log("Error in worker thread:", e.what());
            } catch (...) {
                log("Error in worker thread");
            }
            finished->store(true);
        });
        r.workers.push_back({std::move(thread), finished});
    } catch (const std::system_error& e) {
        log("Error while starting a thread:", e.what());
        return false;
    }
    return true;
}

void joinWorkers() {
    WorkerRegistry& r = registry();
    for (;;) {
        std::list<Worker> batch;
        {
            std::lock_guard lock(r.mutex);
            if (r.workers.empty())
                return;
            batch.swap(r.workers);
        }
        // Joined without the lock: a worker may still start another worker.
        for (Worker& w : batch)
            w.thread.join();
    }
}

void resetDispatcherForTests() {
    Dispatcher& d = dispatcher();
    std::lock_guard lock(d.mutex);
    d.phase = LoopPhase::NotStarted;
    d.held.clear();
    d.stopRequested = false;
}

}  // namespace lumeridge
