#pragma once
// One way to run independent items on several threads and take their
// results in order: each result is handed over as soon as every item
// before it has been, so reports keep the order of pages and images
// whichever thread finishes first.
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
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

// The form its consumer drives: items, each with its size in bytes, are
// added in the order the consumer will ask for them. Helpers make them in
// that order ahead of the last one asked for, at most `lead` items past it
// and within a byte budget (one item whatever its size when nothing else
// is held). The consumer claims each item when it needs it: one a helper
// made is handed over, waited for while it is being made; one no helper
// started is the consumer's to make.
template <class Result>
class AheadPipeline {
public:
    explicit AheadPipeline(size_t budget_bytes) : budget_(budget_bytes) {}

    // Items are added before any helper serves.
    void add(size_t bytes) { items_.push_back(Item {bytes}); }
    size_t size() const { return items_.size(); }
    // How many items past the last one asked for may be under way.
    void set_lead(size_t lead)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        lead_ = lead;
    }

    // A helper's loop: makes the next item ahead with work until none is
    // left or the pipeline stops.
    void serve(const std::function<Result(size_t item)> &work)
    {
        for (;;) {
            size_t at = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return stopped_ || next_ >= items_.size() || room(); });
                if (stopped_ || next_ >= items_.size())
                    return;
                at = next_++;
                if (items_[at].state != State::Waiting)
                    continue;  // claimed: its consumer makes it
                items_[at].state = State::Making;
                held_ += items_[at].bytes;
            }
            Result made = work(at);
            const std::lock_guard<std::mutex> lock(mutex_);
            items_[at].result = std::move(made);
            items_[at].state = State::Made;
            changed_.notify_all();
        }
    }

    // Claims the first item from `from` on (or else from the first) that
    // match accepts and nobody claimed before. Gives its result when a
    // helper made it; nothing when it is the caller's to make, or when no
    // such item is left (*found false).
    std::optional<Result> claim(size_t from, const std::function<bool(size_t item)> &match, bool *found)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        size_t at = open_item(from, match);
        if (at == items_.size())
            at = open_item(0, match);
        *found = at < items_.size();
        if (!*found)
            return std::nullopt;
        asked_ = std::max(asked_, at + 1);
        changed_.notify_all();
        Item &item = items_[at];
        changed_.wait(lock, [&] { return item.state != State::Making; });
        const bool made = item.state == State::Made;
        item.state = State::Claimed;
        if (!made)
            return std::nullopt;
        held_ -= item.bytes;
        changed_.notify_all();
        std::optional<Result> result(std::move(item.result));
        item.result = Result();
        return result;
    }

    // The items past the last one asked for: where a consumer looks first.
    size_t asked() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return asked_;
    }

    // No helper starts another item; the items being made still finish.
    void stop()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

private:
    enum class State { Waiting, Making, Made, Claimed };
    struct Item {
        size_t bytes = 0;
        State state = State::Waiting;
        Result result {};
    };

    bool room() const
    {
        if (next_ >= asked_ + lead_)
            return false;
        return held_ == 0 || held_ + items_[next_].bytes <= budget_;
    }

    size_t open_item(size_t from, const std::function<bool(size_t)> &match) const
    {
        while (from < items_.size() && (items_[from].state == State::Claimed || !match(from)))
            ++from;
        return from;
    }

    const size_t budget_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Item> items_;
    size_t lead_ = 1;
    size_t next_ = 0;   // the first item no helper has looked at
    size_t asked_ = 0;  // items up to here have been asked for
    size_t held_ = 0;   // bytes made ahead or being made, not yet claimed
    bool stopped_ = false;
};
