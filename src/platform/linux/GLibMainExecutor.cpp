#include "platform/linux/GLibMainExecutor.h"

#include <glib.h>

#include <limits>

namespace quillora::platform {

struct GLibMainExecutor::Callbacks {
    struct Source {
        GSource base;
        GLibMainExecutor* owner;
    };

    static GLibMainExecutor& owner(GSource* source) { return *reinterpret_cast<Source*>(source)->owner; }

    // Ready when a job is due; otherwise the context may sleep until the next due time, which
    // the timeout rounds up so that the job is due when the context wakes.
    static gboolean prepare(GSource* source, gint* timeout)
    {
        GLibMainExecutor& executor = owner(source);
        std::lock_guard lock(executor.mutex_);
        const auto next = executor.queue_.nextDue();
        if (!next) {
            *timeout = -1;
            return FALSE;
        }
        const std::int64_t wait = *next - clockNanoseconds();
        if (wait <= 0) {
            *timeout = 0;
            return TRUE;
        }
        const std::int64_t milliseconds = (wait + 999'999) / 1'000'000;
        *timeout = static_cast<gint>(std::min<std::int64_t>(milliseconds, std::numeric_limits<gint>::max()));
        return FALSE;
    }

    static gboolean check(GSource* source)
    {
        GLibMainExecutor& executor = owner(source);
        std::lock_guard lock(executor.mutex_);
        const auto next = executor.queue_.nextDue();
        return next && *next <= clockNanoseconds();
    }

    // Runs the jobs that were due when the dispatch began, one at a time, so that work queued
    // meanwhile waits for the next iteration and other sources are not starved.
    static gboolean dispatch(GSource* source, GSourceFunc, gpointer)
    {
        GLibMainExecutor& executor = owner(source);
        const std::int64_t now = clockNanoseconds();
        while (true) {
            foundation::Job job;
            {
                std::lock_guard lock(executor.mutex_);
                job = executor.queue_.popDue(now);
            }
            if (!job) {
                break;
            }
            job();
        }
        return G_SOURCE_CONTINUE;
    }

    static GSourceFuncs functions;
};

GSourceFuncs GLibMainExecutor::Callbacks::functions = {
    Callbacks::prepare, Callbacks::check, Callbacks::dispatch, nullptr, nullptr, nullptr};

GLibMainExecutor::GLibMainExecutor() : mainThread_(std::this_thread::get_id())
{
    source_ = g_source_new(&Callbacks::functions, sizeof(Callbacks::Source));
    reinterpret_cast<Callbacks::Source*>(source_)->owner = this;
    g_source_set_priority(source_, G_PRIORITY_DEFAULT);
    g_source_set_name(source_, "GLibMainExecutor");
    g_source_attach(source_, nullptr);
}

GLibMainExecutor::~GLibMainExecutor()
{
    shutdown();
    g_source_destroy(source_);
    g_source_unref(source_);
}

void GLibMainExecutor::post(foundation::Job job)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push(clockNanoseconds(), std::move(job), false);
    }
    // A context asleep in poll() recomputes its sources' readiness only when woken.
    g_main_context_wakeup(nullptr);
}

bool GLibMainExecutor::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

foundation::WallTime GLibMainExecutor::now() const { return foundation::WallTime::systemNow(); }

double GLibMainExecutor::uptime() const { return static_cast<double>(clockNanoseconds()) / 1e9; }

foundation::MainExecutor::TimerId GLibMainExecutor::startTimer(double seconds, foundation::Job job)
{
    TimerId id = 0;
    {
        std::lock_guard lock(mutex_);
        id = queue_.push(clockNanoseconds() + foundation::secondsToNanoseconds(seconds), std::move(job), true);
    }
    g_main_context_wakeup(nullptr);
    return id;
}

void GLibMainExecutor::cancelTimer(TimerId id)
{
    foundation::Job removed;  // destroyed after the lock is released
    std::lock_guard lock(mutex_);
    removed = queue_.cancelTimer(id);
}

std::vector<foundation::Job> GLibMainExecutor::takePendingWork()
{
    std::lock_guard lock(mutex_);
    return queue_.takeAll();
}

// The monotonic clock, which GLib's timeouts use too.
std::int64_t GLibMainExecutor::clockNanoseconds() { return foundation::steadyClockNanoseconds(); }

}  // namespace quillora::platform
