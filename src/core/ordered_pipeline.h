#pragma once
// One way to run independent items on several threads and take their
// results in order: each result is handed over as soon as every item
// before it has been, so reports keep the order of pages and images
// whichever thread finishes first.
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

template <class Result>
class OrderedPipeline {
public:
    using Deliver = std::function<void(int index, Result &&result)>;

    // count items, numbered from 0. No item is taken more than `ahead` items
    // past the last one handed over, so what waits here stays small whatever
    // the count. stop is asked before each item is taken; once it says yes,
    // no further item starts. deliver runs under the pipeline's lock, in item
    // order, on whichever thread completes the run of finished items.
    OrderedPipeline(int count, int ahead, std::function<bool()> stop, Deliver deliver)
        : count_(count), ahead_(std::max(1, ahead)), stop_(std::move(stop)), deliver_(std::move(deliver)),
          slots_(size_t(ahead_))
    {
    }

    // Runs body on `threads` threads, the calling one as thread 0, and waits
    // for all of them. A body sets up what its thread needs and calls serve().
    // Fewer threads run when no more can be had.
    void run(int threads, const std::function<void(int thread)> &body)
    {
        std::vector<std::thread> helpers;
        for (int t = 1; t < threads; ++t) {
            try {
                helpers.emplace_back(body, t);
            } catch (const std::system_error &) {
                break;  // the threads running share the items
            }
        }
        body(0);
        for (std::thread &helper : helpers)
            helper.join();
    }

    // Takes items one at a time and runs work on each, until none is left
    // or the run stops.
    void serve(const std::function<Result(int index)> &work)
    {
        for (int index = take(); index >= 0; index = take())
            finish(index, work(index));
    }

    // Every item was handed over.
    bool complete()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return delivered_ == count_;
    }

private:
    int take()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        moved_.wait(lock, [this] { return stopping() || next_ >= count_ || next_ < delivered_ + ahead_; });
        if (stopping() || next_ >= count_)
            return -1;
        return next_++;
    }

    void finish(int index, Result &&result)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        slots_[size_t(index % ahead_)] = {true, std::move(result)};
        while (delivered_ < count_) {
            Slot &slot = slots_[size_t(delivered_ % ahead_)];
            if (!slot.done)
                break;
            Result ready = std::move(slot.result);
            slot = Slot();
            deliver_(delivered_++, std::move(ready));
        }
        moved_.notify_all();
    }

    bool stopping()
    {
        stopped_ = stopped_ || stop_();
        return stopped_;
    }

    struct Slot {
        bool done = false;
        Result result {};
    };

    const int count_;
    const int ahead_;
    std::function<bool()> stop_;
    Deliver deliver_;
    std::mutex mutex_;
    std::condition_variable moved_;
    int next_ = 0;
    int delivered_ = 0;
    bool stopped_ = false;
    std::vector<Slot> slots_;  // item i in slot i % ahead
};
