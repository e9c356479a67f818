#include "runtime/dispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "runtime/log.h"

namespace lumeridge {

namespace {

enum class LoopPhase { NotStarted, Running, Ended };

// One piece of handed-over work. Whoever moves it out of Pending first owns
// it: the GUI thread (to run it) or the waiting worker (to give up). Its work
// usually refers to the waiting worker's locals, so it is dropped as soon as
// that worker gives up.
struct Job {
    enum State { Pending, Running, Done, Refused };
    std::function<void()> work;
    State state = Pending;
};

struct Dispatcher {
    std::mutex mutex;
    std::condition_variable changed;
    LoopPhase phase = LoopPhase::NotStarted;
    // Handed over, in order; each posted event takes the oldest. The jobs
    // travel here, under our own mutex, and not inside the posted events,
    // so that each job and its results are published by this mutex alone.
    std::deque<std::shared_ptr<Job>> posted;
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

// Runs on the GUI thread whenever the event queue reaches the event posted
// with a job. Jobs refused in the meantime are gone from the queue; an event
// that finds it empty has nothing to do.
void deliverNext() {
    Dispatcher& d = dispatcher();
    std::shared_ptr<Job> job;
    {
        std::lock_guard lock(d.mutex);
        if (d.posted.empty())
            return;
        job = std::move(d.posted.front());
        d.posted.pop_front();
        if (d.phase == LoopPhase::NotStarted) {
            d.held.push_back(std::move(job));
            return;
        }
    }
    runJob(job);
}

// Posts the event that makes the GUI thread take the oldest job; the event
// carries no data of ours. ThreadSanitizer cannot see the lock inside Qt's
// event queue, and scripts/tsan-suppressions.txt names wakeGuiThread for it.
// Both stay out of line: a report names a function by the call it was
// making, so the call into Qt has to be one level below the named function.
[[gnu::noinline]] void postDeliveryEvent(QObject* target) {
    QMetaObject::invokeMethod(target, [] { deliverNext(); }, Qt::QueuedConnection);
}

[[gnu::noinline]] void wakeGuiThread(QObject* target) { postDeliveryEvent(target); }

struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
};

struct WorkerRegistry {
    std::mutex mutex;
    std::list<Worker> workers;

    // The workers that have already finished, to be joined by the caller
    // so that a long session of short refresh threads does not pile up
    // thread resources. Call with the mutex held.
    std::list<Worker> takeFinished() {
        std::list<Worker> done;
        for (auto it = workers.begin(); it != workers.end();) {
            auto next = std::next(it);
            if (it->finished->load())
                done.splice(done.end(), workers, it);
            it = next;
        }
        return done;
    }
};

WorkerRegistry& registry() {
    static WorkerRegistry r;
    return r;
}

}  // namespace

void attachDispatcherToGuiThread() {
    dispatcher().guiThread = QThread::currentThread();
    // The handler is registered after both tables exist, so it runs before
    // their destructors do.
    registry();
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(endWorkersAtExit); });
}

void endWorkersAtExit() {
    // Qt ends the process with exit() when it loses its display, from inside
    // the main loop: a worker still registered then would make the
    // registry's destructor call std::terminate. Refused GUI work lets every
    // worker end.
    markMainLoopEnded();
    joinWorkers();
}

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
    QObject* target = QCoreApplication::instance();
    if (target == nullptr)
        return false;
    auto job = std::make_shared<Job>();
    job->work = std::move(work);

    std::unique_lock lock(d.mutex);
    if (d.phase == LoopPhase::Ended)
        return false;
    d.posted.push_back(job);
    // Posted under the mutex, so whatever Qt makes for the event is made
    // before the GUI thread can take the job.
    wakeGuiThread(target);
    d.changed.wait(lock, [&] {
        return job->state == Job::Done ||
               (job->state == Job::Pending && d.phase == LoopPhase::Ended);
    });
    if (job->state == Job::Done)
        return true;
    job->state = Job::Refused;
    job->work = nullptr;
    return false;
}

void markMainLoopStarted() {
    Dispatcher& d = dispatcher();
    std::deque<std::shared_ptr<Job>> held;
    {
        std::lock_guard lock(d.mutex);
        d.phase = LoopPhase::Running;
        held.swap(d.held);
        // Handed over before the loop ran as well, even though their events
        // have not come round yet: the loop may end before they do.
        std::move(d.posted.begin(), d.posted.end(), std::back_inserter(held));
        d.posted.clear();
    }
    for (const auto& job : held)
        runJob(job);
}

void markMainLoopEnded() {
    Dispatcher& d = dispatcher();
    {
        std::lock_guard lock(d.mutex);
        d.phase = LoopPhase::Ended;
        d.posted.clear();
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
    const int code = QCoreApplication::exec();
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
    // Started without the registry's lock, so the GUI thread never waits
    // while another thread is being created. Nothing misses it: a worker
    // that starts another registers it before it ends, and joinWorkers
    // keeps going until no worker is left.
    std::thread thread;
    try {
        thread = std::thread([routine = std::move(routine), finished] {
            try {
                routine();
            } catch (const std::exception& e) {
                log("Error in worker thread:", e.what());
            } catch (...) {
                log("Error in worker thread");
            }
            finished->store(true);
        });
    } catch (const std::system_error& e) {
        log("Error while starting a thread:", e.what());
        return false;
    }
    std::list<Worker> ended;
    {
        std::lock_guard lock(r.mutex);
        ended = r.takeFinished();
        r.workers.push_back({std::move(thread), std::move(finished)});
    }
    for (Worker& w : ended)
        w.thread.join();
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
        // A worker that is itself calling exit() is let go.
        for (Worker& w : batch) {
            if (w.thread.get_id() == std::this_thread::get_id())
                w.thread.detach();
            else
                w.thread.join();
        }
    }
}

std::size_t jobsHandedOverForTests() {
    Dispatcher& d = dispatcher();
    std::lock_guard lock(d.mutex);
    return d.posted.size() + d.held.size();
}

void resetDispatcherForTests() {
    Dispatcher& d = dispatcher();
    std::lock_guard lock(d.mutex);
    d.phase = LoopPhase::NotStarted;
    d.held.clear();
    d.stopRequested = false;
}

}  // namespace lumeridge
